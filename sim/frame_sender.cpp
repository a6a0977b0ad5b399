/*
 * Simulates the camera sending a file through its video stream. Selector-4 writes reach
 * FrameSender::request, which starts a transfer through begin or schedules a delayed generate.
 * Selector-4 reads return stateRecord. While streaming, nextFrame first yields idle frames, then
 * loads the byte range once and emits numbered packets, wrapping after the last one.
 * FrameSenderHelper guards one sender, one fault player and one fault set with a single mutex. Its
 * worker thread, started by the first streamOn, passes each frame through StreamFaultPlayer::play
 * and queues the result into the camera with the lock released.
 */
#include "sim/frame_sender.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "korvel/base/bytes.h"
#include "korvel/base/clock.h"
#include "korvel/base/crc.h"
#include "sim/camera.h"

namespace camsim {
namespace {

namespace fs = std::filesystem;
using korvel::platform::XuBlock;

// Wire values of selector 4, from the camera's side.
constexpr uint8_t kReqStart = 0;
constexpr uint8_t kReqStop = 1;
constexpr uint8_t kReqFinish = 2;
constexpr uint8_t kReqRestart = 3;
constexpr uint8_t kReqGenerate = 5;

constexpr uint8_t kStateIdle = 0;
constexpr uint8_t kStateStreaming = 1;
constexpr uint8_t kStateFinished = 2;
constexpr uint8_t kStateSourceFailed = 5;
constexpr uint8_t kStateGenerating = 7;

constexpr size_t kRequestPathAt = 13;
constexpr size_t kStatePathAt = 17;
constexpr uint64_t kLargestFrame = 1382400;
constexpr size_t kHeader = 12;
constexpr int kIdleFramesPerSession = 5;

constexpr uint8_t kSelectorDownload = 4;
constexpr uint8_t kSelectorIdentity = 6;
constexpr char kUpdaterIdentity[] = "010203.QN_upgrade";
// The sender fills a frame about every 10 ms, and no more while the host has this many waiting (its buffers).
constexpr std::chrono::milliseconds kFramePace{10};
constexpr size_t kFramesInFlight = 4;

} // namespace

// Lexical normalization folds inner ".." steps, so only a path that climbs above the root keeps
// one. For example, "/log/a/../b" maps to root/log/b, while "/a/../../x" becomes "../x" and is
// refused.
fs::path FrameSender::resolve(const std::string& cameraPath) const {
    if (root.empty() || cameraPath.empty() || cameraPath.front() != '/') return {};
    const fs::path relative = fs::path(cameraPath).relative_path().lexically_normal();
    for (const auto& part : relative)
        if (part == "..") return {};
    return root / relative;
}

// Every check comes before any member changes, so a refusal leaves the current transfer intact. A
// len of 0 means the rest of the file, and offset >= size refuses an empty range. The packet count
// rounds up: 10 bytes at packLen 4 give 3 packets, the last one 2 bytes long.
bool FrameSender::begin(const Source& source) {
    if (source.packLen == 0 || source.packLen + kHeader > kLargestFrame) return false;
    const fs::path file = resolve(source.path);
    std::error_code ec;
    if (file.empty() || !fs::exists(file, ec)) return false;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || source.offset >= size) return false;
    const uint64_t rest = size - source.offset;
    const uint64_t range = (source.len == 0 || source.len > rest) ? rest : source.len;
    if (range > bufferLimit || range > UINT32_MAX) return false;
    source_ = source;
    fileLen_ = static_cast<uint32_t>(range);
    count_ = static_cast<uint32_t>((range + source.packLen - 1) / source.packLen);
    next_ = 0;
    restart_ = false;
    startSeq_ = 1;
    range_.clear();
    state_ = std::ifstream(file, std::ios::binary).is_open() ? kStateStreaming : kStateSourceFailed;
    return true;
}

