// Downloads of camera files through video frames against the simulated camera: whole files byte for byte,
// restarts from the first missing packet, the generate wait, the time limits and the state checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "download_rig.h"
#include "korvel/base/bytes.h"
#include "korvel/base/clock.h"
#include "korvel/base/crc.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

// The pack length the downloads are expected to use. 0x40000 is 262144 bytes, the pack_len value
// the log lines check for.
constexpr uint32_t kPack = 0x40000;

// Returns the requests the rig recorded whose req byte equals req, in the order they were sent.
// The tests use 2 for the finish request and 3 for restart requests.
std::vector<SentRequest> requestsOf(const DownloadRig& rig, uint8_t req) {
    std::vector<SentRequest> out;
    for (const auto& r : rig.requests())
        if (r.req == req) out.push_back(r);
    return out;
}

struct SizeCase {
    const char* what;
    size_t size;
};

// Each size gives a different last packet. 2 * kPack is two full packets, 2 * kPack + 5 is three
// packets with a 5-byte last one, and 1 is a single 1-byte packet.
TEST(FrameDownload, FilesArriveByteForByte) {
    const std::vector<SizeCase> cases = {
        {"exact multiple of packLen", 2 * kPack},
        {"short last packet", 2 * kPack + 5},
        {"one byte", 1},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh rig and log capture, so requests, progress steps and log lines
        // left by one size cannot satisfy the checks of the next.
        DownloadRig rig;
        LogCapture log;
        const auto bytes = patternBytes(c.size, 7);
        rig.putCameraFile("/app/updater/ug", bytes);
        ASSERT_TRUE(rig.download("/app/updater/ug", "ug.bin", static_cast<uint32_t>(c.size))) << c.what;
        EXPECT_EQ(readFile(rig.hostPath("ug.bin")), bytes) << c.what;
        EXPECT_TRUE(log.contains("start download: /app/updater/ug, offset = 0, len = " +
                                 std::to_string(c.size) + ", pack_len = 262144"))
            << c.what;
        EXPECT_TRUE(log.contains("start successfully, state = 1, offset = 0, len = " +
                                 std::to_string(c.size) + ", pack_len = 262144"))
            << c.what;
        EXPECT_TRUE(log.contains("download successfully: /app/updater/ug")) << c.what;
        EXPECT_TRUE(log.contains("save to " + rig.hostPath("ug.bin").string())) << c.what;
        // The count is 2 for the one-packet file and for the three-packet one alike, so progress
        // steps do not follow the number of packets.
        EXPECT_EQ(rig.progressSteps.load(), 2) << c.what;
        // The camera was told to finish, and no restart was needed on a clean stream.
        EXPECT_EQ(requestsOf(rig, 2).size(), 1u) << c.what;
        uint8_t senderState = 0;
        // The sender's state is read inside editSender's callback, which is where the test can
        // reach the sender.
        rig.editSender([&](camsim::FrameSender& s) { senderState = s.state(); });
        EXPECT_EQ(senderState, 2) << c.what;
    }
}

// A length of 0 asks for the whole file. Here kPack + 100 bytes makes one full packet and one
// 100-byte packet.
TEST(FrameDownload, WholeFileWhenNoLengthIsGiven) {
    DownloadRig rig;
    const auto bytes = patternBytes(kPack + 100, 3);
    rig.putCameraFile("/log/quen_log.tar.gz", bytes);
    ASSERT_TRUE(rig.download("/log/quen_log.tar.gz", "log.tar.gz", 0));
    EXPECT_EQ(readFile(rig.hostPath("log.tar.gz")), bytes);
}

TEST(FrameDownload, LostMiddlePacketIsAskedForOnlyOnceTheHighestArrived) {
    DownloadRig rig;
    LogCapture log;
    // 4 * kPack is four full packets. Every restart must ask for packet 2, the first one missing,
    // and must have been sent only when the highest packet received was 4, the last one.
    const auto bytes = patternBytes(4 * kPack, 11);
    rig.putCameraFile("/app/updater/ug", bytes);
    // Lost on the first pass and on the sender's own wrap-arounds, so that only a restart brings it.
    rig.editStream([](camsim::VideoStreamFaults& f) { f.losePackets = {{2, 20}}; });
    ASSERT_TRUE(rig.download("/app/updater/ug", "ug.bin", 4 * kPack));
    EXPECT_EQ(readFile(rig.hostPath("ug.bin")), bytes);
    const auto restarts = requestsOf(rig, 3);
    ASSERT_FALSE(restarts.empty());
    for (const auto& r : restarts) {
        EXPECT_EQ(r.value, 2u);
        EXPECT_EQ(r.rcvdMaxThen, 4u);
    }
    EXPECT_TRUE(log.contains("require restart 2"));
}

