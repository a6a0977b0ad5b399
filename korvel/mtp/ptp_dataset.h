#pragma once
// The PTP datasets the host reads and writes: strings (a count byte, then UTF-16LE units ending in a zero),
// arrays of 32-bit values, ObjectInfo, StorageInfo and the writable flag of an object property description.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/bytes.h"

namespace korvel::mtp {

void writePtpString(ByteWriter& w, const std::string& utf8);
// Nullopt when the string is cut short, unterminated or not valid UTF-16.
std::optional<std::string> readPtpString(ByteReader& r);
std::optional<std::vector<uint32_t>> readU32Array(const std::vector<uint8_t>& data);

struct ObjectInfo {
    uint32_t storageId = 0;
    uint16_t format = 0;
    uint32_t compressedSize = 0;
    uint32_t parent = 0; // 0: the top of its storage
    uint16_t associationType = 0;
    std::string fileName;
    std::string captureDate;
    std::string modificationDate;
};

std::vector<uint8_t> encodeObjectInfo(const ObjectInfo& info);
std::optional<ObjectInfo> decodeObjectInfo(const std::vector<uint8_t>& data);
// The storage's description (its name); nullopt when the dataset is malformed.
std::optional<std::string> storageDescription(const std::vector<uint8_t>& storageInfo);
// The get/set byte of an ObjectPropDesc dataset: true when the property can be written.
std::optional<bool> propertyWritable(const std::vector<uint8_t>& propDesc);

} // namespace korvel::mtp
