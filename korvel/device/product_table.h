#pragma once
// The fixed product tables: names, platforms and model codes, and how a camera's product type is found from
// its USB ids or from its device information.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

inline constexpr std::array<const char*, 8> kProductNames = {
    "Zelvix_kite_3P", "Zelvix_kite_2P", "Zelvix_wren_2P", "Zelvix_ox_1P",
    "Zelvix_lark",    "Zelvix_kiteair", "Zelvix_wren2",   "Zelvix_linkbox",
};
inline constexpr std::array<const char*, 2> kFirmwareTypes = {"KA_E", "KA_W"};
inline constexpr std::array<const char*, 8> kPlatforms = {
    "Hi3559A", "Hi3519A", "Hi3516DV300", "Hi3516CV500", "SSC336Q", "SSC339G", "SSC359G", "SSD268G",
};
inline constexpr std::array<const char*, 3> kBuildTypes = {"release", "test", "debug"};

// Model code of a product type; "Unknown" for anything but 0–7.
const char* modelCodeOf(int productType);
// USB product id of a product type; 0 for anything but 0–7.
uint16_t usbProductIdOf(int productType);
// 3 (the V3 frame) for product types 2, 3 and 7; 0 (the V2 frame) for all others.
int protocolVersionOf(int productType);

// From a device path: the first "VID_" and "PID_" (case-insensitive) with the hexadecimal numbers after them.
// A foreign vendor or an unlisted product gives 8.
int productTypeFromDevicePath(std::wstring_view devicePath);
// Cameras without a device path carry their product code; codes outside 0–8 give 8.
int productTypeFromPathOrCode(std::wstring_view devicePath, int productCode);
// From the product name and platform of the device information; 8 when the pair is not a product.
int productTypeFromInfo(std::string_view productName, std::string_view platform);

// True when all three names are listed (exact, case-sensitive).
bool isValidDevInfo(std::string_view productName, std::string_view firmwareType, std::string_view platform);
bool is4K(std::string_view productName, std::string_view platform);

} // namespace korvel
