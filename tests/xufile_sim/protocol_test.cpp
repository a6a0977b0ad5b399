// The download and upload protocols against the simulated camera's resource store, called directly (the
// device's loop keeps running beside them, as it does when the resource step runs them).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "korvel/base/bytes.h"
#include "korvel/base/clock.h"
#include "korvel/link/xu_file_transfer.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"
#include "xufile_sim/transfer_support.h"

namespace korvel::test {
namespace {

// Resource transfers use selectors 3 to 5, which resourceTransfers keeps. Uploads go out on 3
// unless a test passes another selector, and the download resend block is expected on 4.
constexpr uint8_t kDownloadSelector = 4;
constexpr uint8_t kUploadSelector = 3;
// These are two camera paths of different kinds. In SizeLimitDependsOnTheFileKind the .jpg one is
// refused at 0x80000 bytes, while the .mp4 one of the same size downloads.
constexpr char kMask0[] = "/app/private/mask0.jpg";
constexpr char kLoop1[] = "/app/private/loop1.mp4";

// Each test gets its own started rig on the USB sim link, a temporary directory and fresh state
// and progress records. The tests call the transfer functions directly on the test thread.
class XuTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig = startedRig(SimLink::Usb, ZelvixKiteAir);
        // An ASSERT in SetUp stops the test before its body runs if the rig did not start.
        ASSERT_TRUE(rig);
    }
    // Builds a port on the rig's connection for each call and returns xuFileDownload's result
    // code. `state` is passed along, so after the call it holds where that transfer ended.
    int download(const std::string& local, const std::string& camera, bool thumbnail = false) {
        ConnectionXuPort xu(*rig->d().conn);
        return xuFileDownload(xu, local, camera, thumbnail, state);
    }
    // Each progress value the upload reports is appended to `reported` in order, and the bool is
    // the upload's own result.
    bool upload(const std::string& local, const std::string& camera, uint8_t selector = kUploadSelector) {
        ConnectionXuPort xu(*rig->d().conn);
        return xuFileUpload(
            xu, selector, local, camera, [this](int v) { reported.push_back(v); }, state);
    }
    // The extension-unit transfers of the resource selectors, oldest first.
    std::vector<camsim::XuTransfer> resourceTransfers() const {
        std::vector<camsim::XuTransfer> out;
        // Other extension-unit selectors are left out, so the counts and orders checked below see
        // only resource traffic.
        for (const camsim::XuTransfer& t : rig->camera->xuTransfers())
            if (t.selector >= 3 && t.selector <= 5) out.push_back(t);
        return out;
    }

    // Declared first and destroyed last: the device's loop thread logs until the rig is gone.
    LogCapture log;
    TempDir dir;
    // Shared transfer state; a finished transfer leaves kTransferDone here.
    std::atomic<int> state{0};
    std::vector<int> reported;
    // Declared last, so it is destroyed first, before dir and log.
    std::unique_ptr<DeviceRig> rig;
};

