/*
 * Puts a local file onto the camera in one of two ways, both reading the whole file into memory
 * first and advancing progress through the caller's step function. The UVC route resets the
 * camera's transfer state, sends a start block, then numbered packets with periodic state checks,
 * and finally polls until the camera reports the file complete, resending the packet after the
 * last one it confirmed. The shell route installs a small script, sends the file as hex text
 * chunks that each land in a numbered file under /log, then sends a script that turns them back
 * into bytes at the camera path and runs it in the background.
 */
#include "korvel/upgrade/file_upload.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/file_bytes.h"

namespace korvel {
namespace {

// Counted over the whole send phase, not per packet.
constexpr int kMaxSendErrors = 20;
constexpr int kMaxFinalErrors = 10;
// The camera's state is read before every 1000th packet.
constexpr uint32_t kStateCheckEvery = 1000;
constexpr uint32_t kLogEvery = 10000;
constexpr long long kStartSettleMs = 10;
constexpr long long kStateCheckSleepMs = 20;
constexpr long long kFinalPollMs = 10;
constexpr long long kResendAfterMs = 10;

// Invokes the helper script /log/r that the shell route installs first.
constexpr char kEchoPrefix[] = "/log/r ";
constexpr long long kChunkSleepMs = 20;
constexpr size_t kChunkBatch = 100;
constexpr long long kBatchSleepMs = 500;
// Waited twice after the last chunk, before the join script is sent.
constexpr long long kJoinWaitMs = 2500;

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool readUploadFile(const std::string& path, std::vector<uint8_t>& data) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        KLOGE("file does not exist: %s", path.c_str());
        return false;
    }
    if (!readFileBytes(path, data)) {
        KLOGE("open file failed: %s", path.c_str());
        return false;
    }
    return true;
}

// Holds references only: the link and the data must outlive the sender.
class PacketSender {
public:
    PacketSender(UgLink& link, const std::vector<uint8_t>& data) : link_(link), data_(data) {}

    uint32_t count() const {
        // Rounded up, so a file of 2.5 packets' worth of bytes needs 3 packets.
        return static_cast<uint32_t>((data_.size() + kUploadPacketData - 1) / kUploadPacketData);
    }
    bool send(uint32_t seq) {
        // Sequence numbers are 1-based, in 1..count(); the last packet carries only the remaining
        // bytes.
        const size_t offset = static_cast<size_t>(seq - 1) * kUploadPacketData;
        const size_t len = std::min(kUploadPacketData, data_.size() - offset);
        UgBlock block{};
        encodeTransPacket(block, seq, data_.data() + offset, len);
        return transFileTrans(link_, block);
    }

private:
    UgLink& link_;
    const std::vector<uint8_t>& data_;
};

} // namespace

