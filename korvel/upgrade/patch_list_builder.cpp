/*
 * Builds a patch list from two images of equal length. buildPatchList reads both images, has
 * patchSegments cut them into segments, and lets SegmentDiffer run bsdiffBuffers on each segment;
 * each diff writes a temporary file named by segmentPatchName. The assembling thread collects the
 * patches in index order, appends each to a buffer after a zeroed table of one header entry plus
 * one record per segment, and deletes the temporary file. Once every patch is in, the header and
 * records are encoded into the table and the buffer is written to outPath. An optional callback
 * reports progress as segments complete.
 */
#include "korvel/upgrade/patch_list_builder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "korvel/base/md5.h"
#include "korvel/device/device_private.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/bsdiff.h"
#include "korvel/upgrade/dev_upgrade_private.h"
#include "korvel/upgrade/file_bytes.h"
#include "korvel/upgrade/patch_list_format.h"
#include "korvel/upgrade/patch_segments.h"

namespace korvel {

namespace {

// Suffix arrays of segments diffed at once stay within this.
constexpr uint64_t kSuffixArrayBudget = 1ull << 30;

bool fileExists(const std::string& path) {
    std::error_code ec;
    // An error while checking is treated as the file not existing.
    return std::filesystem::exists(path, ec);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool readImage(const std::string& path, std::vector<uint8_t>& out) {
    if (!fileExists(path)) {
        KLOGE("file does not exist: %s", path.c_str());
        return false;
    }
    if (!readFileBytes(path, out)) {
        KLOGE("open %s failed", path.c_str());
        return false;
    }
    return true;
}

unsigned threadCount(const PatchListOptions& options, const std::vector<PatchSegment>& segments) {
    if (segments.empty()) return 1;
    unsigned n = options.threads;
    if (n == 0) {
        n = std::max(1u, std::thread::hardware_concurrency());
        uint32_t longest = 0;
        for (const PatchSegment& s : segments)
            longest = std::max(longest, s.len);
        // Each thread is charged 4 bytes per position of the longest segment, plus one. Example: a
        // 1 MiB longest segment costs 4194308 bytes, and 1 GiB / 4194308 = 255 threads, so 8 cores
        // stay at 8.
        const uint64_t perThread = 4 * (static_cast<uint64_t>(longest) + 1);
        n = static_cast<unsigned>(
            std::min<uint64_t>(n, std::max<uint64_t>(1, kSuffixArrayBudget / perThread)));
    }
    // An explicit thread count skips the memory budget, but no count may exceed the number of
    // segments.
    return std::min<unsigned>(n, static_cast<unsigned>(segments.size()));
}

// Diffs segments on worker threads, handing out the next undiffed segment to whichever thread is free; the
// assembling thread waits for the segments in order.
class SegmentDiffer {
public:
    SegmentDiffer(const std::vector<uint8_t>& oldImage, const std::vector<uint8_t>& newImage,
                  const std::vector<PatchSegment>& segments, const std::string& outPath)
        : old_(oldImage), new_(newImage), segments_(segments), outPath_(outPath), results_(segments.size()) {}
    ~SegmentDiffer() { stop(); }
    SegmentDiffer(const SegmentDiffer&) = delete;
    SegmentDiffer& operator=(const SegmentDiffer&) = delete;

    // Starts up to n threads; with none (or n == 1) wait() diffs on the calling thread.
    void start(unsigned n) {
        if (n <= 1) return;
        for (unsigned i = 0; i < n; ++i) {
            try {
                // If thread creation fails, diffing goes on with the threads already started; if
                // none started, wait() does the diff itself on the calling thread.
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error& e) {
                KLOGW("patch list: diffing with %u threads (%s)", static_cast<unsigned>(threads_.size()),
                      e.what());
                break;
            }
        }
    }

    // The result of bsdiffBuffers for segment k, once it is done.
    int wait(size_t k) {
        if (threads_.empty()) return diff(k);
        std::unique_lock<std::mutex> lock(mutex_);
        // results_ is shared with the workers and is read only under mutex_; the predicate guards
        // against spurious wakeups.
        done_.wait(lock, [&] { return results_[k].done; });
        return results_[k].ret;
    }

    // Stops handing out segments, joins the threads and removes the patches nobody collected.
    void stop() {
        // Workers take their next index from next_, so after this store each worker exits once its
        // current diff ends.
        next_.store(segments_.size());
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
        for (size_t k = 0; k < segments_.size(); ++k)
            if (results_[k].done) removeFile(segmentPatchName(outPath_, static_cast<uint32_t>(k)));
    }

    void collected(size_t k) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Resetting done keeps stop() from deleting a file the builder already owns.
        results_[k].done = false;
    }

private:
    struct Result {
        bool done = false;
        int ret = -1;
    };

    int diff(size_t k) {
        const PatchSegment& s = segments_[k];
        KLOGI("bsdiff start %d %d %d", static_cast<int>(k), static_cast<int>(s.start),
              static_cast<int>(s.len));
        // Both images have the same length, so each segment sits at the same start and length in
        // old and new.
        return bsdiffBuffers(old_.data() + s.start, s.len, new_.data() + s.start, s.len,
                             segmentPatchName(outPath_, static_cast<uint32_t>(k)));
    }

    void work() {
        // next_++ is an atomic fetch-add, so each index goes to exactly one thread.
        for (size_t k = next_++; k < segments_.size(); k = next_++) {
            const int ret = diff(k);
            std::lock_guard<std::mutex> lock(mutex_);
            results_[k] = {true, ret};
            done_.notify_all();
        }
    }

    const std::vector<uint8_t>& old_;
    const std::vector<uint8_t>& new_;
    const std::vector<PatchSegment>& segments_;
    // The references above must outlive the differ; in buildPatchList the images and segments are
    // declared before it and so are destroyed after it.
    const std::string outPath_;
    std::vector<Result> results_;
    std::atomic<size_t> next_{0};
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable done_;
};

} // namespace

std::string segmentPatchName(const std::string& outPath, uint32_t index) {
    // Example: "out.bin" with index 3 gives "out.bin.tmp3".
    return outPath + ".tmp" + std::to_string(index);
}

bool buildPatchList(const std::string& oldPath, const std::string& newPath, const std::string& outPath,
                    const std::vector<uint32_t>& offsets, const PatchListOptions& options) {
    std::vector<uint8_t> oldImage, newImage;
    if (!readImage(oldPath, oldImage) || !readImage(newPath, newImage)) return false;
    // Segments index both images at the same positions, so the lengths must match.
    if (oldImage.size() != newImage.size()) {
        KLOGE("length not match %s vs %s", oldPath.c_str(), newPath.c_str());
        return false;
    }
    // The list is assembled in a buffer no larger than the new package, and its sizes are 32-bit.
    const uint64_t capacity = std::min<uint64_t>(newImage.size(), UINT32_MAX);
    const std::optional<std::vector<PatchSegment>> segments =
        patchSegments(offsets, options.segmentStep, newImage.size());
    if (!segments) return false;

    const uint32_t count = static_cast<uint32_t>(segments->size());
    // One table entry for the header and one per record; the patch data starts right after the
    // table.
    const uint64_t dataOffset = kPatchListEntryLen * (static_cast<uint64_t>(count) + 1);
    if (dataOffset > capacity) {
        KLOGE("patch list larger than the package: %llu > %llu", static_cast<unsigned long long>(dataOffset),
              static_cast<unsigned long long>(capacity));
        return false;
    }
    std::vector<uint8_t> list(dataOffset, 0);
    std::vector<PatchListRecord> records(count);

    // Example: a 1000-byte image with share 4 gives a step of 250 and thresholds 250, 500, 750 and
    // so on. A segment that crosses several thresholds fires the callback once. A share larger
    // than the image gives a step of 0, which fires on every segment.
    const uint64_t progressStep = options.progressShare > 0 ? newImage.size() / options.progressShare : 0;
    uint64_t threshold = progressStep;

    // On any early return, the differ's destructor calls stop(), which joins the workers and
    // removes patches that were never collected.
    SegmentDiffer differ(oldImage, newImage, *segments, outPath);
    differ.start(threadCount(options, *segments));
    for (uint32_t k = 0; k < count; ++k) {
        const PatchSegment& seg = (*segments)[k];
        const std::string tmp = segmentPatchName(outPath, k);
        // Waiting in index order keeps the patch offsets in the same order as the segments,
        // whatever order the workers finish in.
        if (differ.wait(k) != 0) {
            KLOGE("bsdiff failed %d %s %s", static_cast<int>(k), oldPath.c_str(), newPath.c_str());
            return false;
        }
        differ.collected(k);
        if (!fileExists(tmp)) {
            KLOGE("file does not exist: %s", tmp.c_str());
            return false;
        }
        std::vector<uint8_t> patch;
        if (!readFileBytes(tmp, patch)) {
            KLOGE("open %s failed", tmp.c_str());
            removeFile(tmp);
            return false;
        }
        removeFile(tmp);
        // The same bound as dataOffset: the finished list may not be larger than the new image or
        // exceed 32 bits.
        if (list.size() + patch.size() > capacity) {
            KLOGE("patch list larger than the package: %llu > %llu",
                  static_cast<unsigned long long>(list.size() + patch.size()),
                  static_cast<unsigned long long>(capacity));
            return false;
        }
        PatchListRecord& r = records[k];
        r.index = k;
        // The patch offset is measured from the start of the list, so the first patch lands at
        // dataOffset.
        r.patchOffset = static_cast<uint32_t>(list.size());
        r.patchSize = static_cast<uint32_t>(patch.size());
        r.segStart = seg.start;
        r.segLen = seg.len;
        r.patchMd5 = md5(patch.data(), patch.size());
        list.insert(list.end(), patch.begin(), patch.end());
        KLOGI("bsdiff successfully %d, %d, %d, total size %d", static_cast<int>(k),
              static_cast<int>(r.patchOffset), static_cast<int>(r.patchSize), static_cast<int>(list.size()));

        if (options.progressShare > 0) {
            if (static_cast<uint64_t>(seg.start) + seg.len >= threshold) {
                if (options.stepProgress) options.stepProgress();
                threshold += progressStep;
            }
        }
    }
    // All segments are collected by now, so this only joins the workers.
    differ.stop();

    PatchListHeader header;
    header.dataOffset = static_cast<uint32_t>(dataOffset);
    header.totalSize = static_cast<uint32_t>(list.size());
    header.count = count;
    // The header and records go into the zeroed table last, once every patch offset and size is
    // known.
    encodePatchListHeader(list.data(), header);
    for (uint32_t k = 0; k < count; ++k)
        encodePatchListRecord(list.data() + kPatchListEntryLen * (k + 1), records[k]);

    std::FILE* f = std::fopen(outPath.c_str(), "wb");
    if (f == nullptr) {
        KLOGE("open file failed: %s", outPath.c_str());
        return false;
    }
    const bool wrote = std::fwrite(list.data(), 1, list.size(), f) == list.size();
    if (std::fclose(f) != 0 || !wrote) {
        KLOGE("fwrite %s %d failed", outPath.c_str(), static_cast<int>(list.size()));
        // A partly written output is removed so no short list remains at outPath.
        removeFile(outPath);
        return false;
    }
    KLOGI("generate patch list successfully: %s", outPath.c_str());
    return true;
}

bool buildPatchList(DevUpgradePrivate& d, const std::string& oldPath, const std::string& newPath,
                    const std::string& outPath, const std::vector<uint32_t>& offsets, int share) {
    PatchListOptions options;
    // When there is no device, -1 is passed to patchSegmentStep as the product type.
    options.segmentStep = patchSegmentStep(d.devp != nullptr ? d.devp->productType.load() : -1);
    options.progressShare = share;
    // Only upgrade tasks report progress; the callback runs on this thread inside buildPatchList,
    // so the captured reference to d stays valid.
    if (d.taskType == DevUgTaskUpgrade) options.stepProgress = [&d] { d.stepProgress(); };
    return buildPatchList(oldPath, newPath, outPath, offsets, options);
}

} // namespace korvel