TEST_F(XuTransferTest, UploadOf102BytesIsAnAnnounceAndTwoFullPackets) {
    // Bytes 0 to 101, so each packet's payload can be matched by its position in the file.
    std::vector<uint8_t> file(102);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i);
    writeFile(dir.file("mask.jpg"), file);
    ASSERT_TRUE(upload(dir.file("mask.jpg"), kMask0));
    EXPECT_EQ(rig->camera->resource(kMask0), file);
    EXPECT_EQ(state.load(), kTransferDone);

    // Only host writes are kept; reads of the camera's replies are dropped.
    std::vector<camsim::XuTransfer> writes;
    for (const camsim::XuTransfer& t : resourceTransfers())
        if (t.set) writes.push_back(t);
    ASSERT_EQ(writes.size(), 5u); // finish, announce, packets 1 and 2, finish
    for (const camsim::XuTransfer& t : writes)
        EXPECT_EQ(t.selector, kUploadSelector);
    // Before announcing, the upload writes a finish block (first byte 1), as it also does at the
    // end.
    EXPECT_EQ(writes[0].block[0], 1);
    // Compared as written; the camera path follows at offset 7 and is read as a NUL-terminated
    // string.
    const std::array<uint8_t, 7> announce{0, 0x66, 0, 0, 0, 0x33, 0};
    EXPECT_TRUE(std::equal(announce.begin(), announce.end(), writes[1].block.begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&writes[1].block[7])), kMask0);
    // Packet numbers 1 and 2, 51 bytes each, CRC as worked out by hand.
    const std::array<uint8_t, 9> first{4, 1, 0, 0, 0, 0x19, 0x7B, 51, 0};
    const std::array<uint8_t, 9> second{4, 2, 0, 0, 0, 0xF5, 0xB7, 51, 0};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), writes[2].block.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), writes[3].block.begin()));
    // The payload starts after the nine header bytes, and 51 + 51 covers all 102 bytes.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 51, writes[2].block.begin() + 9));
    EXPECT_TRUE(std::equal(file.begin() + 51, file.end(), writes[3].block.begin() + 9));
    EXPECT_EQ(writes[4].block[0], 1);

    EXPECT_TRUE(log.contains("send file len = 102, pack_cnt = 2", 300));
    EXPECT_TRUE(log.contains("send finished", 300));
    EXPECT_TRUE(log.contains("transfer check finished", 300));
    // Ten values ending at 100; FileCallbacks::waitUploadEnd treats 100 as an ending value.
    const std::vector<int> progress{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    EXPECT_EQ(reported, progress);
}

TEST_F(XuTransferTest, DownloadOfAFileEqualToTheLocalOneTransfersNothing) {
    const std::vector<uint8_t> file = randomBytes(5000, 1);
    ASSERT_TRUE(rig->camera->putResource(kMask0, file));
    writeFile(dir.file("mask.jpg"), file);
    // Drops the records of putResource so that only the download's own transfers are counted.
    rig->camera->clearRecords();

    EXPECT_EQ(download(dir.file("mask.jpg"), kMask0), kDownloadUnchanged);
    EXPECT_EQ(state.load(), kTransferDone);
    EXPECT_TRUE(log.contains("Image on device is same with local " + dir.file("mask.jpg"), 400));
    // Finish, request, one information block, finish: no data block was read.
    const auto transfers = resourceTransfers();
    ASSERT_EQ(transfers.size(), 4u);
    EXPECT_TRUE(transfers[0].set && transfers[0].block[0] == 1);
    EXPECT_TRUE(transfers[1].set && transfers[1].block[0] == 0);
    EXPECT_TRUE(!transfers[2].set && transfers[2].block[0] == 1);
    EXPECT_TRUE(transfers[3].set && transfers[3].block[0] == 1);
    EXPECT_EQ(readFile(dir.file("mask.jpg")), file);
}

TEST_F(XuTransferTest, SizeLimitDependsOnTheFileKind) {
    // 0x80000 is 524288, the size the refusal line prints.
    const std::vector<uint8_t> big = randomBytes(0x80000, 2);
    ASSERT_TRUE(rig->camera->putResource(kMask0, big));
    ASSERT_TRUE(rig->camera->putResource(kLoop1, big));

    EXPECT_EQ(download(dir.file("mask.jpg"), kMask0), kDownloadFailed);
    EXPECT_TRUE(log.contains("File size is too large: 524288", 100));
    // A refused download creates no local file.
    EXPECT_FALSE(readFile(dir.file("mask.jpg")));

    // The same size is accepted for the video path.
    EXPECT_EQ(download(dir.file("loop.mp4"), kLoop1), kDownloadDone);
    EXPECT_EQ(readFile(dir.file("loop.mp4")), big);

    // One byte less is a picture the host takes.
    const std::vector<uint8_t> fits(big.begin(), big.end() - 1);
    ASSERT_TRUE(rig->camera->putResource(kMask0, fits));
    EXPECT_EQ(download(dir.file("mask.jpg"), kMask0), kDownloadDone);
    EXPECT_EQ(readFile(dir.file("mask.jpg")), fits);
}

