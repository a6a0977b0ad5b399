#pragma once
// The patch list: a 64-byte header, one 64-byte record per segment, then the segments' single patches back to
// back. All integers are 32-bit little-endian; header and records end with the CRC-32 of their first 60
// bytes.
//
//   header  0 "bspt" | 4 dataOffset = 64 * (count + 1) | 8 totalSize | 12 count | 16..59 zero | 60 hdrCrc
//   record  0 index | 4 patchOffset | 8 patchSize | 12 segStart | 16 segLen | 20 patchMd5 (16) | 36..59 zero
//           | 60 recCrc
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/md5.h"

namespace korvel {

inline constexpr size_t kPatchListEntryLen = 64;
inline constexpr uint8_t kPatchListMagic[4] = {'b', 's', 'p', 't'};

struct PatchListRecord {
    uint32_t index = 0;
    uint32_t patchOffset = 0;
    uint32_t patchSize = 0;
    uint32_t segStart = 0;
    uint32_t segLen = 0;
    Md5Digest patchMd5{};
};

struct PatchListHeader {
    uint32_t dataOffset = 0;
    uint32_t totalSize = 0;
    uint32_t count = 0;
};

// Writes the 64 bytes of the header or a record, CRC included.
void encodePatchListHeader(uint8_t* out, const PatchListHeader& h);
void encodePatchListRecord(uint8_t* out, const PatchListRecord& r);

struct PatchList {
    PatchListHeader header;
    std::vector<PatchListRecord> records;
};

// Reads and checks a whole patch list: magic, CRCs, the data offset for the count, the total size equal to
// the bytes given, records numbered in order whose patches lie inside the data area. Segments must not run
// backwards or overlap. Empty with a reason in `why` when anything is off.
std::optional<PatchList> parsePatchList(const uint8_t* data, size_t len, std::string* why = nullptr);

} // namespace korvel
