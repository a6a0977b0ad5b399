#include "korvel/upgrade/bspatch.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "korvel/upgrade/bsdiff.h"
#include "korvel/upgrade/sign_magnitude.h"

namespace korvel {

namespace {

// Reads exact amounts from one bzip2 stream held in memory.
class Bz2Reader {
public:
    Bz2Reader(const uint8_t* data, size_t len) {
        std::memset(&strm_, 0, sizeof strm_);
        ok_ = BZ2_bzDecompressInit(&strm_, 0, 0) == BZ_OK;
        strm_.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
        // bzip2 counts in unsigned int; the body of a patch held in memory is far below that.
        strm_.avail_in = static_cast<unsigned>(std::min<size_t>(len, UINT_MAX));
    }
    ~Bz2Reader() {
        if (ok_) BZ2_bzDecompressEnd(&strm_);
    }
    Bz2Reader(const Bz2Reader&) = delete;
    Bz2Reader& operator=(const Bz2Reader&) = delete;

    // Ok, Truncated (the stream or the input ended first) or BadStream.
    BspatchResult read(uint8_t* dst, size_t len) {
        if (!ok_) return BspatchResult::BadStream;
        while (len > 0) {
            if (ended_) return BspatchResult::Truncated;
            const unsigned n = static_cast<unsigned>(std::min<size_t>(len, 1u << 30));
            strm_.next_out = reinterpret_cast<char*>(dst);
            strm_.avail_out = n;
            const unsigned inBefore = strm_.avail_in;
            const int ret = BZ2_bzDecompress(&strm_);
            const size_t got = n - strm_.avail_out;
            if (ret == BZ_STREAM_END)
                ended_ = true;
            else if (ret != BZ_OK)
                return BspatchResult::BadStream;
            else if (got == 0 && strm_.avail_in == inBefore)
                return BspatchResult::Truncated; // no input left to make progress with
            dst += got;
            len -= got;
        }
        return BspatchResult::Ok;
    }

    // After the last step the stream must end, with nothing behind it.
    BspatchResult finish() {
        uint8_t extra = 0;
        if (BspatchResult r = read(&extra, 1); r == BspatchResult::Ok)
            return BspatchResult::BadStream;
        else if (r != BspatchResult::Truncated || !ended_)
            return r;
        return strm_.avail_in == 0 ? BspatchResult::Ok : BspatchResult::BadStream;
    }

private:
    bz_stream strm_;
    bool ok_ = false;
    bool ended_ = false;
};

} // namespace

const char* bspatchResultText(BspatchResult r) {
    switch (r) {
    case BspatchResult::Ok:
        return "ok";
    case BspatchResult::BadHeader:
        return "bad patch header";
    case BspatchResult::TooLarge:
        return "patch declares too much data";
    case BspatchResult::BadStream:
        return "corrupt patch body";
    case BspatchResult::Truncated:
        return "truncated patch body";
    case BspatchResult::BadControl:
        return "patch control out of range";
    }
    return "unknown";
}

BspatchResult bspatchBuffers(const uint8_t* oldData, size_t oldLen, const uint8_t* patch, size_t patchLen,
                             std::vector<uint8_t>& out, size_t maxNewLen) {
    out.clear();
    if (patchLen < kSinglePatchHeaderLen ||
        std::memcmp(patch, kSinglePatchMagic, sizeof kSinglePatchMagic) != 0)
        return BspatchResult::BadHeader;
    const int64_t newLen = getSignMagnitude64(patch + 16);
    if (newLen < 0) return BspatchResult::BadHeader;
    if (static_cast<uint64_t>(newLen) > maxNewLen) return BspatchResult::TooLarge;
    out.resize(static_cast<size_t>(newLen));

    Bz2Reader body(patch + kSinglePatchHeaderLen, patchLen - kSinglePatchHeaderLen);
    const int64_t oldSize = static_cast<int64_t>(oldLen);
    int64_t newPos = 0, oldPos = 0;
    // A writer makes at most one step per new position (and one at the end); more steps than that are a
    // patch that spins without producing anything.
    int64_t stepsLeft = newLen + 1;
    auto failWith = [&out](BspatchResult r) {
        out.clear();
        return r;
    };
    while (newPos < newLen) {
        if (stepsLeft-- == 0) return failWith(BspatchResult::BadControl);
        uint8_t c[24];
        if (BspatchResult r = body.read(c, sizeof c); r != BspatchResult::Ok) return failWith(r);
        const int64_t add = getSignMagnitude64(c);
        const int64_t copy = getSignMagnitude64(c + 8);
        const int64_t seek = getSignMagnitude64(c + 16);
        // Written so that no sum can overflow: every bound is a difference of values in range.
        if (add < 0 || copy < 0 || add > newLen - newPos || add > oldSize - oldPos ||
            copy > newLen - newPos - add)
            return failWith(BspatchResult::BadControl);
        const int64_t oldAfter = oldPos + add;
        if (seek < -oldAfter || seek > oldSize - oldAfter) return failWith(BspatchResult::BadControl);

        uint8_t* dst = out.data() + newPos;
        if (BspatchResult r = body.read(dst, static_cast<size_t>(add)); r != BspatchResult::Ok)
            return failWith(r);
        const uint8_t* src = oldData + oldPos;
        for (int64_t i = 0; i < add; ++i)
            dst[i] = static_cast<uint8_t>(dst[i] + src[i]);
        newPos += add;
        if (BspatchResult r = body.read(out.data() + newPos, static_cast<size_t>(copy));
            r != BspatchResult::Ok)
            return failWith(r);
        newPos += copy;
        oldPos = oldAfter + seek;
    }
    if (BspatchResult r = body.finish(); r != BspatchResult::Ok) return failWith(r);
    return BspatchResult::Ok;
}

} // namespace korvel