TEST_F(XuTransferTest, AMissedPacketIsAskedForAgain) {
    // Eight packets of 51 bytes. Packet 4 is dropped, so 5 arrives right after 3, and the log
    // names both numbers.
    const std::vector<uint8_t> file = randomBytes(51 * 8, 3);
    ASSERT_TRUE(rig->camera->putResource(kMask0, file));
    rig->camera->clearRecords();
    rig->camera->editFaults([](camsim::Faults& f) { f.loseDownloadPackets = {4}; });

    EXPECT_EQ(download(dir.file("mask.jpg"), kMask0), kDownloadDone);
    EXPECT_EQ(readFile(dir.file("mask.jpg")), file);
    EXPECT_TRUE(log.contains("Seq error, require to resend seq 4 5", 300));

    // The block of packet 5 goes back with type 3 and packet number 4, the rest of it unchanged.
    const auto transfers = resourceTransfers();
    const auto packet5 = std::find_if(transfers.begin(), transfers.end(), [](const camsim::XuTransfer& t) {
        // A read whose first byte is 2 is a data block; its packet number is little-endian at
        // offset 1.
        return !t.set && t.block[0] == 2 && getLe32(&t.block[1]) == 5;
    });
    ASSERT_NE(packet5, transfers.end());
    // The transfer right after packet 5 must be the host's resend request.
    const auto resend = std::next(packet5);
    ASSERT_NE(resend, transfers.end());
    ASSERT_TRUE(resend->set);
    EXPECT_EQ(resend->selector, kDownloadSelector);
    EXPECT_EQ(resend->block[0], 3);
    EXPECT_EQ(getLe32(&resend->block[1]), 4u);
    EXPECT_TRUE(std::equal(resend->block.begin() + 5, resend->block.end(), packet5->block.begin() + 5));
    // And then packet 4 arrives.
    const auto next = std::next(resend);
    ASSERT_NE(next, transfers.end());
    EXPECT_EQ(next->block[0], 2);
    EXPECT_EQ(getLe32(&next->block[1]), 4u);
}

// The local copy the user had survives every failed download, and no partial file is left beside it.
TEST_F(XuTransferTest, FailedDownloadKeepsTheOldFile) {
    // Each case gives camera faults, the expected result, and a log line to find, or nullptr when
    // no line is checked inside the loop.
    struct Case {
        const char* name;
        std::function<void(camsim::Faults&)> fault;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {"request not written", [](camsim::Faults& f) { f.resourceXuFailures = 1; }, kDownloadFailed,
         "QUEN_UVC_XU_CTRL_FILE_DOWNLOAD failed /app/private/mask0.jpg"},
        {"information not read",
         [](camsim::Faults& f) {
             // Two transfers pass (the finish and the request, in the order the unchanged-download
             // test shows), so the single failure hits the information read.
             f.resourceXuFailuresAfter = 2;
             f.resourceXuFailures = 1;
         },
         kDownloadFailed, "QUEN_UVC_XU_CTRL_FILE_DOWNLOAD failed"},
        {"corrupted data block", [](camsim::Faults& f) { f.corruptDownloadBlocks = 1; }, kDownloadFailed,
         nullptr},
        {"seven failed reads",
         [](camsim::Faults& f) {
             // The first five transfers pass, then seven fail in a row during the data reads,
             // which ends the download.
             f.resourceXuFailuresAfter = 5;
             f.resourceXuFailures = 7;
         },
         kDownloadFailed, "Too many data transmission errors"},
        {"seven reads of a camera gone",
         [](camsim::Faults& f) {
             f.resourceXuFailuresAfter = 5;
             f.resourceXuFailures = 7;
             // The same seven failures with a not-connected error code end the download with the
             // same line.
             f.resourceXuFailureCode = platform::kErrNotConnected;
         },
         kDownloadFailed, "Too many data transmission errors"},
        {"whole-file checksum differs", [](camsim::Faults& f) { f.wrongInfoCrc = 1; }, kDownloadFailed,
         nullptr},
    };
    const std::vector<uint8_t> old = randomBytes(777, 10);
    // 2047 bytes: 40 full packets and a 7-byte last one.
    const std::vector<uint8_t> camera = randomBytes(51 * 40 + 7, 11);
    ASSERT_TRUE(rig->camera->putResource(kMask0, camera));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the old local file and an empty log.
        writeFile(dir.file("mask.jpg"), old);
        log.clear();
        // Clears faults left by the previous case before this case applies its own.
        rig->camera->setFaults({});
        rig->camera->editFaults(c.fault);
        EXPECT_EQ(download(dir.file("mask.jpg"), kMask0), c.result);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line, 100));
        }
        EXPECT_EQ(readFile(dir.file("mask.jpg")), old);
        // The listing holds only the original name.
        EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"mask.jpg"});
        // The camera was told to leave its transfer state.
        const auto transfers = resourceTransfers();
        ASSERT_FALSE(transfers.empty());
        EXPECT_TRUE(transfers.back().set && transfers.back().block[0] == 1);
    }
    // The log is cleared for each case, so this finds the line of the last case, the whole-file
    // checksum one.
    EXPECT_TRUE(log.containsFragment("file crc error: "));

    // Without faults the same download replaces it.
    rig->camera->setFaults({});
    EXPECT_EQ(download(dir.file("mask.jpg"), kMask0), kDownloadDone);
    EXPECT_EQ(readFile(dir.file("mask.jpg")), camera);
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"mask.jpg"});
}

