#include "korvel/upgrade/bsdiff_core.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "korvel/upgrade/sign_magnitude.h"
#include "korvel/upgrade/suffix_array.h"

namespace korvel {

namespace {

// Collects the steps in a buffer so that the sink sees large pieces.
class StepWriter {
public:
    explicit StepWriter(PatchSink& sink) : sink_(sink) { buf_.reserve(kFlushAt + 4096); }

    bool control(int64_t add, int64_t copy, int64_t seek) {
        uint8_t c[24];
        putSignMagnitude64(c, add);
        putSignMagnitude64(c + 8, copy);
        putSignMagnitude64(c + 16, seek);
        return put(c, sizeof c);
    }
    // new[i] - old[i], byte-wise modulo 256.
    bool difference(const uint8_t* newBytes, const uint8_t* oldBytes, int64_t len) {
        while (len > 0) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(len, kFlushAt));
            const size_t at = buf_.size();
            buf_.resize(at + n);
            uint8_t* out = buf_.data() + at;
            for (size_t i = 0; i < n; ++i)
                out[i] = static_cast<uint8_t>(newBytes[i] - oldBytes[i]);
            if (!flushIfFull()) return false;
            newBytes += n;
            oldBytes += n;
            len -= static_cast<int64_t>(n);
        }
        return true;
    }
    bool extra(const uint8_t* bytes, int64_t len) { return put(bytes, static_cast<size_t>(len)); }
    bool finish() { return flush(); }

private:
    static constexpr size_t kFlushAt = 1 << 18;

    bool put(const uint8_t* p, size_t n) {
        while (n > 0) {
            const size_t take = std::min(n, kFlushAt);
            buf_.insert(buf_.end(), p, p + take);
            if (!flushIfFull()) return false;
            p += take;
            n -= take;
        }
        return true;
    }
    bool flushIfFull() { return buf_.size() < kFlushAt || flush(); }
    bool flush() {
        if (buf_.empty()) return true;
        const bool ok = sink_.write(buf_.data(), buf_.size());
        buf_.clear();
        return ok;
    }

    PatchSink& sink_;
    std::vector<uint8_t> buf_;
};

int64_t matchLength(const uint8_t* a, int64_t aLen, const uint8_t* b, int64_t bLen) {
    const int64_t n = std::min(aLen, bLen);
    int64_t i = 0;
    while (i + 8 <= n) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) break;
        i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Where the suffixes starting with each pair of bytes begin in the suffix array, so that a search starts
// between the two entries around its pair's run instead of at the whole array. The one-byte suffix at the end
// of the data sorts before every pair that starts with its byte.
template <class Index> class PairIndex {
public:
    PairIndex(const uint8_t* old, int64_t oldLen) : oldLen_(oldLen) {
        // Small data is searched as fast without the table as it is filled.
        if (oldLen < kWorthwhile) return;
        below_.assign(kPairs + 1, 0);
        for (int64_t i = 0; i + 1 < oldLen; ++i)
            ++below_[(old[i] << 8 | old[i + 1]) + 1];
        for (size_t c = 1; c <= kPairs; ++c)
            below_[c] += below_[c - 1];
        lastByte_ = old[oldLen - 1];
    }

    // Narrows [st, en] to the entries just outside the run of suffixes that start like newBytes; the search
    // then ends between the same two entries as over the whole array.
    void narrow(const uint8_t* newBytes, int64_t newLen, int64_t& st, int64_t& en) const {
        if (below_.empty() || newLen < 2) return;
        const unsigned c = newBytes[0] << 8 | newBytes[1];
        const int64_t shift = 1 + ((c >> 8) >= lastByte_ ? 1 : 0);
        st = below_[c] + shift - 1;
        en = std::min<int64_t>(below_[c + 1] + shift, oldLen_);
    }

private:
    static constexpr size_t kPairs = 1 << 16;
    static constexpr int64_t kWorthwhile = 1 << 16;
    int64_t oldLen_;
    std::vector<Index> below_;
    unsigned lastByte_ = 0;
};

// The longest match of newBytes among the sorted suffixes sa[st..en] of old; its old position goes to pos.
// A binary search over the suffixes; the bytes every suffix between the two bounds is known to share with
// newBytes (the smaller of the bounds' common prefixes) are not compared again, which keeps long matches from
// being compared over and over. The comparisons decide exactly as a full comparison would.
template <class Index>
int64_t search(const Index* sa, const uint8_t* old, int64_t oldLen, const uint8_t* newBytes, int64_t newLen,
               int64_t st, int64_t en, int64_t& pos) {
    int64_t lcpSt = 0, lcpEn = 0;
    while (en - st >= 2) {
        const int64_t x = st + (en - st) / 2;
        const int64_t at = sa[x];
        const int64_t n = std::min(oldLen - at, newLen);
        const int64_t known = std::min(lcpSt, lcpEn);
        const int64_t l = known + matchLength(old + at + known, n - known, newBytes + known, n - known);
        if (l < n && old[at + l] < newBytes[l]) {
            st = x;
            lcpSt = l;
        } else {
            en = x;
            lcpEn = l;
        }
    }
    const int64_t x =
        lcpSt + matchLength(old + sa[st] + lcpSt, oldLen - sa[st] - lcpSt, newBytes + lcpSt, newLen - lcpSt);
    const int64_t y =
        lcpEn + matchLength(old + sa[en] + lcpEn, oldLen - sa[en] - lcpEn, newBytes + lcpEn, newLen - lcpEn);
    if (x > y) {
        pos = sa[st];
        return x;
    }
    pos = sa[en];
    return y;
}

