/*
 * Fills len + 1 slots: slot 0 holds len for the empty suffix, and slots 1..len hold the library's
 * sorted start positions. Empty input succeeds without a library call, and a nonzero library
 * result returns false.
 */
#include "korvel/upgrade/suffix_array.h"

#include <divsufsort.h>
#include <divsufsort64.h>

namespace korvel {

bool buildSuffixArray(const uint8_t* data, size_t len, std::vector<int32_t>& sa) {
    // Bounds len so that len + 1 positions fit in int32_t.
    if (len > kSuffixArray32Max) return false;
    sa.assign(len + 1, 0);
    sa[0] = static_cast<int32_t>(len);
    if (len == 0) return true;
    return divsufsort(data, sa.data() + 1, static_cast<saidx_t>(len)) == 0;
}

bool buildSuffixArray(const uint8_t* data, size_t len, std::vector<int64_t>& sa) {
    sa.assign(len + 1, 0);
    sa[0] = static_cast<int64_t>(len);
    if (len == 0) return true;
    return divsufsort64(data, sa.data() + 1, static_cast<saidx64_t>(len)) == 0;
}

} // namespace korvel