TEST_F(XuTransferTest, CorruptedBlockIsReportedWithBothChecksums) {
    // No local file exists beforehand, so the failed download must leave the directory empty.
    ASSERT_TRUE(rig->camera->putResource(kMask0, randomBytes(200, 12)));
    rig->camera->editFaults([](camsim::Faults& f) { f.corruptDownloadBlocks = 1; });
    EXPECT_EQ(download(dir.file("mask.jpg"), kMask0), kDownloadFailed);
    EXPECT_TRUE(log.containsFragment("crc error: 0x"));
    EXPECT_FALSE(readFile(dir.file("mask.jpg")));
    EXPECT_TRUE(entriesOf(dir).empty());
}

TEST_F(XuTransferTest, MissingCameraFileEndsWithMinusOne) {
    // Nothing is put on the camera at kMask0 in this test.
    writeFile(dir.file("mask.jpg"), {1, 2, 3});
    EXPECT_EQ(download(dir.file("mask.jpg"), kMask0), kDownloadNoFile);
    EXPECT_TRUE(log.contains("Image state error or image does not exist 0", 300));
    EXPECT_EQ(readFile(dir.file("mask.jpg")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(XuTransferTest, ThumbnailIsTheCameraOwnSmallPicture) {
    const std::vector<uint8_t> file = randomBytes(3000, 13);
    ASSERT_TRUE(rig->camera->putResource(kMask0, file));
    // thumbnail=true yields the store's thumbnailOf the resource instead of its bytes.
    EXPECT_EQ(download(dir.file("thumb.jpg"), kMask0, true), kDownloadDone);
    EXPECT_EQ(readFile(dir.file("thumb.jpg")), camsim::ResourceStore::thumbnailOf(file));
    EXPECT_TRUE(log.containsFragment(" /app/private/mask0.jpg 1"));
}

TEST_F(XuTransferTest, UploadRecoversFromLostAndCorruptedPackets) {
    // Thirty packets of 51 bytes.
    const std::vector<uint8_t> file = randomBytes(51 * 30, 14);
    writeFile(dir.file("mask.jpg"), file);
    rig->camera->editFaults([](camsim::Faults& f) {
        f.loseUploadPackets = {3, 30}; // one in the middle, and the last one
        f.corruptUploadBlocks = 2;
        f.resourceXuFailuresAfter = 6;
        f.resourceXuFailures = 3;
    });
    ASSERT_TRUE(upload(dir.file("mask.jpg"), kMask0));
    EXPECT_EQ(rig->camera->resource(kMask0), file);
    EXPECT_TRUE(log.containsFragment("need resend seq "));
    // Each of the three failed transfers is logged once, and the upload still completes. Three
    // stays below the seven in a row that end a transfer in the failure cases.
    EXPECT_EQ(log.count("file_upload_cmd failed"), 3);
    EXPECT_EQ(reported.back(), kUploadSucceeded);
}

TEST_F(XuTransferTest, FailedUploadsReportMinusThree) {
    struct Case {
        const char* name;
        std::string camera;
        std::function<void(camsim::Faults&)> fault;
        const char* line;
    };
    const Case cases[] = {
        {"announce not written", kMask0, [](camsim::Faults& f) { f.resourceXuFailures = 2; },
         "file_upload_cmd failed /app/private/mask0.jpg"},
        {"too many failed transfers", kMask0,
         [](camsim::Faults& f) {
             // Three transfers pass, then seven fail in a row.
             f.resourceXuFailuresAfter = 3;
             f.resourceXuFailures = 7;
         },
         "too many data transmission errors"},
        // The camera keeps its files under its resource directory; it refuses any other path.
        {"path the camera refuses", "/etc/korvel-test", {}, "invalid transfer state: 0"},
    };
    const std::vector<uint8_t> file = randomBytes(51 * 3, 15);
    writeFile(dir.file("mask.jpg"), file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        reported.clear();
        rig->camera->setFaults({});
        // The refused-path case has no fault function, so nothing is edited.
        if (c.fault) rig->camera->editFaults(c.fault);
        EXPECT_FALSE(upload(dir.file("mask.jpg"), c.camera));
        EXPECT_TRUE(log.contains(c.line, 100));
        // Even a failed upload ends by reporting kUploadFailed.
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), kUploadFailed);
        const auto transfers = resourceTransfers();
        ASSERT_FALSE(transfers.empty());
        EXPECT_TRUE(transfers.back().set && transfers.back().block[0] == 1) << "ends with the finish block";
    }
    // No case stored a file at kMask0; the refused case used another path.
    EXPECT_FALSE(rig->camera->resource(kMask0));
}

// Without a local file there is nothing to send, and the application still hears that the request ended.
TEST_F(XuTransferTest, UploadOfAMissingFileReportsFailure) {
    EXPECT_FALSE(upload(dir.file("none.jpg"), kMask0));
    EXPECT_EQ(reported, std::vector<int>{kUploadFailed});
    // No resource transfer happens at all, not even the finish block.
    EXPECT_TRUE(resourceTransfers().empty());
}

// A slow camera runs into the time limits; the time scale makes their minutes pass in moments.
TEST_F(XuTransferTest, TimeLimitsEndSlowTransfers) {
    Clock::setTimeScaleForTesting(0.002);
    // Every resource transfer now takes 50 s of clock time.
    rig->camera->editFaults([](camsim::Faults& f) { f.resourceXuDelay = std::chrono::seconds(50); });

    // 600 s: about a dozen transfers.
    ASSERT_TRUE(rig->camera->putResource(kMask0, randomBytes(51 * 40, 16)));
    writeFile(dir.file("old.jpg"), {9});
    EXPECT_EQ(download(dir.file("old.jpg"), kMask0), kDownloadFailed);
    EXPECT_TRUE(log.contains("timeout for download file /app/private/mask0.jpg", 100));
    // The timed-out download leaves the old local file.
    EXPECT_EQ(readFile(dir.file("old.jpg")), std::vector<uint8_t>{9});

    // Sending: 1000 s.
    writeFile(dir.file("long.jpg"), randomBytes(51 * 40, 17));
    // Forty packets at 50 s each need far more than the 1000 s sending limit.
    EXPECT_FALSE(upload(dir.file("long.jpg"), kMask0));
    EXPECT_TRUE(log.containsFragment("timeout for upload file "));
    EXPECT_EQ(reported.back(), kUploadFailed);

    // Waiting for the camera to confirm: 350 s from the start, with a camera that never gets a good packet.
    log.clear();
    // editFaults keeps the 50 s delay and now corrupts every upload block, so the camera never
    // confirms.
    rig->camera->editFaults([](camsim::Faults& f) { f.corruptUploadBlocks = 1000000; });
    // Two packets: sending finishes, and the time runs out in the wait for confirmation.
    writeFile(dir.file("short.jpg"), randomBytes(51 * 2, 18));
    EXPECT_FALSE(upload(dir.file("short.jpg"), kMask0));
    EXPECT_TRUE(log.contains("send finished", 300));
    EXPECT_TRUE(log.contains("timeout for upload file", 100));
    EXPECT_EQ(reported.back(), kUploadFailed);
}

} // namespace
} // namespace korvel::test