template <class Index>
bool diff(const std::vector<Index>& sa, const uint8_t* old, int64_t oldLen, const uint8_t* nw, int64_t newLen,
          StepWriter& out, const NewDataDone& done) {
    constexpr int64_t kDoneEvery = 1 << 20;
    int64_t doneReported = 0;
    const PairIndex<Index> pairs(old, oldLen);
    int64_t scan = 0, len = 0, pos = 0;
    int64_t lastScan = 0, lastPos = 0, lastOffset = 0;
    while (scan < newLen) {
        int64_t oldScore = 0;
        int64_t scsc = scan += len;
        for (; scan < newLen; ++scan) {
            int64_t st = 0, en = oldLen;
            pairs.narrow(nw + scan, newLen - scan, st, en);
            len = search(sa.data(), old, oldLen, nw + scan, newLen - scan, st, en, pos);
            for (; scsc < scan + len; ++scsc)
                if (scsc + lastOffset < oldLen && old[scsc + lastOffset] == nw[scsc]) ++oldScore;
            if ((len == oldScore && len != 0) || len > oldScore + 8) break;
            if (scan + lastOffset < oldLen && old[scan + lastOffset] == nw[scan]) --oldScore;
        }
        if (len == oldScore && scan != newLen) continue;

        // Extend the previous match forwards and this one backwards while more bytes agree than not.
        int64_t s = 0, sf = 0, lenF = 0;
        for (int64_t i = 0; lastScan + i < scan && lastPos + i < oldLen;) {
            if (old[lastPos + i] == nw[lastScan + i]) ++s;
            ++i;
            if (s * 2 - i > sf * 2 - lenF) {
                sf = s;
                lenF = i;
            }
        }
        int64_t lenB = 0;
        if (scan < newLen) {
            int64_t sb = 0;
            s = 0;
            for (int64_t i = 1; scan >= lastScan + i && pos >= i; ++i) {
                if (old[pos - i] == nw[scan - i]) ++s;
                if (s * 2 - i > sb * 2 - lenB) {
                    sb = s;
                    lenB = i;
                }
            }
        }
        if (lastScan + lenF > scan - lenB) {
            // The extensions overlap: split them where the forward one matches best.
            const int64_t overlap = (lastScan + lenF) - (scan - lenB);
            int64_t ss = 0, lenS = 0;
            s = 0;
            for (int64_t i = 0; i < overlap; ++i) {
                if (nw[lastScan + lenF - overlap + i] == old[lastPos + lenF - overlap + i]) ++s;
                if (nw[scan - lenB + i] == old[pos - lenB + i]) --s;
                if (s > ss) {
                    ss = s;
                    lenS = i + 1;
                }
            }
            lenF += lenS - overlap;
            lenB -= lenS;
        }

        const int64_t extraLen = (scan - lenB) - (lastScan + lenF);
        if (!out.control(lenF, extraLen, (pos - lenB) - (lastPos + lenF)) ||
            !out.difference(nw + lastScan, old + lastPos, lenF) || !out.extra(nw + lastScan + lenF, extraLen))
            return false;

        lastScan = scan - lenB;
        lastPos = pos - lenB;
        lastOffset = pos - scan;
        // Every later step reads the new data at lastScan or beyond.
        if (done && lastScan - doneReported >= kDoneEvery) {
            doneReported = lastScan;
            done(static_cast<size_t>(lastScan));
        }
    }
    return out.finish();
}

template <class Index>
bool run(const uint8_t* old, size_t oldLen, const uint8_t* nw, size_t newLen, PatchSink& sink,
         const NewDataDone& done) {
    std::vector<Index> sa;
    if (!buildSuffixArray(old, oldLen, sa)) return false;
    StepWriter out(sink);
    return diff(sa, old, static_cast<int64_t>(oldLen), nw, static_cast<int64_t>(newLen), out, done);
}

} // namespace

bool bsdiffStream(const uint8_t* oldData, size_t oldLen, const uint8_t* newData, size_t newLen,
                  PatchSink& sink, const NewDataDone& done) {
    if (oldLen <= kSuffixArray32Max) return run<int32_t>(oldData, oldLen, newData, newLen, sink, done);
    return run<int64_t>(oldData, oldLen, newData, newLen, sink, done);
}

bool bsdiffStreamWide(const uint8_t* oldData, size_t oldLen, const uint8_t* newData, size_t newLen,
                      PatchSink& sink) {
    return run<int64_t>(oldData, oldLen, newData, newLen, sink, {});
}

} // namespace korvel
