/*
 * Downloads one camera file through the video stream. A start or generate request goes over the
 * selector-4 link, and the state record is polled until the camera announces a stream that matches
 * the request. FrameReception is sized from that record, and the capture is started so that its
 * frame callback fills the packet slots on the capture thread. receive then drives restarts from
 * the first gap until every packet is stored, finish waits for the camera's Finished state, and
 * writeFile joins packets 1..total into the local file. Once prepare has run, the reception is
 * released on every return path.
 */
#include "korvel/upgrade/frame_download.h"

#include <cstdio>

#include "korvel/base/clock.h"
#include "korvel/base/wide_text.h"
#include "korvel/link/xu_operations.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kFirstStateDelay{500};
constexpr milliseconds kGeneratePoll{500};
// 60 reads taken 500 ms apart give the camera about 30 s to generate the file.
constexpr int kGenerateReads = 60;
constexpr milliseconds kReceivePass{50};
// After this long every pass asks for the first missing packet; after the second limit the download fails.
constexpr seconds kRestartAll{18};
constexpr seconds kReceiveLimit{30};
// Together with kFinishReads this bounds the finish wait to roughly 1000 × 30 ms = 30 s, plus the
// time the reads take.
constexpr milliseconds kFinishPoll{30};
// A sender that never leaves "streaming" after the finish request would hold the worker for ever.
constexpr int kFinishReads = 1000;

} // namespace

// Both lambdas hold conn by reference, so the returned link is usable only while that connection
// object lives.
DownloadLink downloadLinkFor(DeviceConnection& conn) {
    DownloadLink link;
    link.request = [&conn](const platform::XuBlock& block) { return fileDownloadReq(conn, block.data()); };
    link.readState = [&conn](platform::XuBlock& block) { return fileDownloadStateGet(conn, block.data()); };
    return link;
}

// The capture thread calls this callback for every frame; only the frame bytes are passed on to
// reception_, and the other arguments are ignored.
FrameDownload::FrameDownload(std::shared_ptr<platform::Platform> backend) : capture_(std::move(backend)) {
    config_.frameCallback = [this](const VideoConfig&, const uint8_t* data, size_t size, int64_t, int64_t,
                                   int64_t) { reception_.handleFrame(data, size); };
}

FrameDownload::~FrameDownload() {
    stopCapture(); // the frame thread must not outlive the reception state
}

void FrameDownload::setVideoDevice(std::wstring name, std::wstring path) {
    config_.deviceName = std::move(name);
    config_.devicePath = std::move(path);
}

void FrameDownload::setLink(DownloadLink link) {
    link_ = std::move(link);
}

void FrameDownload::setProgressStep(std::function<void()> step) {
    progressStep_ = std::move(step);
}

void FrameDownload::stepProgress() const {
    if (progressStep_) progressStep_();
}

void FrameDownload::stopCapture() {
    capture_.stop();
    capture_.deactivate();
}

// Any running capture is stopped first, so the fixed 1280x720 MJPG configuration is applied to a
// stopped device.
bool FrameDownload::streamActivate() {
    stopCapture();
    config_.width = 1280;
    config_.height = 720;
    config_.frameInterval = 333333;
    config_.format = kVideoFormatMjpg;
    if (!capture_.setVideoConfig(config_)) {
        KLOGE("%s path: %s SetVideoConfig failed", wideToUtf8(config_.deviceName).c_str(),
              wideToUtf8(config_.devicePath).c_str());
        KLOGE("video configuration failed");
        return false;
    }
    if (!capture_.activate()) {
        KLOGE("dshowActivate failed");
        return false;
    }
    if (!capture_.start()) {
        // A start failure also deactivates the capture that was just activated.
        stopCapture();
        KLOGE("start video failed");
        return false;
    }
    return true;
}

// Fails when no readState transfer is set or the transfer fails; state is left untouched in either
// case.
bool FrameDownload::readState(DownloadState& state) {
    platform::XuBlock block{};
    if (!link_.readState || !link_.readState(block)) return false;
    state = decodeDownloadState(block);
    return true;
}

