// Upload of a host file to the camera's resource store over the extension unit (selector 3, or 5 on product
// type 2).
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/link/local_files.h"
#include "korvel/link/xu_file_blocks.h"
#include "korvel/link/xu_file_transfer.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

// Counted over a whole phase and never reset by a success, so the seventh failed transfer aborts;
// sendAll and periodicCheck share one count.
constexpr int kMaxErrors = 6;
// Before every 1000th packet, the camera's state is read once.
constexpr uint32_t kPacketsPerCheck = 1000;
constexpr int kAnnounceWaitMs = 10;
constexpr int kCheckPauseMs = 20;
constexpr int kPollMs = 100;
constexpr int kProgressStep = 10;

// One Upload per call; it holds references to the caller's path, callback and state, so it must
// not outlive xuFileUpload.
class Upload {
public:
    Upload(XuPort& xu, uint8_t selector, const std::string& cameraPath,
           const std::function<void(int)>& report, std::atomic<int>& transferState)
        : xu_(xu), selector_(selector), cameraPath_(cameraPath), report_(report),
          transferState_(transferState) {}

    bool run(const std::string& localPath);

private:
    bool write(const XuFileBlock& block) { return xu_.set(selector_, block.data()) == 0; }
    bool read(XuFileBlock& block) { return xu_.get(selector_, block.data()) == 0; }
    void report(int value) {
        if (report_) report_(value);
    }
    // Reports failure, sends the finish block without checking it, and returns to idle; returning
    // false lets callers write "return fail()".
    bool fail() {
        report(kUploadFailed);
        write(finishBlock());
        transferState_ = kTransferIdle;
        return false;
    }
    bool sendPacket(uint32_t packet) {
        // Packets are numbered from 1; e.g. with a 110-byte file, packet 3 starts at offset 102
        // and carries the last 8 bytes.
        const size_t offset = static_cast<size_t>(packet - 1) * kXuFileChunk;
        const size_t n = std::min(kXuFileChunk, bytes_.size() - offset);
        return write(uploadDataBlock(packet, bytes_.data() + offset, n));
    }
    // One failed transfer; false once there were too many.
    bool countError(int& errors) {
        KLOGE("file_upload_cmd failed");
        if (++errors > kMaxErrors) {
            KLOGE("too many data transmission errors");
            return false;
        }
        return true;
    }
    long long elapsed() const { return transferTickMs() - start_; }
    bool stopped() const {
        if (!xu_.stopping()) return false;
        KLOGW("transfer stopped: %s", cameraPath_.c_str());
        return true;
    }
    bool sendAll();
    bool periodicCheck(int& errors);
    bool awaitCompletion();

    XuPort& xu_;
    const uint8_t selector_;
    const std::string& cameraPath_;
    const std::function<void(int)>& report_;
    std::atomic<int>& transferState_;
    long long start_ = 0;
    std::vector<uint8_t> bytes_;
    uint32_t packetCount_ = 0;
    std::optional<uint32_t> lastDone_; // packet number of the last state read
    bool complete_ = false;            // the last state read said complete
};

bool Upload::run(const std::string& localPath) {
    start_ = transferTickMs();
    KLOGI("start tick: %lu", static_cast<unsigned long>(start_));
    transferState_ = kTransferRunning;
    std::optional<std::vector<uint8_t>> file = readWholeFile(localPath);
    // Reported like any other failure, so that the application hears of the request's end.
    if (!file) {
        KLOGE("upload file does not exist: %s", localPath.c_str());
        report(kUploadFailed);
        transferState_ = kTransferIdle;
        return false;
    }
    bytes_ = std::move(*file);
    // Keeping size at least 51 below the uint32 maximum lets the round-up below add 50 without
    // wrapping.
    if (bytes_.size() > std::numeric_limits<uint32_t>::max() - kXuFileChunk ||
        cameraPath_.size() > kUploadPathMax) {
        KLOGE("file_upload_cmd failed %s", cameraPath_.c_str());
        return fail();
    }
    const auto size = static_cast<uint32_t>(bytes_.size());
    // Rounds up: 103 bytes give (103 + 50) / 51 = 3 packets; an empty file gives 0, and then
    // sendAll sends nothing.
    packetCount_ = static_cast<uint32_t>((size + kXuFileChunk - 1) / kXuFileChunk);
    // The leading finish block ends any transfer the camera is still in before the announce.
    if (!write(finishBlock()) || !write(uploadAnnounceBlock(size, cameraPath_))) {
        KLOGE("file_upload_cmd failed %s", cameraPath_.c_str());
        return fail();
    }
    KLOGI("send file len = %d, pack_cnt = %d", static_cast<int>(size), static_cast<int>(packetCount_));
    Clock::sleepMs(kAnnounceWaitMs);
    if (!sendAll()) return fail();
    KLOGI("send finished");
    // fail() returns false, so the result is exactly that of awaitCompletion.
    return awaitCompletion() || fail();
}