bool fileUploadByUvc(UgLink& link, const std::string& localPath, const std::string& cameraPath,
                     bool decompress, int progressShare, const ProgressStep& step) {
    const auto started = Clock::now();
    KLOGI("start tick: %lu", static_cast<unsigned long>(std::clock()));
    std::vector<uint8_t> data;
    if (!readUploadFile(localPath, data)) return false;
    // Lengths and sequence numbers travel as 32-bit values.
    if (data.size() > UINT32_MAX) {
        KLOGE("file too large: %s", localPath.c_str());
        return false;
    }

    if (!ugUpCmd(link, UG_UVC_UP_CMD_RESET_TRANS_STATE)) {
        KLOGE("UG_UVC_UP_CMD_RESET_TRANS_STATE failed");
        return false;
    }
    UgBlock start{};
    // The decompress flag only chooses the kind of start block; the data is sent as read.
    if (!encodeTransStart(start, decompress ? kTransStartDecompress : kTransStart,
                          static_cast<uint32_t>(data.size()), cameraPath) ||
        !transFileStart(link, start)) {
        KLOGE("transFileStart failed: %s", cameraPath.c_str());
        return false;
    }
    PacketSender sender(link, data);
    const uint32_t packets = sender.count();
    KLOGI("send file len = %d, pack_cnt = %d", static_cast<int>(data.size()), static_cast<int>(packets));
    Clock::sleepMs(kStartSettleMs);

    // With 1000 packets and a share of 30, every 33rd packet steps; a share larger than the packet
    // count gives a step on every packet.
    const uint32_t stepEvery = progressShare > 0 && step ? std::max<uint32_t>(1, packets / progressShare) : 0;
    int stepsTaken = 0;
    int errors = 0;
    int lastState = -1;
    uint32_t checkedDone = 0;
    for (uint32_t seq = 1; seq <= packets; ++seq) {
        // State checks stop once the camera has reported the file complete.
        if (seq % kStateCheckEvery == 0 && lastState != kTransComplete) {
            TransState st;
            if (!transFileTransStateGet(link, st)) {
                if (++errors > kMaxSendErrors) {
                    KLOGE("too many data transmission errors");
                    return false;
                }
            } else {
                // An idle or unknown state in the middle of sending ends the upload.
                if (st.state == kTransIdle || st.state > kTransComplete) {
                    KLOGE("invalid transfer state: %d", st.state);
                    return false;
                }
                // The camera must have registered the same length that the start block declared.
                if (st.fileLen != data.size()) {
                    KLOGE("invalid file_len %d", static_cast<int>(st.fileLen));
                    return false;
                }
                // A stalled done sequence is only noted here; the final poll deals with it.
                if (st.doneSeq == checkedDone)
                    KLOGW("done_seq not increase %d", static_cast<int>(st.doneSeq));
                checkedDone = st.doneSeq;
                lastState = st.state;
            }
            Clock::sleepMs(kStateCheckSleepMs);
        }
        // A packet that fails goes again before the next one.
        while (!sender.send(seq)) {
            KLOGW("transFileTrans failed");
            if (++errors > kMaxSendErrors) {
                KLOGE("too many data transmission errors");
                return false;
            }
        }
        if (seq % kLogEvery == 0)
            KLOGI("send len %d, %d", static_cast<int>(std::min<size_t>(data.size(), seq * kUploadPacketData)),
                  static_cast<int>(seq));
        // At most `progressShare` steps, whatever the rounding of the packet count.
        if (stepEvery > 0 && seq % stepEvery == 0 && stepsTaken < progressShare) {
            ++stepsTaken;
            step();
        }
    }
    KLOGI("send finished");

    // The final poll: waits for the camera to report the file complete, sending again the packet after its
    // done sequence whenever that stops moving between polls. Bounded in time so a camera that keeps
    // reporting "receiving" cannot hold the task forever.
    const long long limitMs = kUploadFinalPollBaseMs + kUploadFinalPollPerPacketMs * packets;
    const auto pollStart = Clock::now();
    auto lastPoll = Clock::now();
    uint32_t previousDone = checkedDone;
    int finalErrors = 0;
    // The camera gets one more look once the limit has passed: a poll that came late (a slow answer, a busy
    // host) must not fail a file that is complete by then.
    auto timedOut = [&] {
        KLOGE("transfer check timed out: %s", cameraPath.c_str());
        return false;
    };
    for (;;) {
        Clock::sleepMs(kFinalPollMs);
        // Decided before the poll, so an answer that arrives after the limit is still examined and
        // a completed file is still accepted.
        const bool late = msSince(pollStart) > limitMs;
        TransState st;
        if (!transFileTransStateGet(link, st)) {
            if (++finalErrors > kMaxFinalErrors) {
                KLOGE("too many data transmission errors");
                return false;
            }
            // A failed poll after the limit times out instead of retrying.
            if (late) return timedOut();
            continue;
        }
        if (st.state == kTransComplete) {
            KLOGI("transfer check finished");
            KLOGI("upload %s, end tick: %lu, duration: %ld", cameraPath.c_str(),
                  static_cast<unsigned long>(std::clock()), static_cast<long>(msSince(started)));
            return true;
        }
        // After sending, only receiving or complete are acceptable.
        if (st.state != kTransReceiving) {
            KLOGE("invalid transfer state: %d", st.state);
            return false;
        }
        if (late) return timedOut();
        if (st.doneSeq != checkedDone)
            KLOGD("%d, %d", static_cast<int>(st.doneSeq), static_cast<int>(checkedDone));
        // Sends again only when the confirmed sequence has not moved since the previous poll and
        // packets remain; doneSeq + 1 is the first one the camera lacks.
        if (st.doneSeq == previousDone && st.doneSeq < packets && msSince(lastPoll) >= kResendAfterMs) {
            KLOGI("need resend seq %d", static_cast<int>(st.doneSeq + 1));
            if (!sender.send(st.doneSeq + 1)) {
                KLOGW("transFileTrans failed");
                if (++finalErrors > kMaxFinalErrors) {
                    KLOGE("too many data transmission errors");
                    return false;
                }
            }
        }
        // Stored for the next poll's stall test.
        previousDone = st.doneSeq;
        lastPoll = Clock::now();
    }
}

