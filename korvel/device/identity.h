#pragma once
// The camera's identity as the start-up exchange learns it: texts made from the identity answers, the
// device-information record, and the serial-number, system-type and version rules.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korvel/Device.h"

namespace korvel {

constexpr size_t kUuidSize = 24;
constexpr size_t kSerialNumberSize = 14;
using Uuid = std::array<unsigned char, kUuidSize>;

// "a.b.c.d": the four bytes from most to least significant, in decimal.
std::string versionText(uint32_t version);
// The 24 UUID bytes as 48 upper-case hexadecimal digits.
std::string uuidText(const Uuid& uuid);
bool isZeroUuid(const Uuid& uuid);

// Parses the device-information answer (payload after the result byte). Bytes 32 (system type) and 33 (SoC
// version) are optional: older cameras stop after byte 31. On a short answer or an index out of range the
// record stays empty and false is returned (an index out of range is logged).
bool parseDevInfo(const uint8_t* payload, size_t len, Device::DevInfo& info);
// The serial number hidden in the information text: its last 14 digits.
std::string serialFromInfoText(const std::string& infoText);

// The identity serial number: the information's serial number in upper case, else the UUID text without its
// first ten digits.
std::string identitySerial(const Device::DevInfo& info, const std::string& uuidHex);
// Product type 3 marks its link in the first character: 'B' on the network link, 'C' on the MTP link.
void markSerialWithLink(std::string& serial, int productType, int devMode);

Device::DevSysType devSysTypeFor(int sysTypeByte, int devMode);

// Packs "a.b.c.d" as ((a × 256 + b) × 256 + c) × 256 + d; a part that is not a decimal number gives 0.
uint64_t versionNumber(std::string_view text);
// 2 without a new version; 1 when the current version is older than the new one; else 0.
int upgradeNeeded(const std::string& currentVersion, const std::string& newVersion);

} // namespace korvel
