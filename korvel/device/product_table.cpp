/*
 * Maps product type numbers to model codes, USB product ids and protocol versions, and finds a
 * product type from a USB device path, a product code or the name and platform of the device
 * information. kProducts is indexed by product type, so its row order is the numbering, and 8, one
 * past its last row, stands for an unknown product everywhere.
 */
#include "korvel/device/product_table.h"

#include <algorithm>

#include "korvel/base/usb_ids.h"

namespace korvel {

namespace {

struct ProductRow {
    const char* modelCode;
    uint16_t usbProductId;
};

// Row index is the product type: type 3 is "KSA-5118-CW" with id 0xFEF6. Reordering rows renumbers
// every product.
constexpr std::array<ProductRow, 8> kProducts = {{
    {"KWA-5104-CE", 0xFEF0},
    {"KWA-5205-CE", 0xFEF4},
    {"KWA-5304-CE", 0xFEF8},
    {"KSA-5118-CW", 0xFEF6},
    {"KWA-5208-C", 0xFEF2},
    {"KWA-5202-C", 0xFEF3},
    {"KSA-5303-C", 0xFEF1},
    {"KHA-5210-CA", 0xFEFA},
}};

// Equal to the row count, so no lookup can mistake it for a listed product.
constexpr int kUnknownProduct = 8;

bool isKnownType(int productType) {
    return productType >= 0 && productType < static_cast<int>(kProducts.size());
}

// Compares contents: string_view against a const char* compares characters, not pointers.
template <size_t N> bool listed(const std::array<const char*, N>& table, std::string_view name) {
    return std::any_of(table.begin(), table.end(), [&](const char* entry) { return name == entry; });
}

} // namespace

const char* modelCodeOf(int productType) {
    return isKnownType(productType) ? kProducts[static_cast<size_t>(productType)].modelCode : "Unknown";
}

uint16_t usbProductIdOf(int productType) {
    return isKnownType(productType) ? kProducts[static_cast<size_t>(productType)].usbProductId : 0;
}

int protocolVersionOf(int productType) {
    return productType == 2 || productType == 3 || productType == 7 ? 3 : 0;
}

int productTypeFromDevicePath(std::wstring_view devicePath) {
    const UsbIds ids = parseUsbIds(devicePath);
    // The vendor is checked first, so a listed product id under another vendor still gives 8; the
    // first row with a matching id wins.
    if (!isCameraVendor(ids.vendorId)) return kUnknownProduct;
    for (size_t type = 0; type < kProducts.size(); ++type) {
        if (kProducts[type].usbProductId == ids.productId) return static_cast<int>(type);
    }
    return kUnknownProduct;
}

int productTypeFromPathOrCode(std::wstring_view devicePath, int productCode) {
    // A non-empty path decides alone: when it gives 8, productCode is not consulted. Without a
    // path, 5 stays 5 while 8, -1 or 12 give 8.
    if (!devicePath.empty()) return productTypeFromDevicePath(devicePath);
    return isKnownType(productCode) ? productCode : kUnknownProduct;
}

int productTypeFromInfo(std::string_view productName, std::string_view platform) {
    struct Pairing {
        const char* productName;
        const char* platform;
        int productType;
    };
    // Matches are exact and case-sensitive; the same name maps to different types by platform,
    // e.g. "Zelvix_wren_2P" on SSC339G is 1 and on SSC336Q is 0.
    static constexpr Pairing kPairings[] = {
        {"Zelvix_wren_2P", "SSC339G", 1},     {"Zelvix_wren_2P", "Hi3516DV300", 0},
        {"Zelvix_wren_2P", "Hi3516CV500", 0}, {"Zelvix_wren_2P", "SSC336Q", 0},
        {"Zelvix_lark", "SSC339G", 5},        {"Zelvix_lark", "SSC336Q", 4},
        {"Zelvix_ox_1P", "SSC336Q", 6},       {"Zelvix_wren2", "SSD268G", 2},
        {"Zelvix_kiteair", "SSC359G", 3},     {"Zelvix_linkbox", "SSC359G", 7},
    };
    for (const auto& p : kPairings) {
        if (productName == p.productName && platform == p.platform) return p.productType;
    }
    return kUnknownProduct;
}

bool isValidDevInfo(std::string_view productName, std::string_view firmwareType, std::string_view platform) {
    return listed(kProductNames, productName) && listed(kFirmwareTypes, firmwareType) &&
           listed(kPlatforms, platform);
}

bool is4K(std::string_view productName, std::string_view platform) {
    // Empty input is never 4K; these two names are 4K on any non-empty platform, the next two only
    // on SSC339G.
    if (productName.empty() || platform.empty()) return false;
    if (productName == "Zelvix_wren2" || productName == "Zelvix_kiteair") return true;
    return (productName == "Zelvix_wren_2P" || productName == "Zelvix_lark") && platform == "SSC339G";
}

} // namespace korvel