// With length 0, any announced file length is accepted. The offset must be 0 and packLen must be
// kDownloadPackLen, matching what downloadFile always requests. The path is compared through
// downloadPathMatches because the state record holds only 43 path bytes.
bool FrameDownload::checkAnnounced(const DownloadState& st, const std::string& cameraPath,
                                   uint32_t length) const {
    if (st.state != kDownloadStreaming && st.state != kDownloadGenerating) {
        KLOGE("invalid state: %d", st.state);
        return false;
    }
    if (length != 0 && st.fileLen != length) {
        KLOGE("invalid state file_len = %d, expect = %d", static_cast<int>(st.fileLen),
              static_cast<int>(length));
        return false;
    }
    if (st.offset != 0) {
        KLOGE("invalid state offset = %d, expect = %d", static_cast<int>(st.offset), 0);
        return false;
    }
    if (st.packLen != kDownloadPackLen) {
        KLOGE("invalid state pack_len = %d, expect = %d", static_cast<int>(st.packLen),
              static_cast<int>(kDownloadPackLen));
        return false;
    }
    if (!downloadPathMatches(st.path, cameraPath)) {
        KLOGE("invalid state file_name: %s", st.path.c_str());
        return false;
    }
    return true;
}

// Returns at once when st is already streaming. Otherwise st is reread until it leaves generating,
// and on success it holds the first streaming record.
bool FrameDownload::waitWhileGenerating(DownloadState& st) {
    for (int reads = 0; st.state == kDownloadGenerating; ++reads) {
        if (reads == kGenerateReads) {
            KLOGE("wait fw generate timeout");
            return false;
        }
        Clock::sleepFor(kGeneratePoll);
        if (!readState(st)) {
            KLOGE("fileDownloadStateGet failed");
            return false;
        }
        if (st.state != kDownloadStreaming && st.state != kDownloadGenerating) {
            KLOGE("invalid file download state = %d", st.state);
            return false;
        }
    }
    return true;
}

bool FrameDownload::downloadFile(const std::string& cameraPath, const std::string& localPath, uint32_t length,
                                 bool generate) {
    // No frames may arrive while prepare resizes the slots, so the capture is stopped before
    // anything else.
    stopCapture();
    // encodeDownloadRequest would cut a longer path, and the request would then name a different
    // file.
    if (cameraPath.size() > kDownloadRequestPathMax) {
        KLOGE("camera path too long for a download request: %s", cameraPath.c_str());
        return false;
    }
    DownloadRequest start;
    start.req = generate ? kDownloadReqGenerate : kDownloadReqStart;
    start.offsetOrRestartSeq = 0;
    start.len = length;
    start.packLen = kDownloadPackLen;
    start.path = cameraPath;
    if (!link_.request || !link_.request(encodeDownloadRequest(start))) {
        KLOGE("fileDownloadReq failed for start request");
        return false;
    }
    KLOGI("start download: %s, offset = %d, len = %d, pack_len = %d", cameraPath.c_str(), 0,
          static_cast<int>(length), static_cast<int>(kDownloadPackLen));

    Clock::sleepFor(kFirstStateDelay);
    DownloadState st;
    if (!readState(st)) {
        KLOGE("fileDownloadStateGet failed");
        return false;
    }
    // The first check rejects a wrong file or range before any time is spent waiting for
    // generation.
    if (!checkAnnounced(st, cameraPath, length) || !waitWhileGenerating(st)) return false;
    // The record the packets are counted from is the one that announced the stream, so it is checked too.
    if (!checkAnnounced(st, cameraPath, length)) return false;

    stepProgress();
    // Sets total to fileLen / packLen rounded up; for example, fileLen 600000 with packLen 262144
    // gives 3 packets, the last one carrying 75712 bytes.
    if (!reception_.prepare(st)) return false;
    KLOGI("start successfully, state = %d, offset = %d, len = %d, pack_len = %d", st.state,
          static_cast<int>(st.offset), static_cast<int>(st.fileLen), static_cast<int>(st.packLen));

    if (!streamActivate()) {
        KLOGE("streamActivate failed");
        reception_.release();
        return false;
    }
    // The capture is stopped right after receiving, so the handler no longer touches the slots
    // that finish and writeFile read.
    const bool received = receive();
    stopCapture();
    if (!received) {
        reception_.release();
        return false;
    }
    stepProgress();
    if (!finish()) {
        reception_.release();
        return false;
    }
    return writeFile(localPath);
}