// Offset, len and packLen are little-endian words at bytes 1, 5 and 9, and the path starts at byte
// 13. Start and generate need a NUL inside the block and an idle or finished sender, while stop
// and finish apply in any state.
void FrameSender::request(const XuBlock& b) {
    Source source;
    source.offset = korvel::getLe32(&b[1]);
    source.len = korvel::getLe32(&b[5]);
    source.packLen = korvel::getLe32(&b[9]);
    const char* text = reinterpret_cast<const char*>(&b[kRequestPathAt]);
    const size_t textLen = strnlen(text, b.size() - kRequestPathAt);
    const bool terminated = textLen < b.size() - kRequestPathAt;
    source.path.assign(text, textLen);
    const bool idle = state_ == kStateIdle || state_ == kStateFinished;
    switch (b[0]) {
    case kReqStart:
        if (idle && terminated) begin(source);
        break;
    case kReqGenerate:
        if (idle && terminated) {
            generating_ = source;
            generateLeft_ = generateReads;
            state_ = kStateGenerating;
        }
        break;
    case kReqStop:
        state_ = kStateIdle;
        break;
    case kReqFinish:
        state_ = kStateFinished;
        break;
    case kReqRestart:
        // Restart reuses the offset field as the packet number to resume from, which must lie
        // within 1..count_; the next packet sent is that one.
        if (state_ == kStateStreaming && source.offset >= 1 && source.offset <= count_) {
            startSeq_ = source.offset;
            restart_ = true;
            ++restarts_;
        }
        break;
    default:
        break;
    }
}

// Each generating read uses up one of generateLeft_, and the read after the last one calls begin.
// With generateReads 2, the third read already reports streaming, or source-failed when begin
// refuses.
XuBlock FrameSender::stateRecord() {
    if (state_ == kStateGenerating && generateLeft_ <= 0 && !begin(generating_)) state_ = kStateSourceFailed;
    XuBlock b{};
    b[0] = state_;
    // This record leaves bytes 1..4 at zero and puts the requested len, which may still be 0,
    // where other records put fileLen_.
    if (state_ == kStateGenerating) {
        --generateLeft_;
        // While it builds the file the camera already names what it will send.
        korvel::putLe32(&b[5], generating_.len);
        korvel::putLe32(&b[9], generating_.offset);
        korvel::putLe32(&b[13], generating_.packLen);
        std::copy_n(generating_.path.begin(), std::min(generating_.path.size(), b.size() - kStatePathAt),
                    b.begin() + kStatePathAt);
        return b;
    }
    korvel::putLe32(&b[1], startSeq_);
    korvel::putLe32(&b[5], fileLen_);
    korvel::putLe32(&b[9], source_.offset);
    korvel::putLe32(&b[13], source_.packLen);
    if (state_ == kStateStreaming || state_ == kStateFinished)
        std::copy_n(source_.path.begin(), std::min(source_.path.size(), b.size() - kStatePathAt),
                    b.begin() + kStatePathAt);
    return b;
}

bool FrameSender::loadRange() {
    std::ifstream in(resolve(source_.path), std::ios::binary);
    if (!in) return false;
    range_.assign(fileLen_, 0);
    in.seekg(source_.offset);
    in.read(reinterpret_cast<char*>(range_.data()), static_cast<std::streamsize>(range_.size()));
    return in.gcount() == static_cast<std::streamsize>(range_.size());
}

// The layout is the sequence at byte 0, the CRC-32 at 4, the payload length at 8 and the payload
// from 12. The CRC is computed while its own field is still zero, so it matches a CRC of the frame
// with bytes 4..7 zeroed.
std::vector<uint8_t> FrameSender::packetFrame(uint32_t seq) const {
    const size_t at = static_cast<size_t>(seq - 1) * source_.packLen;
    const size_t len = std::min<size_t>(source_.packLen, range_.size() - at);
    std::vector<uint8_t> frame(kHeader + len);
    korvel::putLe32(&frame[0], seq);
    korvel::putLe32(&frame[8], static_cast<uint32_t>(len));
    std::memcpy(&frame[kHeader], &range_[at], len);
    korvel::putLe32(&frame[4], korvel::crc32(frame.data(), frame.size()));
    return frame;
}

// The && short-circuits, so the counter advances only while streaming. The first
// kIdleFramesPerSession streaming calls after streamOn, and every call in any other state, return
// the single byte 0.
std::vector<uint8_t> FrameSender::nextFrame() {
    if (state_ != kStateStreaming || ++frameCount_ <= kIdleFramesPerSession) return {0};
    if (next_ == 0) {
        if (!loadRange()) {
            state_ = kStateSourceFailed;
            range_.clear();
            return {0};
        }
        next_ = startSeq_;
    }
    // Past the last packet the stream wraps to startSeq_ and repeats, and a pending restart jumps
    // there once. With count_ 3 and startSeq_ 2, the packets run 2, 3, 2, 3.
    if (next_ > count_ || restart_) {
        restart_ = false;
        next_ = startSeq_;
    }
    return packetFrame(next_++);
}

