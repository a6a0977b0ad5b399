// Downloads from ferry: frames read through the simulated capture, against the frame layout worked by hand.
#include <condition_variable>
#include <mutex>

#include "bridge_fixture.h"

using namespace ferry_test;

namespace {

using Frame = std::vector<uint8_t>;

// Collects the frames the host's capture delivers.
class Capture {
public:
    Capture(camsim::SimPlatform& platform, const std::wstring& path) : capture_(platform.createCapture()) {
        korvel::platform::CaptureConfig config;
        config.devicePath = path;
        config.onFrame = [this](const uint8_t* data, size_t size) {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.emplace_back(data, data + size);
            changed_.notify_all();
        };
        EXPECT_TRUE(capture_->configure(config));
        EXPECT_TRUE(capture_->activate());
        EXPECT_TRUE(capture_->start());
    }
    ~Capture() { capture_->deactivate(); }

    void stop() { capture_->stop(); }

    // Waits (real time: ferry paces its frames in real time) until at least n frames arrived.
    std::vector<Frame> waitFrames(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return frames_.size() >= n; });
        return frames_;
    }

private:
    std::unique_ptr<korvel::platform::VideoCapture> capture_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
};

const Frame kIdle = {0};
// "BCDEFGHIJK" in packets of 4; CRC-32 over each frame with its field zero, worked with an outside tool.
const Frame kP1 = {1, 0, 0, 0, 0x0f, 0x48, 0xfb, 0x17, 4, 0, 0, 0, 'B', 'C', 'D', 'E'};
const Frame kP2 = {2, 0, 0, 0, 0x51, 0xc0, 0x5b, 0x13, 4, 0, 0, 0, 'F', 'G', 'H', 'I'};
const Frame kP3 = {3, 0, 0, 0, 0x80, 0xc2, 0x8a, 0x0b, 2, 0, 0, 0, 'J', 'K'};

TEST_F(FerryBridgeTest, WithNoTransferEveryFrameIsOneByte) {
    Capture capture(*platform, path);
    const auto frames = capture.waitFrames(12);
    ASSERT_GE(frames.size(), 12u);
    for (const Frame& f : frames)
        EXPECT_EQ(f, kIdle);
}

TEST_F(FerryBridgeTest, FramesCarryTheRangeAndStartOverAfterTheLastPacket) {
    writeCameraFile("/log/src", "ABCDEFGHIJKL");
    ASSERT_EQ(device->xuSet(4, downloadRequest(0, 1, 10, 4, "/log/src")), 0);
    const XuBlock state = get(4);
    const std::vector<uint8_t> expected = {1, 1, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), state.begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state[17])), "/log/src");

    Capture capture(*platform, path);
    const auto frames = capture.waitFrames(12);
    ASSERT_GE(frames.size(), 12u);
    const std::vector<Frame> cycle = {kP1, kP2, kP3};
    for (size_t i = 0; i < 12; ++i) {
        // Five idle frames open the stream session, then the packets in turn, from startSeq again after the
        // last.
        const Frame& want = i < 5 ? kIdle : cycle[(i - 5) % 3];
        EXPECT_EQ(frames[i], want) << "frame " << i;
    }
}

TEST_F(FerryBridgeTest, RestartSendsFromTheRequestedPacketAndFinishIdlesTheStream) {
    writeCameraFile("/log/src", "ABCDEFGHIJKL");
    ASSERT_EQ(device->xuSet(4, downloadRequest(0, 1, 10, 4, "/log/src")), 0);
    Capture capture(*platform, path);
    ASSERT_GE(capture.waitFrames(8).size(), 8u);
    ASSERT_EQ(device->xuSet(4, downloadRequest(3, 3, 0, 0)), 0);
    EXPECT_EQ(get(4)[1], 3);
    size_t seen = capture.waitFrames(0).size();
    auto frames = capture.waitFrames(seen + 6);
    // From packet 3 on, startSeq is 3: every later frame carries it.
    EXPECT_EQ(frames.back(), kP3);
    EXPECT_EQ(frames[frames.size() - 2], kP3);

    ASSERT_EQ(device->xuSet(4, downloadRequest(2, 0, 0, 0)), 0);
    EXPECT_EQ(get(4)[0], 2);
    seen = capture.waitFrames(0).size();
    frames = capture.waitFrames(seen + 8);
    EXPECT_EQ(frames.back(), kIdle);
}

TEST_F(FerryBridgeTest, EachStreamSessionOpensWithIdleFramesAndStreamOffUnmaps) {
    writeCameraFile("/log/src", "ABCDEFGHIJKL");
    ASSERT_EQ(device->xuSet(4, downloadRequest(0, 1, 10, 4, "/log/src")), 0);
    for (int session = 0; session < 2; ++session) {
        Capture capture(*platform, path);
        const auto frames = capture.waitFrames(6);
        ASSERT_GE(frames.size(), 6u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(frames[i], kIdle) << "session " << session << " frame " << i;
        // The packets go on where the last session left them.
        EXPECT_GT(frames[5].size(), 1u) << "session " << session;
        if (session == 0) {
            EXPECT_EQ(frames[5], kP1);
        }
        EXPECT_TRUE(bridge->gadget().streaming());
        capture.stop();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (bridge->gadget().streaming() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(bridge->gadget().streaming());
        EXPECT_EQ(bridge->gadget().mappedBuffers(), 0u);
    }
}

TEST_F(FerryBridgeTest, OffsetAtTheEndOfTheFileLeavesTheDownloadIdle) {
    writeCameraFile("/log/src", "ABCDEFGHIJKL");
    ASSERT_EQ(device->xuSet(4, downloadRequest(0, 12, 0, 4, "/log/src")), 0);
    EXPECT_EQ(get(4)[0], 0);
    // The host's packet length is refused when a packet would not fit the largest frame.
    ASSERT_EQ(device->xuSet(4, downloadRequest(0, 0, 0, 1382389, "/log/src")), 0);
    EXPECT_EQ(get(4)[0], 0);
}

TEST_F(FerryBridgeTest, LargeRangeArrivesWhole) {
    // A range of several host-sized packets (0x40000 bytes each), checked by reassembling the frames.
    std::string content(3 * 0x40000 + 1234, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 24);
    writeCameraFile("/app/updater/fw", content);
    ASSERT_EQ(device->xuSet(4, downloadRequest(0, 0, 0, 0x40000, "/app/updater/fw")), 0);
    Capture capture(*platform, path);
    const auto frames = capture.waitFrames(9);
    ASSERT_GE(frames.size(), 9u);
    std::string joined;
    for (size_t i = 5; i < 9; ++i) {
        const Frame& f = frames[i];
        ASSERT_GE(f.size(), 12u);
        EXPECT_EQ(korvel::getLe32(&f[0]), i - 4);
        const uint32_t len = korvel::getLe32(&f[8]);
        ASSERT_EQ(f.size(), 12u + len);
        Frame zeroed = f;
        korvel::putLe32(&zeroed[4], 0);
        EXPECT_EQ(korvel::crc32(zeroed.data(), zeroed.size()), korvel::getLe32(&f[4]));
        joined.append(reinterpret_cast<const char*>(&f[12]), len);
    }
    EXPECT_EQ(joined, content);
}

} // namespace