TEST(FrameDownload, SeqZeroAndMisSizedFramesInTheStreamAreIgnored) {
    DownloadRig rig;
    LogCapture log;
    const auto bytes = patternBytes(2 * kPack, 5);
    rig.putCameraFile("/app/updater/ug", bytes);
    // Frames the test puts into the stream reach the host first. Seq 0 with a correct CRC (python3's
    // zlib.crc32 of the frame with the field zeroed):
    rig.camera->queueVideoFrame(
        {0x00, 0x00, 0x00, 0x00, 0x16, 0xBA, 0xA2, 0x92, 0x04, 0x00, 0x00, 0x00, 'A', 'B', 'C', 'D'});
    // Packet 1 with a full len, one byte too many, and a CRC that matches the whole frame (zlib's crc32):
    std::vector<uint8_t> oversized(12 + kPack + 1, 0x55);
    // The vector is filled with 0x55, so the CRC field is zeroed before the CRC is taken over all
    // 262157 bytes. The frame then passes the CRC check and is refused only for its size: 12 +
    // 262144 + 1 against 12 + 262144.
    putLe32(&oversized[0], 1);
    putLe32(&oversized[4], 0);
    putLe32(&oversized[8], kPack);
    putLe32(&oversized[4], crc32(oversized.data(), oversized.size()));
    rig.camera->queueVideoFrame(oversized);
    ASSERT_TRUE(rig.download("/app/updater/ug", "ug.bin", 2 * kPack));
    EXPECT_EQ(readFile(rig.hostPath("ug.bin")), bytes);
    EXPECT_TRUE(log.contains("invalid seq = 0"));
    EXPECT_TRUE(log.contains("size 262157 != 262156"));
}

TEST(FrameDownload, GenerateWaitsForTheCamera) {
    DownloadRig rig;
    LogCapture log;
    const auto bytes = patternBytes(kPack + 1, 9);
    rig.putCameraFile("/app/updater/fw", bytes);
    // With generateReads set, the download has to keep reading state while the file is generated.
    // The first request it sends must be req 5, the generate start, not a plain start.
    rig.editSender([](camsim::FrameSender& s) { s.generateReads = 5; });
    ASSERT_TRUE(rig.download("/app/updater/fw", "fw.bin", kPack + 1, true));
    EXPECT_EQ(readFile(rig.hostPath("fw.bin")), bytes);
    ASSERT_FALSE(rig.requests().empty());
    EXPECT_EQ(rig.requests().front().req, 5);
}

TEST(FrameDownload, GenerateTimesOutAfterSixtyReads) {
    DownloadRig rig;
    LogCapture log;
    rig.putCameraFile("/app/updater/fw", patternBytes(100, 1));
    // 1000 reads is far beyond the wait the download allows, so it gives up after its limit and
    // creates no host file.
    rig.editSender([](camsim::FrameSender& s) { s.generateReads = 1000; });
    EXPECT_FALSE(rig.download("/app/updater/fw", "fw.bin", 100, true));
    EXPECT_TRUE(log.contains("wait fw generate timeout"));
    EXPECT_EQ(rig.stateReads(), 61u); // the first read and sixty more
    EXPECT_FALSE(std::filesystem::exists(rig.hostPath("fw.bin")));
}

// One refused download. arrange prepares the fresh rig; the camera path, length and generate flag
// go to download; line is the log line that must appear.
struct RefusalCase {
    const char* what;
    std::function<void(DownloadRig&)> arrange;
    std::string cameraPath;
    uint32_t length;
    bool generate;
    std::string line;
};

TEST(FrameDownload, AnnouncedStateIsChecked) {
    const std::vector<RefusalCase> cases = {
        {"missing source leaves the sender idle", [](DownloadRig&) {}, "/app/updater/none", 10, false,
         "invalid state: 0"},
        {"shorter file than asked for",
         [](DownloadRig& r) { r.putCameraFile("/app/updater/ug", patternBytes(10, 1)); }, "/app/updater/ug",
         20, false, "invalid state file_len = 10, expect = 20"},
        {"generated file cannot be read",
         [](DownloadRig& r) { r.editSender([](camsim::FrameSender& s) { s.generateReads = 1; }); },
         "/app/updater/fw", 10, true, "invalid file download state = 5"},
        {"range larger than the sender's buffer",
         [](DownloadRig& r) {
             r.putCameraFile("/app/updater/ug", patternBytes(1000, 1));
             // A 1000-byte range against a sender buffer limited to 999 bytes.
             r.editSender([](camsim::FrameSender& s) { s.bufferLimit = 999; });
         },
         "/app/updater/ug", 1000, false, "invalid state: 0"},
        {"path leaving the sandbox", [](DownloadRig&) {}, "/../ug", 0, false, "invalid state: 0"},
    };
    for (const auto& c : cases) {
        DownloadRig rig;
        c.arrange(rig);
        LogCapture log;
        // Every case must fail, log its line and leave no out.bin behind.
        EXPECT_FALSE(rig.download(c.cameraPath, "out.bin", c.length, c.generate)) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(rig.hostPath("out.bin"))) << c.what;
    }
}