// A chunk message is the prefix, two hex digits per byte, a space and the decimal chunk number,
// and must fit kShellTextMax: chunk 12 leaves (kShellTextMax - 7 - 3) / 2 bytes.
size_t echoChunkCapacity(size_t chunkNumber) {
    const size_t a = sizeof(kEchoPrefix) - 1;
    const size_t b = 1 + std::to_string(chunkNumber).size();
    return (kShellTextMax - a - b) / 2;
}

// Bytes 0x1f, 0xa0 as chunk 3 give "/log/r 1fa0 3", which writes "1fa0" to /log/3.
std::string echoChunkText(const uint8_t* data, size_t len, size_t chunkNumber) {
    std::string text = kEchoPrefix;
    char hex[3];
    for (size_t i = 0; i < len; ++i) {
        std::snprintf(hex, sizeof(hex), "%02x", data[i]);
        text += hex;
    }
    text += ' ';
    text += std::to_string(chunkNumber);
    return text;
}

namespace {

bool sendLogged(UgLink& link, const std::string& text) {
    KLOGI("%s", text.c_str());
    if (!sendShellMessage(link, text)) {
        KLOGE("sendMsgAsyncDirectly failed");
        return false;
    }
    return true;
}

// Text longer than the 128-byte buffer is cut off by snprintf.
std::string formatText(const char* format, const std::string& arg) {
    char buf[128];
    std::snprintf(buf, sizeof(buf), format, arg.c_str());
    return buf;
}

// The count is passed as an int to match the %d in the format.
std::string formatCount(const char* format, size_t n) {
    char buf[128];
    std::snprintf(buf, sizeof(buf), format, static_cast<int>(n));
    return buf;
}

} // namespace

bool fileUploadSyscallV0(UgLink& link, const std::string& localPath, const std::string& cameraPath,
                         const ProgressStep& step) {
    std::vector<uint8_t> data;
    if (!readUploadFile(localPath, data)) return false;
    KLOGI("send file len = %d", static_cast<int>(data.size()));

    // Creates /log/r, a script that writes its first argument to /log/ followed by its second, so
    // each chunk lands in its own numbered file.
    if (!sendLogged(link, "echo \"echo -n \\$1 > /log/\\$2\" > /log/r")) return false;
    Clock::sleepMs(100);
    if (!sendLogged(link, "chmod +x /log/r")) return false;

    KLOGI("Start to upload file: %s", localPath.c_str());
    const auto started = Clock::now();
    size_t offset = 0;
    size_t chunks = 0;
    while (offset < data.size()) {
        // Chunk numbers start at 1, matching the seq loop of the join script.
        const size_t k = chunks + 1;
        // The capacity depends on how many digits the chunk number has, so it is worked out for
        // each chunk.
        const size_t n = std::min(echoChunkCapacity(k), data.size() - offset);
        const std::string text = echoChunkText(data.data() + offset, n, k);
        Clock::sleepMs(kChunkSleepMs);
        if (!sendShellMessage(link, text)) {
            KLOGE("sendMsgAsyncDirectly failed");
            return false;
        }
        offset += n;
        chunks = k;
        // Every 100 chunks brings one progress step and a longer pause.
        if (chunks % kChunkBatch == 0) {
            if (step) step();
            KLOGI("send len = %d", static_cast<int>(offset));
            Clock::sleepMs(kBatchSleepMs);
        }
    }
    KLOGI("send finished");
    KLOGI("send len = %u", static_cast<unsigned>(offset));
    KLOGI("upload end, time spent: %lld ms", msSince(started));
    for (int i = 0; i < 2; ++i) {
        Clock::sleepMs(kJoinWaitMs);
        if (step) step();
    }

    KLOGI("start to trans join shell and join all seq string");
    // Assembles /log/n from four pieces: for each chunk file in turn, it reads two hex digits at a
    // time and appends the matching byte to the camera path; the script then runs in the
    // background.
    const std::string join[] = {
        formatCount("echo -n \"for i in \\$(seq %d); do \" > /log/m1", chunks),
        "echo -n \"cat \\$i | while read -n 2 \" > /log/m2",
        "echo -n \"j; do echo -en \\\"\\\\x\\$j\\\"\" > /log/m3",
        formatText("echo -n \" >> %s; done; done\" > /log/m4", cameraPath),
        "cd /log&&mv m1 m&&cat m2>>m&&cat m3>>m",
        "cd /log&&mv m n&&cat m4>>n&&rm m*&&/bin/sh n&",
    };
    // Stops at the first message that fails to send.
    for (const std::string& text : join) {
        if (!sendLogged(link, text)) {
            KLOGE("trans join shell and join all seq string failed");
            return false;
        }
    }
    // True means every command was sent; whether the join script has finished is not checked.
    return true;
}

} // namespace korvel
