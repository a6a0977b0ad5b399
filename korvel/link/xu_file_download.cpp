// Download of a camera resource file over the extension unit (selector 4).
#include <string_view>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/base/crc.h"
#include "korvel/link/local_files.h"
#include "korvel/link/usb_link.h"
#include "korvel/link/xu_file_blocks.h"
#include "korvel/link/xu_file_transfer.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

// The limit counts every failed read in one receive loop; a good read does not reset it, so the
// seventh failure ends the download.
constexpr int kMaxReadErrors = 7;
// After every 1000th accepted packet the loop pauses 20 ms.
constexpr uint32_t kPacketsPerPause = 1000;
constexpr int kPauseMs = 20;
constexpr int kThumbnailWaitMs = 50;
// A reported name this short cannot name a file.
constexpr size_t kShortestName = 5;

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// One Download per call; it keeps references to the caller's strings and port, so it must not
// outlive xuFileDownload.
class Download {
public:
    Download(XuPort& xu, const std::string& localPath, const std::string& cameraPath)
        : xu_(xu), localPath_(localPath), cameraPath_(cameraPath) {}

    int run(bool thumbnail, std::atomic<int>& transferState);

private:
    bool write(const XuFileBlock& block) { return xu_.set(kXuDownload, block.data()) == 0; }
    bool read(XuFileBlock& block) { return xu_.get(kXuDownload, block.data()) == 0; }
    bool finish() { return write(finishBlock()); }
    // Every failure leaves the camera's transfer state with the finish block.
    int fail(int result) {
        finish();
        return result;
    }
    int receive(const DownloadInfo& info, long long start, std::atomic<int>& transferState);
    int complete(const DownloadInfo& info, const std::vector<uint8_t>& bytes, long long start,
                 std::atomic<int>& transferState);

    XuPort& xu_;
    const std::string& localPath_;
    const std::string& cameraPath_;
};

// Clears any earlier camera transfer, sends the request, reads the information block, checks it,
// and only then enters receive.
int Download::run(bool thumbnail, std::atomic<int>& transferState) {
    const long long start = transferTickMs();
    KLOGI("start tick: %lu %s %d", static_cast<unsigned long>(start), cameraPath_.c_str(), thumbnail ? 1 : 0);
    transferState = kTransferRunning;
    // Read before any exchange; with no local file the value is empty and never matches the
    // camera's CRC.
    const std::optional<uint32_t> localCrc = fileCrc32(localPath_);

    // Checked before anything goes to the camera.
    if (cameraPath_.size() > kDownloadPathMax) {
        KLOGE("camera path is too long: %s", cameraPath_.c_str());
        return kDownloadFailed;
    }
    const DownloadShape shape = thumbnail ? kThumbnailShape : kFullFileShape;
    // The leading finish block takes the camera out of any transfer it is still in before the new
    // request.
    if (!finish() || !write(downloadRequestBlock(shape.width, shape.height, shape.quality, cameraPath_))) {
        KLOGE("QUEN_UVC_XU_CTRL_FILE_DOWNLOAD failed %s", cameraPath_.c_str());
        return fail(kDownloadFailed);
    }
    // The camera makes the thumbnail before it can describe it.
    if (thumbnail) Clock::sleepMs(kThumbnailWaitMs);

    XuFileBlock block{};
    if (!read(block)) {
        KLOGE("QUEN_UVC_XU_CTRL_FILE_DOWNLOAD failed");
        return fail(kDownloadFailed);
    }
    const DownloadInfo info = parseDownloadInfo(block);
    // Type 1 is both the host's finish block and the camera's information answer.
    if (info.type != kXuFileFinish) {
        KLOGE("Get image info failed %d", info.type);
        return fail(kDownloadFailed);
    }
    if (info.state != kDownloadFilePresent) {
        KLOGI("Image state error or image does not exist %d", info.state);
        return fail(kDownloadNoFile);
    }
    // Unchanged is judged by CRC-32 alone; the state is set to done, the finish block sent, and 1
    // returned.
    if (localCrc && *localCrc == info.crc32) {
        KLOGD("Image on device is same with local %s", localPath_.c_str());
        transferState = kTransferDone;
        finish();
        return kDownloadUnchanged;
    }
    // The local file stays until the new one is complete and checked.
    if (info.name.size() < kShortestName) {
        KLOGE("File name is unusable: %s", info.name.c_str());
        return fail(kDownloadBadName);
    }
    const uint32_t limit = endsWith(cameraPath_, ".jpg") ? kDownloadJpgLimit : kDownloadLimit;
    // The size must be strictly below the limit: a ".jpg" of exactly 0x80000 bytes is refused.
    if (info.size >= limit) {
        KLOGE("File size is too large: %d", static_cast<int>(info.size));
        return fail(kDownloadFailed);
    }
    KLOGD("Start to download file: %d %d %d 0x%x %s", static_cast<int>(info.packets),
          static_cast<int>(info.size), info.chunk, info.crc32, info.name.c_str());
    return receive(info, start, transferState);
}