bool Upload::sendAll() {
    int errors = 0;
    int nextProgress = kProgressStep;
    // A packet whose send fails is retried without advancing; this keeps its state read from
    // repeating on each retry.
    uint32_t checkedBefore = 0; // the packet the last periodic state read preceded
    for (uint32_t packet = 1; packet <= packetCount_;) {
        if (elapsed() > kUploadSendTimeLimitMs) {
            KLOGE("timeout for upload file %lu", static_cast<unsigned long>(elapsed()));
            return false;
        }
        if (stopped()) return false;
        // Once a read has reported completion, no further periodic reads are made.
        if (packet % kPacketsPerCheck == 0 && checkedBefore != packet && !complete_) {
            checkedBefore = packet;
            if (!periodicCheck(errors)) return false;
        }
        if (!sendPacket(packet)) {
            if (!countError(errors)) return false;
            continue; // the same packet again
        }
        // Capped at the file size so that the last, partial packet counts only its real bytes.
        const size_t sent = std::min(static_cast<size_t>(packet) * kXuFileChunk, bytes_.size());
        if (packet % kPacketsPerCheck == 0)
            KLOGI("send len %d %d", static_cast<int>(sent), static_cast<int>(bytes_.size()));
        const auto percent = static_cast<int>(sent * 100 / bytes_.size());
        // Each step is reported once and in order; one packet may cross several steps, e.g. the
        // first 51 bytes of a 100-byte file report 10 through 50; 100 itself is never reported
        // here.
        for (; nextProgress < 100 && percent >= nextProgress; nextProgress += kProgressStep)
            report(nextProgress);
        ++packet;
    }
    return true;
}

// A failed read counts as an error but sending goes on; a wrong state or a size other than the
// file's aborts, while a done count that did not grow is only logged.
bool Upload::periodicCheck(int& errors) {
    XuFileBlock block{};
    if (!read(block)) return countError(errors);
    const UploadState state = parseUploadState(block);
    if (state.state != kUploadReceiving && state.state != kUploadComplete) {
        KLOGE("invalid transfer state: %d", state.state);
        return false;
    }
    if (state.size != bytes_.size()) {
        KLOGE("invalid file_len %d", static_cast<int>(state.size));
        return false;
    }
    if (lastDone_ && *lastDone_ == state.done)
        KLOGI("done_seq not increase %d", static_cast<int>(state.done));
    lastDone_ = state.done;
    complete_ = state.state == kUploadComplete;
    Clock::sleepMs(kCheckPauseMs);
    return true;
}

// Polls every 100 ms; the time limit is measured from the start of the whole upload, not from this
// phase.
bool Upload::awaitCompletion() {
    int errors = 0;
    std::optional<uint32_t> previous;
    XuFileBlock block{};
    for (;;) {
        if (elapsed() > kUploadCheckTimeLimitMs) {
            KLOGE("timeout for upload file");
            return false;
        }
        if (stopped()) return false;
        Clock::sleepMs(kPollMs);
        if (!read(block)) {
            if (!countError(errors)) return false;
            continue;
        }
        const UploadState state = parseUploadState(block);
        if (state.state == kUploadComplete) {
            KLOGI("transfer check finished");
            // The finish block's result is not checked; success is already decided.
            write(finishBlock());
            const long long end = transferTickMs();
            KLOGI("upload %s, end tick: %lu, duration: %lu", cameraPath_.c_str(),
                  static_cast<unsigned long>(end), static_cast<unsigned long>((end - start_) / 1000));
            transferState_ = kTransferDone;
            report(kUploadSucceeded);
            return true;
        }
        if (state.state != kUploadReceiving) {
            KLOGE("invalid transfer state: %d", state.state);
            return false;
        }
        // The camera is stuck on a missing packet: send the one after its last in-order packet again.
        if (previous && *previous == state.done && state.done < packetCount_) {
            KLOGI("need resend seq %d", static_cast<int>(state.done + 1));
            // A failed resend counts as an error; the next poll goes on as before.
            if (!sendPacket(state.done + 1) && !countError(errors)) return false;
        }
        previous = state.done;
    }
}

} // namespace

bool xuFileUpload(XuPort& xu, uint8_t selector, const std::string& localPath, const std::string& cameraPath,
                  const std::function<void(int)>& report, std::atomic<int>& transferState) {
    return Upload(xu, selector, cameraPath, report, transferState).run(localPath);
}

} // namespace korvel
