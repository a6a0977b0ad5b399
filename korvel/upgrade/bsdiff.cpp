/*
 * Writes a single patch file: a 24-byte header, then one bzip2 stream fed by bsdiffStream through
 * Bz2Sink. bsdiffFile reads the old file into memory and maps the new one, releasing the new
 * file's pages as the difference moves past them. bsdiffBuffers diffs two buffers without that
 * release. Each failure after the file opens closes the file and removes it.
 */
#include "korvel/upgrade/bsdiff.h"

#include <bzlib.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "korvel/log/log.h"
#include "korvel/upgrade/bsdiff_core.h"
#include "korvel/upgrade/file_bytes.h"
#include "korvel/upgrade/mapped_file.h"
#include "korvel/upgrade/sign_magnitude.h"

namespace korvel {

namespace {

constexpr int kBzBlockSize = 9;

class Bz2Sink : public PatchSink {
public:
    explicit Bz2Sink(BZFILE* bz) : bz_(bz) {}
    bool write(const uint8_t* data, size_t len) override {
        while (len > 0) {
            // BZ2_bzWrite takes an int length, so big buffers go in pieces of at most INT_MAX / 2.
            // For example, 2^31 bytes go as 1073741823, 1073741823 and 2.
            const int n = static_cast<int>(std::min<size_t>(len, INT_MAX / 2));
            int err = BZ_OK;
            // The bzip2 write call takes a non-const buffer, hence the cast.
            BZ2_bzWrite(&err, bz_, const_cast<uint8_t*>(data), n);
            if (err != BZ_OK) return false;
            data += n;
            len -= static_cast<size_t>(n);
        }
        return true;
    }

private:
    BZFILE* bz_;
};

int writeSinglePatch(const uint8_t* oldData, size_t oldLen, const uint8_t* newData, size_t newLen,
                     const std::string& patchPath, const NewDataDone& done) {
    std::FILE* f = std::fopen(patchPath.c_str(), "wb");
    if (f == nullptr) {
        const int err = errno;
        KLOGE("open patch file failed: %s", patchPath.c_str());
        KLOGE("error = %d", err);
        return -1;
    }
    // Closes the file and removes the partial patch, ignoring any error from the removal.
    auto fail = [&]() {
        std::fclose(f);
        std::error_code ec;
        std::filesystem::remove(patchPath, ec);
        return -1;
    };

    uint8_t header[kSinglePatchHeaderLen];
    std::memcpy(header, kSinglePatchMagic, sizeof kSinglePatchMagic);
    // Bytes 16 to 23 hold newLen in sign-and-magnitude form, after the 16 magic bytes.
    putSignMagnitude64(header + 16, static_cast<int64_t>(newLen));
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header) {
        KLOGE("write patch file header failed");
        return fail();
    }

    int bzErr = BZ_OK;
    // Block size 9, verbosity 0, and work factor 0 (the library's default).
    BZFILE* bz = BZ2_bzWriteOpen(&bzErr, f, kBzBlockSize, 0, 0);
    if (bz == nullptr || bzErr != BZ_OK) {
        KLOGE("BZ2_bzWriteOpen failed, bz2err = %d", bzErr);
        return fail();
    }
    Bz2Sink sink(bz);
    const bool diffed = bsdiffStream(oldData, oldLen, newData, newLen, sink, done);
    if (!diffed) KLOGE("bsdiff failed");
    // After a failed difference the stream is closed with abandon set, so it is not finished.
    BZ2_bzWriteClose(&bzErr, bz, diffed ? 0 : 1, nullptr, nullptr);
    if (bzErr != BZ_OK) KLOGE("BZ2_bzWriteClose failed, bz2err = %d", bzErr);
    // A patch whose difference or stream end is missing would be applied as garbage: it is not a patch.
    if (!diffed || bzErr != BZ_OK) return fail();
    // fclose flushes buffered bytes, so a failure here also leaves the patch incomplete.
    if (std::fclose(f) != 0) {
        KLOGE("write patch file failed: %s", patchPath.c_str());
        std::error_code ec;
        std::filesystem::remove(patchPath, ec);
        return -1;
    }
    return 0;
}

} // namespace

int bsdiffBuffers(const uint8_t* oldData, size_t oldLen, const uint8_t* newData, size_t newLen,
                  const std::string& patchPath) {
    // No done callback, because the caller owns both buffers.
    return writeSinglePatch(oldData, oldLen, newData, newLen, patchPath, {});
}

int bsdiffFile(const std::string& oldPath, const std::string& newPath, const std::string& patchPath) {
    const auto started = std::chrono::steady_clock::now();
    std::error_code ec;
    if (!std::filesystem::exists(oldPath, ec)) {
        KLOGE("old file does not exist: %s", oldPath.c_str());
        return -1;
    }
    if (!std::filesystem::exists(newPath, ec)) {
        KLOGE("new file does not exist: %s", newPath.c_str());
        return -1;
    }
    std::vector<uint8_t> oldBytes;
    // The old file is read whole because the suffix-array search reads it at arbitrary positions.
    if (!readFileBytes(oldPath, oldBytes)) {
        KLOGE("open file failed: %s", oldPath.c_str());
        return -1;
    }
    // The new file is read once from front to back: mapped, it need not stay in memory whole.
    MappedFile newFile(newPath);
    if (!newFile.ok()) {
        KLOGE("open file failed: %s", newPath.c_str());
        return -1;
    }
    // doneBelow receives positions below which the difference never reads again, reported after
    // each advance of at least 1 MiB.
    const int ret = writeSinglePatch(oldBytes.data(), oldBytes.size(), newFile.data(), newFile.size(),
                                     patchPath, [&newFile](size_t position) { newFile.doneBelow(position); });
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    KLOGD("time for bsdiff: %lld ms", static_cast<long long>(ms));
    return ret;
}

} // namespace korvel