// Each 50 ms pass advances doneSeq over the contiguous stored packets below rcvdMax. When total is
// 0, as for fileLen 0, the loop never runs and the result is true.
bool FrameDownload::receive() {
    const auto started = Clock::now();
    const uint32_t total = reception_.total();
    uint32_t lastChecked = 0;
    while (reception_.advanceDoneSeq() != total) {
        Clock::sleepFor(kReceivePass);
        const uint32_t done = reception_.advanceDoneSeq();
        if (done == total) break;
        // rcvdMax reaches total once the last packet is stored, or once 18 s have passed. From
        // then on, every pass asks for a resend from the first gap; for example, with packets 1
        // and 3 of 3 stored, done is 1 and the restart asks for seq 2.
        if (reception_.rcvdMax() == total) {
            KLOGD("require restart %d", static_cast<int>(done + 1));
            DownloadRequest restart;
            restart.req = kDownloadReqRestart;
            restart.offsetOrRestartSeq = done + 1;
            if (!link_.request(encodeDownloadRequest(restart))) {
                KLOGE("fileDownloadReq failed");
                return false;
            }
        }
        // lastChecked starts at 0, so the state record is read only on passes where doneSeq has
        // moved, and it must still be streaming.
        if (done != lastChecked) {
            lastChecked = done;
            DownloadState st;
            if (!readState(st)) {
                KLOGE("fileDownloadStateGet failed");
                return false;
            }
            if (st.state != kDownloadStreaming) {
                KLOGE("Invalid file download state %d", st.state);
                return false;
            }
        }
        const auto elapsed = Clock::now() - started;
        if (elapsed > kReceiveLimit) {
            KLOGE("unexpected timeout");
            return false;
        }
        // Even if the last packet never arrived, the next pass sees rcvdMax == total and sends
        // restarts.
        if (elapsed > kRestartAll) reception_.raiseRcvdMaxToTotal();
    }
    return true;
}

bool FrameDownload::finish() {
    DownloadRequest finish;
    finish.req = kDownloadReqFinish;
    if (!link_.request(encodeDownloadRequest(finish))) {
        KLOGE("fileDownloadReq failed");
        return false;
    }
    DownloadState st;
    for (int reads = 0;; ++reads) {
        if (!readState(st)) {
            KLOGE("req file download state failed");
            return false;
        }
        // The state is read up to 1001 times. The loop ends on the first state other than
        // streaming, or on the final read; only Finished counts as success.
        if (st.state != kDownloadStreaming || reads == kFinishReads) break;
        Clock::sleepFor(kFinishPoll);
    }
    if (st.state != kDownloadFinished) {
        KLOGE("invalid file download state %d", st.state);
        return false;
    }
    return true;
}

// Packets are written in seq order. An unstored packet makes packetData return null, which fails
// the write.
bool FrameDownload::writeFile(const std::string& localPath) {
    std::FILE* file = std::fopen(localPath.c_str(), "wb");
    if (!file) {
        KLOGE("open file failed: %s", localPath.c_str());
        reception_.release();
        // setState must follow release, because release sets the state to Idle.
        reception_.setState(kDownloadWriteFailed);
        return false;
    }
    bool ok = true;
    for (uint32_t seq = 1; ok && seq <= reception_.total(); ++seq) {
        uint32_t len = 0;
        const uint8_t* data = reception_.packetData(seq, len);
        if (!data || std::fwrite(data, 1, len, file) != len) {
            KLOGE("write file failed: i = %d, len = %d", static_cast<int>(seq), static_cast<int>(len));
            ok = false;
        }
    }
    // A close failure is reported only when all the writes succeeded.
    if (std::fclose(file) != 0 && ok) {
        KLOGE("write file failed: i = %d, len = %d", static_cast<int>(reception_.total()), 0);
        ok = false;
    }
    // The path is copied because release clears the announced record.
    const std::string cameraPath = reception_.announced().path;
    reception_.release();
    if (!ok) {
        reception_.setState(kDownloadWriteFailed);
        return false;
    }
    KLOGI("download successfully: %s", cameraPath.c_str());
    KLOGI("save to %s", localPath.c_str());
    return true;
}

} // namespace korvel
