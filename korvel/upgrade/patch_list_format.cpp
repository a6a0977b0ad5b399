/*
 * Writes and reads the 64-byte entries of a patch list. The encoders fill a zeroed entry and seal
 * it with the CRC-32 of its first 60 bytes. parsePatchList checks the header, then walks the
 * records in file order, keeping the end of the previous patch and the previous segment so that
 * each record must follow the one before it.
 */
#include "korvel/upgrade/patch_list_format.h"

#include <cstring>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"

namespace korvel {

void encodePatchListHeader(uint8_t* out, const PatchListHeader& h) {
    // Zeroing first keeps the unused bytes zero; the CRC at 60 is written last because it covers
    // everything before it.
    std::memset(out, 0, kPatchListEntryLen);
    std::memcpy(out, kPatchListMagic, sizeof kPatchListMagic);
    putLe32(out + 4, h.dataOffset);
    putLe32(out + 8, h.totalSize);
    putLe32(out + 12, h.count);
    putLe32(out + 60, crc32(out, 60));
}

void encodePatchListRecord(uint8_t* out, const PatchListRecord& r) {
    std::memset(out, 0, kPatchListEntryLen);
    putLe32(out, r.index);
    putLe32(out + 4, r.patchOffset);
    putLe32(out + 8, r.patchSize);
    putLe32(out + 12, r.segStart);
    putLe32(out + 16, r.segLen);
    std::memcpy(out + 20, r.patchMd5.data(), r.patchMd5.size());
    putLe32(out + 60, crc32(out, 60));
}

std::optional<PatchList> parsePatchList(const uint8_t* data, size_t len, std::string* why) {
    auto fail = [why](const char* reason) -> std::optional<PatchList> {
        if (why != nullptr) *why = reason;
        return std::nullopt;
    };
    if (len < kPatchListEntryLen) return fail("shorter than its header");
    if (std::memcmp(data, kPatchListMagic, sizeof kPatchListMagic) != 0) return fail("bad magic");
    if (getLe32(data + 60) != crc32(data, 60)) return fail("header crc mismatch");
    PatchList list;
    list.header.dataOffset = getLe32(data + 4);
    list.header.totalSize = getLe32(data + 8);
    list.header.count = getLe32(data + 12);
    if (list.header.totalSize != len) return fail("total size differs from the file");
    // Computed in 64 bits so count + 1 cannot wrap; for count 3 the table is 64 * 4 = 256 bytes,
    // which dataOffset must equal.
    const uint64_t tableLen = kPatchListEntryLen * (static_cast<uint64_t>(list.header.count) + 1);
    if (list.header.dataOffset != tableLen || tableLen > len)
        return fail("data offset does not match the count");

    uint64_t segEnd = 0;
    uint64_t patchEnd = list.header.dataOffset;
    list.records.reserve(list.header.count);
    for (uint32_t k = 0; k < list.header.count; ++k) {
        const uint8_t* p = data + kPatchListEntryLen * (static_cast<size_t>(k) + 1);
        if (getLe32(p + 60) != crc32(p, 60)) return fail("record crc mismatch");
        PatchListRecord r;
        r.index = getLe32(p);
        r.patchOffset = getLe32(p + 4);
        r.patchSize = getLe32(p + 8);
        r.segStart = getLe32(p + 12);
        r.segLen = getLe32(p + 16);
        std::memcpy(r.patchMd5.data(), p + 20, r.patchMd5.size());
        if (r.index != k) return fail("records out of order");
        // The first patch may start at dataOffset and each later one only at or after the end of
        // the one before, so patches are ordered and disjoint; a zero patchSize passes.
        if (r.patchOffset < patchEnd || static_cast<uint64_t>(r.patchOffset) + r.patchSize > len)
            return fail("patch outside the data area");
        // Gaps between segments are allowed; only a start before the previous segment's end fails.
        if (r.segStart < segEnd) return fail("segments overlap");
        patchEnd = static_cast<uint64_t>(r.patchOffset) + r.patchSize;
        segEnd = static_cast<uint64_t>(r.segStart) + r.segLen;
        list.records.push_back(r);
    }
    return list;
}

} // namespace korvel
