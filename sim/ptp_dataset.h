#pragma once
// The PTP datasets the simulated camera reads and writes: strings (count byte, UTF-16LE with a terminating
// zero) and the ObjectInfo record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/bytes.h"

namespace camsim {

void putPtpString(korvel::ByteWriter& w, const std::string& utf8);
// Nullopt when the string runs past the data, is not terminated or is not valid UTF-16.
std::optional<std::string> readPtpString(korvel::ByteReader& r);

struct SimObjectInfo {
    uint32_t storageId = 0;
    uint16_t format = 0;
    uint32_t compressedSize = 0;
    uint32_t parent = 0;
    uint16_t associationType = 0;
    std::string fileName;
    std::string captureDate;
    std::string modificationDate;
};

std::vector<uint8_t> encodeObjectInfo(const SimObjectInfo& info);
std::optional<SimObjectInfo> decodeObjectInfo(const std::vector<uint8_t>& data);

} // namespace camsim
