#include "sim/camera_config.h"

#include <cstdio>

#include "korvel/base/bytes.h"

namespace camsim {
namespace {

struct ProductRow {
    int productIndex;  // into the host's product-name table
    int platformIndex; // into the host's platform table
    uint16_t usbPid;
};

// Indexed by product type 0..7.
constexpr ProductRow kProducts[] = {
    {2, 2, 0xFEF0}, // wren 2P, Hi3516DV300
    {2, 5, 0xFEF4}, // wren 2P, SSC339G
    {6, 7, 0xFEF8}, // wren2, SSD268G
    {5, 6, 0xFEF6}, // kiteair, SSC359G
    {4, 4, 0xFEF2}, // lark, SSC336Q
    {4, 5, 0xFEF3}, // lark, SSC339G
    {3, 4, 0xFEF1}, // ox 1P, SSC336Q
    {7, 6, 0xFEFA}, // linkbox, SSC359G
};

bool knownProduct(int productType) {
    return productType >= 0 && productType <= 7;
}

} // namespace

std::array<ImageRange, kImageRangeCount> defaultImageRanges() {
    return {{
        {10, 44, 29, 1},        // exposure (shutter codes)
        {0, 100, 50, 1},        // focus
        {100, 400, 100, 1},     // zoom
        {-170, 170, 0, 1},      // pan
        {-10, 10, 0, 1},        // pan relative
        {-30, 90, 0, 1},        // tilt
        {-10, 10, 0, 1},        // tilt relative
        {0, 25, 13, 1},         // backlight compensation
        {0, 100, 50, 1},        // brightness
        {0, 100, 50, 1},        // contrast
        {100, 6400, 100, 100},  // gain, hundredths
        {0, 2, 1, 1},           // power-line frequency
        {0, 100, 50, 1},        // hue
        {0, 100, 50, 1},        // saturation
        {0, 100, 50, 1},        // sharpness
        {2800, 6500, 5000, 100} // white-balance temperature
    }};
}

uint16_t usbProductIdOf(int productType) {
    return knownProduct(productType) ? kProducts[productType].usbPid : 0;
}

std::vector<uint8_t> makeDevInfo(int productType, uint32_t version, const std::array<uint8_t, 24>& infoBytes,
                                 uint8_t sysType, uint8_t socVersion) {
    // An unknown product reports indexes the host refuses, as such a camera would.
    const ProductRow row = knownProduct(productType) ? kProducts[productType] : ProductRow{0, 0, 0};
    korvel::ByteWriter w(34);
    w.u8(static_cast<uint8_t>(row.productIndex)).u8(0).u8(static_cast<uint8_t>(row.platformIndex)).u8(0);
    w.le32(version);
    w.bytes(infoBytes.data(), infoBytes.size());
    w.u8(sysType).u8(socVersion);
    return w.take();
}

CameraConfig makeCameraConfig(int productType, int index, Link link) {
    CameraConfig cfg;
    cfg.productType = productType;
    cfg.link = link;
    const uint32_t n = static_cast<uint32_t>(index);
    korvel::putLe32(&cfg.uuid[4], n);
    korvel::putLe32(&cfg.uuid[20], n);
    char serial[32];
    std::snprintf(serial, sizeof serial, "CS%d%011u", productType % 10, n);
    cfg.serial = serial;
    std::snprintf(serial, sizeof serial, "camsim-%d", index);
    cfg.deviceName = serial;
    return cfg;
}

} // namespace camsim
