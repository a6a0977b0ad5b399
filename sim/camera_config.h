#pragma once
// Everything that makes one simulated camera what it is: product, link, identity and the values its getters
// start from. Every field has a usable default; makeCameraConfig gives cameras of a product distinct ids.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace camsim {

enum class Link { Usb, Network, Mtp };

// One range of the image-parameter range answer, in its wire order.
struct ImageRange {
    int32_t min = 0;
    int32_t max = 0;
    int32_t def = 0;
    int32_t step = 0;
};

// Order of the sixteen ranges: exposure, focus, zoom, pan, pan relative, tilt, tilt relative, backlight,
// brightness, contrast, gain (hundredths), power-line frequency, hue, saturation, sharpness, white balance.
constexpr size_t kImageRangeCount = 16;
std::array<ImageRange, kImageRangeCount> defaultImageRanges();

// The access-point block (answer of the AP status getter and payload of its notification).
struct ApStatus {
    uint8_t state = 1;
    std::string ssid = "camsim-ap"; // bytes 2..16
    int32_t word1 = 0;
    int32_t word2 = 0;
    uint16_t shortValue = 0;
    std::string text2 = "192.168.88.1"; // bytes 28..58
    std::string text3;                  // bytes 60..90
};

struct WhiteBalanceModes {
    std::vector<uint32_t> modes{0, 1, 2, 3, 4};
    uint32_t current = 0;
    uint32_t value = 5000;
};

// The exposure range answer: step, then the minimum, maximum and default as shutter denominators (1/N s).
struct ExposureRange {
    uint8_t step = 1;
    int32_t minDenominator = 1;
    int32_t maxDenominator = 4000;
    int32_t defDenominator = 100;
};

// The camera clock: seconds, microseconds and the zone value.
struct SystemTime {
    uint32_t seconds = 1'800'000'000;
    uint32_t microseconds = 250'000;
    int32_t zone = 8;
};

struct CameraConfig {
    int productType = 3; // V3 frames for 2, 3 and 7; V2 otherwise
    Link link = Link::Network;
    std::array<uint8_t, 24> uuid{0x4B, 0x56, 0x53, 0x49, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0x01};
    uint32_t firmwareVersion = 0x01020304; // "1.2.3.4"
    // The device-information answer; empty: built from the product type, the version and the uuid.
    std::vector<uint8_t> devInfo;
    // Fourteen characters; empty makes the camera answer the serial request with no bytes (a wrong length).
    std::string serial = "CS300000000001";
    uint32_t ugProgramVer = 1;
    std::string deviceName = "camsim";
    uint8_t wifiMode = 1;
    ApStatus apStatus;
    std::array<ImageRange, kImageRangeCount> imageRanges = defaultImageRanges();
    std::vector<uint32_t> wdrModes{0, 1, 2};
    WhiteBalanceModes whiteBalance;
    // Exposure before the host sets it: the mode byte (1 manual, 2 automatic) and the denominator.
    uint8_t exposureMode = 2;
    int32_t exposureDenominator = 100;
    ExposureRange exposureRange;
    // Zoom positions of the zoom answer; the current one follows the host's absolute zoom.
    uint32_t zoomMin = 100;
    uint32_t zoomMax = 400;
    int32_t zoomCurrent = 100;
    // Blocks answered whole until the host sets them; their inner fields mean nothing to the camera.
    std::array<uint8_t, 33> audioSources{2, 'm', 'i', 'c', 0};
    std::array<uint8_t, 20> hdmiInfo{1, 0, 0, 0, 0x80, 0x07, 0x38, 0x04};
    std::array<uint8_t, 21> scheduledSleep{};
    std::array<uint8_t, 21> scheduledResume{};
    SystemTime systemTime;
    // AI and gimbal. The AI status answer's bytes (empty: aiStatusAnswerOf the product); the nine gimbal
    // state values, of which 3, 4 and 5 are the attitude.
    std::vector<uint8_t> aiStatusAnswer;
    std::array<float, 9> gimbalState{0, 0, 0, 12.5f, -3.5f, 0.5f, 0, 0, 0};
    // System management and the upgrade requests' answers.
    bool buzzerEnabled = true;
    uint8_t ledBrightness = 50;
    uint8_t ledEnabled = 1;
    uint8_t upgradeIndicationAnswer = 1;
    uint8_t upgradeModeAnswer = 0;
    // V2 frames the camera sends carry the CRC-8 header check (version nibble 2) instead of nibble 0.
    bool v2HeaderCrc8 = false;
    // USB personality: 0 = the product type's usual id.
    uint16_t usbVendorId = 0x3564;
    uint16_t usbProductId = 0;
    bool hasAudio = true;

    bool v3() const { return productType == 2 || productType == 3 || productType == 7; }
};

// A camera of this product whose uuid and serial number derive from `index`.
CameraConfig makeCameraConfig(int productType, int index, Link link = Link::Network);

// The USB product id of a product type (0 for types without one).
uint16_t usbProductIdOf(int productType);

// The device-information answer: product, firmware type, platform and build indexes, the version, 24 info
// bytes, the system-type byte and the SoC version.
std::vector<uint8_t> makeDevInfo(int productType, uint32_t version, const std::array<uint8_t, 24>& infoBytes,
                                 uint8_t sysType = 0, uint8_t socVersion = 0);

} // namespace camsim