// Each pass checks, in this order, the time limit, completion, the stop request, and only then
// reads; because completion comes before the read, a file of size 0 completes without reading any
// data block.
int Download::receive(const DownloadInfo& info, long long start, std::atomic<int>& transferState) {
    std::vector<uint8_t> bytes;
    bytes.reserve(info.size);
    // Camera packet numbers start at 1.
    uint32_t expected = 1;
    int errors = 0;
    XuFileBlock block{};
    for (;;) {
        if (transferTickMs() - start > kDownloadTimeLimitMs) {
            KLOGE("timeout for download file %s", cameraPath_.c_str());
            return fail(kDownloadFailed);
        }
        // The length check below keeps bytes from ever passing info.size, so this is reached
        // exactly at the announced size.
        if (bytes.size() >= info.size) return complete(info, bytes, start, transferState);
        if (xu_.stopping()) {
            KLOGW("transfer stopped: %s", cameraPath_.c_str());
            return fail(kDownloadFailed);
        }

        if (!read(block)) {
            KLOGE("QUEN_UVC_XU_CTRL_FILE_DOWNLOAD failed");
            if (++errors >= kMaxReadErrors) {
                KLOGE("Too many data transmission errors");
                return fail(kDownloadFailed);
            }
            continue;
        }
        const DownloadData data = parseDownloadData(block);
        if (data.type != kXuFileData) {
            KLOGE("Data type error: %d", data.type);
            return fail(kDownloadFailed);
        }
        // A length beyond the block or beyond the announced size cannot be taken as it stands.
        if (data.length > kXuFileChunk || data.length > info.size - bytes.size()) {
            KLOGE("Data length error: %d", data.length);
            return fail(kDownloadFailed);
        }
        // The CRC covers only the length the block claims, which the check above has already
        // limited to 51.
        const uint16_t crc = downloadDataCrc(block, data.length);
        if (crc != data.crc) {
            KLOGE("crc error: 0x%x 0x%x", crc, data.crc);
            return fail(kDownloadFailed);
        }
        // An out-of-order block is dropped and the expected packet asked for again; e.g. expecting
        // 5 and receiving 6 sends back the block with type 3 and packet 5.
        if (data.packet != expected) {
            KLOGI("Seq error, require to resend seq %d %d", static_cast<int>(expected),
                  static_cast<int>(data.packet));
            if (!write(resendBlock(block, expected))) {
                KLOGE("QUEN_UVC_XU_CTRL_FILE_DOWNLOAD failed %s", cameraPath_.c_str());
                return fail(kDownloadFailed);
            }
            continue;
        }
        bytes.insert(bytes.end(), data.data, data.data + data.length);
        // Tested before the increment, so pauses follow packets 1000, 2000 and so on.
        if (expected % kPacketsPerPause == 0) {
            KLOGI("send len %d %d", static_cast<int>(bytes.size()), static_cast<int>(info.size));
            Clock::sleepMs(kPauseMs);
        }
        ++expected;
    }
}

int Download::complete(const DownloadInfo& info, const std::vector<uint8_t>& bytes, long long start,
                       std::atomic<int>& transferState) {
    KLOGI("receive finished");
    // The finish block goes out before the checks; its failure is only logged because the data is
    // already in hand.
    if (!finish()) KLOGE("QUEN_UVC_XU_CTRL_FILE_DOWNLOAD failed %s", cameraPath_.c_str());
    // Every block passed its own check; the whole file must match the camera's checksum as well before it
    // may replace the local copy.
    const uint32_t crc = crc32(bytes.data(), bytes.size());
    if (crc != info.crc32) {
        KLOGE("file crc error: 0x%x 0x%x", crc, info.crc32);
        return kDownloadFailed;
    }
    // The local file is touched only here, after the whole-file CRC has matched.
    if (!replaceFile(localPath_, bytes)) {
        KLOGE("write file failed: %s", localPath_.c_str());
        return kDownloadFailed;
    }
    const long long end = transferTickMs();
    // Duration is in seconds: milliseconds divided by 1000.
    KLOGI("download %s, end tick: %ld, duration: %ld", localPath_.c_str(), static_cast<long>(end),
          static_cast<long>((end - start) / 1000));
    transferState = kTransferDone;
    return kDownloadDone;
}

} // namespace

long long transferTickMs() {
    // Milliseconds since the clock's epoch; the transfers use only differences between two
    // readings.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

int xuFileDownload(XuPort& xu, const std::string& localPath, const std::string& cameraPath, bool thumbnail,
                   std::atomic<int>& transferState) {
    return Download(xu, localPath, cameraPath).run(thumbnail, transferState);
}

} // namespace korvel
