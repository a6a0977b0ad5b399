#pragma once
// The camera as the sender of files in video frames: the download request and state records of extension-unit
// selector 4, and the frames its video stream carries (1-byte idle frames, then numbered packets with their
// CRC-32). Camera paths resolve beneath a sandbox directory; nothing outside it is ever read.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "korvel/platform/platform.h"
#include "sim/usb_helper.h"

namespace camsim {

class Camera;

// Faults of the video stream that carries a file. Each packet frame is lost, corrupted (one byte inverted),
// sent twice or held back behind the next frame with these probabilities (0..1).
struct VideoStreamFaults {
    double loss = 0;
    double corruption = 0;
    double duplication = 0;
    double reordering = 0;
    // Packet number -> how many of its next sendings are lost.
    std::map<uint32_t, int> losePackets;
};

class FrameSender {
public:
    // The directory that stands for the camera's root; empty: every source is missing.
    std::filesystem::path root;
    // The largest range the sender buffers (the helper's transfer buffer is 16 MiB).
    uint64_t bufferLimit = 0x1000000;
    // State reads answered with "generating" after a generate request.
    int generateReads = 2;

    // A selector-4 write. Requests the sender would refuse leave its state as it was.
    void request(const korvel::platform::XuBlock& block);
    // A selector-4 read.
    korvel::platform::XuBlock stateRecord();
    // The host started the stream: the first five frames of the session are idle.
    void streamOn() { frameCount_ = 0; }
    // The next frame of the stream.
    std::vector<uint8_t> nextFrame();

    uint8_t state() const { return state_; }
    uint32_t startSeq() const { return startSeq_; }
    uint32_t packetCount() const { return count_; }
    // How many restart requests the sender took.
    int restarts() const { return restarts_; }

private:
    struct Source {
        std::string path;
        uint32_t offset = 0;
        uint32_t len = 0;
        uint32_t packLen = 0;
    };
    // Starts a transfer when the helper's rules allow it; false leaves everything unchanged.
    bool begin(const Source& source);
    // The sandbox file for a camera path; empty when the path leaves the sandbox.
    std::filesystem::path resolve(const std::string& cameraPath) const;
    bool loadRange();
    std::vector<uint8_t> packetFrame(uint32_t seq) const;

    uint8_t state_ = 0;
    uint32_t startSeq_ = 0;
    uint32_t fileLen_ = 0;
    Source source_;
    uint32_t count_ = 0;
    uint32_t next_ = 0; // 0: the range is not loaded yet
    bool restart_ = false;
    int frameCount_ = 0;
    int generateLeft_ = 0;
    Source generating_;
    int restarts_ = 0;
    std::vector<uint8_t> range_;
};

// Plays VideoStreamFaults on the frames a sender produces.
class StreamFaultPlayer {
public:
    // Puts what the host receives for `frame` (nothing, it, it twice, or a held-back frame first) into `out`.
    void play(VideoStreamFaults& faults, std::vector<uint8_t> frame, std::deque<std::vector<uint8_t>>& out);
    // Packet frames lost so far.
    int lost() const { return lost_; }

private:
    int lost_ = 0;
    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    std::mt19937 rng_{20};
    std::vector<uint8_t> held_;
};

// The camera's upgrade system as it sends files in video frames: it takes over the camera's USB function
// (attach it with Camera::setUsbHelper), answers selector 4 with a FrameSender and identifies itself on
// selector 6; while the host captures, it fills one frame about every 10 ms (library time) into the camera's
// stream, with the stream faults applied. Other selectors are stalled.
class FrameSenderHelper : public UsbHelper {
public:
    explicit FrameSenderHelper(std::weak_ptr<Camera> camera);
    // Detach the helper from its camera before the last reference to the camera goes.
    ~FrameSenderHelper() override;
    FrameSenderHelper(const FrameSenderHelper&) = delete;
    FrameSenderHelper& operator=(const FrameSenderHelper&) = delete;

    int xuGet(uint8_t selector, korvel::platform::XuBlock& block) override;
    int xuSet(uint8_t selector, const korvel::platform::XuBlock& block) override;
    void streamOn() override;
    void streamOff() override;

    // Changes the sender (its sandbox, buffer limit, generate reads) and the stream faults under the helper's
    // lock; the edit must not call the helper.
    void edit(const std::function<void(FrameSender&, VideoStreamFaults&)>& change);
    // The next n extension-unit transfers fail.
    void failTransfers(int n);
    // Packet frames the stream faults lost so far.
    int lostFrames();

private:
    void run();

    const std::weak_ptr<Camera> camera_;
    std::mutex mutex_;
    std::condition_variable wake_;
    FrameSender sender_;
    StreamFaultPlayer player_;
    VideoStreamFaults faults_;
    int failures_ = 0;
    bool streaming_ = false;
    bool queueing_ = false; // frames handed to the camera outside the lock
    bool quit_ = false;
    std::thread thread_;
};

} // namespace camsim