// Idle frames, which are no longer than the header, bypass all faults. For a packet, a scripted
// loss comes first and uses up one of its count, dropping the entry at zero. Then random loss, a
// one-byte inversion anywhere including the header, holding back and duplication are drawn in that
// order.
void StreamFaultPlayer::play(VideoStreamFaults& faults, std::vector<uint8_t> frame,
                             std::deque<std::vector<uint8_t>>& out) {
    if (frame.size() > kHeader) {
        const uint32_t seq = korvel::getLe32(frame.data());
        const auto lost = faults.losePackets.find(seq);
        if (lost != faults.losePackets.end()) {
            if (--lost->second <= 0) faults.losePackets.erase(lost);
            ++lost_;
            return;
        }
        if (chance(faults.loss)) {
            ++lost_;
            return;
        }
        if (chance(faults.corruption))
            frame[std::uniform_int_distribution<size_t>(0, frame.size() - 1)(rng_)] ^= 0xFF;
        if (held_.empty() && chance(faults.reordering)) {
            held_ = std::move(frame);
            return;
        }
        if (chance(faults.duplication)) out.push_back(frame);
    }
    out.push_back(std::move(frame));
    // A held frame goes out after the next frame that gets through, idle frames included; lost
    // frames leave it waiting.
    if (!held_.empty()) {
        out.push_back(std::move(held_));
        held_.clear();
    }
}

FrameSenderHelper::FrameSenderHelper(std::weak_ptr<Camera> camera) : camera_(std::move(camera)) {}

// quit_ is set under the lock so the worker cannot miss it between its predicate check and its
// wait.
FrameSenderHelper::~FrameSenderHelper() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The block is zeroed first, so failed reads return zeros. Each injected failure consumes one
// transfer in either direction, whatever the selector.
int FrameSenderHelper::xuGet(uint8_t selector, XuBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    block.fill(0);
    if (failures_ > 0) {
        --failures_;
        return korvel::platform::kErrFailed;
    }
    switch (selector) {
    case kSelectorDownload:
        block = sender_.stateRecord();
        return korvel::platform::kOk;
    case kSelectorIdentity:
        std::copy_n(kUpdaterIdentity, sizeof kUpdaterIdentity, block.begin());
        return korvel::platform::kOk;
    default:
        return korvel::platform::kErrFailed;
    }
}

int FrameSenderHelper::xuSet(uint8_t selector, const XuBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failures_ > 0) {
        --failures_;
        return korvel::platform::kErrFailed;
    }
    if (selector != kSelectorDownload) return korvel::platform::kErrFailed;
    sender_.request(block);
    return korvel::platform::kOk;
}

void FrameSenderHelper::streamOn() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sender_.streamOn();
        streaming_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void FrameSenderHelper::streamOff() {
    std::unique_lock<std::mutex> lock(mutex_);
    streaming_ = false;
    // A frame on its way into the stream lands before this returns, so that the camera can drop it.
    wake_.wait(lock, [this] { return !queueing_; });
}

void FrameSenderHelper::edit(const std::function<void(FrameSender&, VideoStreamFaults&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(sender_, faults_);
}

void FrameSenderHelper::failTransfers(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_ = n;
}

int FrameSenderHelper::lostFrames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return player_.lost();
}

// Frames are produced only while the camera holds fewer than kFramesInFlight queued frames. If the
// camera is gone, production is skipped, but the loop keeps pacing until quit_.
void FrameSenderHelper::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || streaming_; });
        if (quit_) return;
        std::shared_ptr<Camera> camera = camera_.lock();
        if (camera && camera->queuedVideoFrames() < kFramesInFlight) {
            std::deque<std::vector<uint8_t>> out;
            player_.play(faults_, sender_.nextFrame(), out);
            queueing_ = true;
            // queueing_ marks the unlocked hand-off that streamOff waits out. The camera reference
            // is dropped before relocking, so if it was the last one the camera is destroyed
            // without mutex_ held.
            lock.unlock();
            for (auto& frame : out)
                camera->queueVideoFrame(std::move(frame));
            camera.reset();
            lock.lock();
            queueing_ = false;
            wake_.notify_all();
        }
        camera.reset();
        // Paced from the end of the work, so that the lock is free between frames however long one takes.
        korvel::Clock::waitUntil(wake_, lock, korvel::Clock::now() + kFramePace, [this] { return quit_; });
    }
}

} // namespace camsim