TEST(FrameDownload, RequestAndStateFailuresEndTheDownload) {
    {
        DownloadRig rig;
        LogCapture log;
        rig.putCameraFile("/app/updater/ug", patternBytes(10, 1));
        // Only the first transfer fails, and that transfer is the start request.
        rig.sender->helper->failTransfers(1);
        EXPECT_FALSE(rig.download("/app/updater/ug", "ug.bin", 10));
        EXPECT_TRUE(log.contains("fileDownloadReq failed for start request"));
    }
    {
        DownloadRig rig;
        LogCapture log;
        rig.putCameraFile("/app/updater/ug", patternBytes(10, 1));
        // Replaces the link. Sets still reach selector 4 of the camera, but every get returns
        // false, so the start request succeeds and the state read is what fails.
        rig.download_.setLink(
            DownloadLink{[&rig](const platform::XuBlock& b) { return rig.camera->xuSet(4, b) == 0; },
                         [](platform::XuBlock&) { return false; }});
        EXPECT_FALSE(rig.download("/app/updater/ug", "ug.bin", 10));
        EXPECT_TRUE(log.contains("fileDownloadStateGet failed"));
    }
}

TEST(FrameDownload, StreamThatCannotStartFailsTheDownload) {
    DownloadRig rig;
    LogCapture log;
    rig.putCameraFile("/app/updater/ug", patternBytes(10, 1));
    // Points the download at a video device path that does not exist, so stream setup fails before
    // any frame arrives. The three lines follow that failure from the device through configuration
    // to activation.
    rig.download_.setVideoDevice(L"gone", L"\\\\?\\usb#vid_3564&pid_fef6#gone");
    EXPECT_FALSE(rig.download("/app/updater/ug", "ug.bin", 10));
    EXPECT_TRUE(log.contains("gone path: \\\\?\\usb#vid_3564&pid_fef6#gone SetVideoConfig failed"));
    EXPECT_TRUE(log.contains("video configuration failed"));
    EXPECT_TRUE(log.contains("streamActivate failed"));
}

TEST(FrameDownload, NothingArrivingAsksForRestartsAfter18sAndGivesUpAfter30s) {
    DownloadRig rig;
    LogCapture log;
    rig.putCameraFile("/app/updater/ug", patternBytes(3 * kPack, 1));
    // A loss of 1.0 drops every frame. The restart therefore asks for packet 1, the first missing,
    // and the download ends with "unexpected timeout" and no file.
    rig.editStream([](camsim::VideoStreamFaults& f) { f.loss = 1.0; });
    const auto before = Clock::now();
    EXPECT_FALSE(rig.download("/app/updater/ug", "ug.bin", 3 * kPack));
    EXPECT_TRUE(log.contains("unexpected timeout"));
    EXPECT_TRUE(log.contains("require restart 1"));
    const auto restarts = requestsOf(rig, 3);
    ASSERT_FALSE(restarts.empty());
    // The first restart comes only once 18 s of streaming have passed (after the 500 ms before the state
    // read).
    EXPECT_GE(restarts.front().at - before, std::chrono::milliseconds(18500));
    EXPECT_FALSE(std::filesystem::exists(rig.hostPath("ug.bin")));
}

TEST(FrameDownload, UnwritableDestinationFails) {
    DownloadRig rig;
    LogCapture log;
    rig.putCameraFile("/app/updater/ug", patternBytes(10, 1));
    // downloadFile is called directly with a destination whose directories do not exist. The
    // reception state is left at kDownloadWriteFailed.
    EXPECT_FALSE(rig.download_.downloadFile("/app/updater/ug",
                                            (rig.dir.path() / "no/such/dir/ug.bin").string(), 10, false));
    EXPECT_TRUE(log.containsFragment("open file failed: "));
    EXPECT_EQ(rig.download_.reception().state(), kDownloadWriteFailed);
}

TEST(FrameDownload, TwentyMebibytesUnderLossAndCorruptionArriveIntact) {
    DownloadRig rig(0.2);
    // 20 MiB is 20971520 bytes, which is 80 full packets of kPack.
    const size_t size = 20u << 20;
    const auto bytes = patternBytes(size, 2026);
    rig.putCameraFile("/app/updater/fw", bytes);
    // bufferLimit is raised to 64 MiB, above the 20 MiB range. A range above the limit is refused,
    // as the buffer case in AnnouncedStateIsChecked shows.
    rig.editSender([](camsim::FrameSender& s) { s.bufferLimit = 64u << 20; });
    rig.editStream([](camsim::VideoStreamFaults& f) {
        // These are fractions of frames affected, just as a loss of 1.0 elsewhere drops every
        // frame.
        f.loss = 0.05;
        f.corruption = 0.05;
        f.duplication = 0.02;
        f.reordering = 0.02;
    });
    ASSERT_TRUE(rig.download("/app/updater/fw", "fw.bin", static_cast<uint32_t>(size), true));
    // EXPECT_TRUE on == is used rather than EXPECT_EQ, so a failure does not print both 20 MiB
    // vectors.
    EXPECT_TRUE(readFile(rig.hostPath("fw.bin")) == bytes);
}

} // namespace
} // namespace korvel::test
