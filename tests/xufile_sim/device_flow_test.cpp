// Resource transfers requested through the Device and carried out by its loop thread against the simulated
// camera: round trips under faults, the callbacks, the thumbnail retries and the product type 2 rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "korvel/base/bytes.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"
#include "xufile_sim/transfer_support.h"

namespace korvel::test {
namespace {

constexpr size_t kStatusResources = 26;
const std::vector<int> kFullProgress{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

uint8_t hostResourceFlags(Device& device) {
    return device.cameraStatus().data[kStatusResources];
}

// The camera paths of the download requests the camera received.
std::vector<std::string> requestedPaths(const camsim::Camera& camera) {
    std::vector<std::string> paths;
    for (const camsim::XuTransfer& t : camera.xuTransfers())
        if (t.set && t.selector == 4 && t.block[0] == 0)
            paths.emplace_back(reinterpret_cast<const char*>(&t.block[7]));
    return paths;
}

// A started device on the USB link of a simulated camera, with its file callbacks recorded and a temporary
// directory for the local files.
class ResourceFlow : public ::testing::Test {
protected:
    // False when the device did not come up.
    bool start(ZelvixProductType type = ZelvixKiteAir) {
        rig = startedRig(SimLink::Usb, type);
        if (!rig) return false;
        callbacks.attach(*rig->device);
        return true;
    }
    // "thumb<slot>" and "full<slot>" of the directory as the local paths of every slot.
    void setAllSlotPaths() {
        for (unsigned slot = 0; slot < 4; ++slot)
            rig->device->setLocalResourcePath(dir.file("thumb" + std::to_string(slot)),
                                              dir.file("full" + std::to_string(slot)), slot);
    }

    FileCallbacks callbacks;
    TempDir dir;
    std::unique_ptr<DeviceRig> rig;
};

TEST_F(ResourceFlow, RandomFilesMakeTheRoundTripUnchangedDespiteFaults) {
    LogCapture log;
    ASSERT_TRUE(start());
    Device& device = *rig->device;

    const size_t sizes[] = {0, 1, 51, 52, 5000, 1 << 20};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const size_t size = sizes[i];
        SCOPED_TRACE(size);
        // Pictures go to slots 0-2; the large file is a loop video (pictures of 512 KiB are refused).
        const bool video = size >= 0x80000;
        const unsigned slot = video ? 3 : static_cast<unsigned>(i % 3);
        const std::string camera = video ? "/app/private/loop" + std::to_string(slot) + ".mp4"
                                         : "/app/private/mask" + std::to_string(slot) + ".jpg";
        const unsigned uploadBit = (video ? 0x10000u : 0x100u) << slot;
        const unsigned downloadBit = (video ? 0x1000u : 0x10u) << slot;
        const std::string local = dir.file("full-" + std::to_string(i));
        device.setLocalResourcePath(dir.file("thumb-" + std::to_string(i)), local, slot);
        const std::vector<uint8_t> bytes = randomBytes(size, static_cast<uint32_t>(100 + i));
        writeFile(local, bytes);
        const uint32_t packets = static_cast<uint32_t>((size + 50) / 51);
        const int failureCode = i % 2 ? platform::kErrNotConnected : platform::kErrFailed;

        // Up: packets lost and corrupted on the way, failed transfers of either kind.
        callbacks.clear();
        rig->camera->editFaults([&](camsim::Faults& f) {
            f = camsim::Faults{};
            if (packets > 2) f.loseUploadPackets = {2, packets / 2 + 1, packets};
            f.corruptUploadBlocks = packets > 0 ? 1 : 0;
            f.resourceXuFailuresAfter = 2;
            f.resourceXuFailures = 2;
            f.resourceXuFailureCode = failureCode;
        });
        ASSERT_TRUE(device.startFileUploadAsync(static_cast<Device::FileType>(uploadBit)));
        ASSERT_TRUE(callbacks.waitUploadEnd(std::chrono::seconds(60)));
        EXPECT_EQ(callbacks.uploads(), size == 0 ? std::vector<int>{100} : kFullProgress);
        EXPECT_EQ(rig->camera->resource(camera), bytes);

        // Down again over a local file that differs: packets skipped, failed transfers.
        writeFile(local, {0xEE, 0xEE});
        if (video) {
            ASSERT_TRUE(eventually([&] { return (hostResourceFlags(device) & (0x10 << slot)) != 0; }));
        }
        rig->camera->editFaults([&](camsim::Faults& f) {
            f = camsim::Faults{};
            f.loseDownloadPackets = {2, 5, packets / 2};
            f.resourceXuFailuresAfter = 3;
            f.resourceXuFailures = 3;
            f.resourceXuFailureCode = failureCode;
        });
        ASSERT_TRUE(device.startFileDownloadAsync(static_cast<Device::FileType>(downloadBit)));
        ASSERT_TRUE(callbacks.waitDownloads(1, std::chrono::seconds(60)));
        EXPECT_EQ(callbacks.downloads(), (std::vector<std::pair<unsigned, int>>{{downloadBit, 0}}));
        EXPECT_EQ(readFile(local), bytes);

        // Once more: the local file now equals the camera's.
        rig->camera->setFaults({});
        ASSERT_TRUE(device.startFileDownloadAsync(static_cast<Device::FileType>(downloadBit)));
        ASSERT_TRUE(callbacks.waitDownloads(2));
        EXPECT_EQ(callbacks.downloads().back(), std::make_pair(downloadBit, 1));
    }
    EXPECT_EQ(entriesOf(dir).size(), std::size(sizes)) << "no temporary file is left behind";
    // The faults were met and overcome.
    EXPECT_TRUE(log.containsFragment("need resend seq "));
    EXPECT_TRUE(log.containsFragment("Seq error, require to resend seq "));
    EXPECT_TRUE(log.contains("file_upload_cmd failed", 100));
    EXPECT_TRUE(log.contains("QUEN_UVC_XU_CTRL_FILE_DOWNLOAD failed", 100));
}

TEST_F(ResourceFlow, FailingThumbnailIsReportedThreeTimesThenDropped) {
    ASSERT_TRUE(start());
    rig->device->setLocalResourcePath(dir.file("thumb1"), dir.file("full1"), 1);
    ASSERT_TRUE(rig->camera->putResource("/app/private/mask1.jpg", randomBytes(500, 1)));
    rig->camera->editFaults([](camsim::Faults& f) { f.resourceXuFailures = 1000000; });

    ASSERT_TRUE(rig->device->startFileDownloadAsync(Device::FileDownloadThumb1));
    ASSERT_TRUE(callbacks.waitDownloads(3));
    // Give a fourth attempt time to show up: a hundred loop rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(callbacks.downloads(), (std::vector<std::pair<unsigned, int>>(3, {0x2u, -2})));
    EXPECT_EQ(rig->d().conn->fileRequests().resources(), 0u);

    // A new request starts with a fresh count and succeeds once the camera answers again.
    rig->camera->setFaults({});
    ASSERT_TRUE(rig->device->startFileDownloadAsync(Device::FileDownloadThumb1));
    ASSERT_TRUE(callbacks.waitDownloads(4));
    EXPECT_EQ(callbacks.downloads().back(), std::make_pair(0x2u, 0));
    EXPECT_EQ(readFile(dir.file("thumb1")),
              camsim::ResourceStore::thumbnailOf(*rig->camera->resource("/app/private/mask1.jpg")));
}

TEST_F(ResourceFlow, SlotContentsDecideForProductType2) {
    ASSERT_TRUE(start(ZelvixWren2));
    Device& device = *rig->device;
    setAllSlotPaths();
    const std::vector<uint8_t> loop = randomBytes(2000, 2);
    ASSERT_TRUE(rig->camera->putResource("/app/private/loop0.mp4", loop));
    ASSERT_TRUE(eventually([&] { return hostResourceFlags(device) == 0x10; }));
    rig->camera->clearRecords();

    // A slot with only a loop video shows that video's thumbnail; its mask image is the other kind; an empty
    // slot ends at once.
    ASSERT_TRUE(device.startFileDownloadAsync(Device::FileDownloadThumb0));
    ASSERT_TRUE(device.startFileDownloadAsync(Device::FileDownloadImage0));
    ASSERT_TRUE(device.startFileDownloadAsync(Device::FileDownloadThumb1));
    ASSERT_TRUE(callbacks.waitDownloads(3));
    const std::vector<std::pair<unsigned, int>> expected{{0x1, 0}, {0x2, -1}, {0x10, -3}};
    EXPECT_EQ(callbacks.downloads(), expected);
    EXPECT_EQ(requestedPaths(*rig->camera), std::vector<std::string>{"/app/private/loop0.mp4"});
    EXPECT_EQ(readFile(dir.file("thumb0")), camsim::ResourceStore::thumbnailOf(loop));

    // Uploads of this product go over selector 5.
    const std::vector<uint8_t> mask = randomBytes(300, 3);
    writeFile(dir.file("full2"), mask);
    ASSERT_TRUE(device.startFileUploadAsync(Device::FileUploadImage2));
    ASSERT_TRUE(callbacks.waitUploadEnd());
    EXPECT_EQ(callbacks.uploads().back(), 100);
    EXPECT_EQ(rig->camera->resource("/app/private/mask2.jpg"), mask);
    const auto transfers = rig->camera->xuTransfers();
    EXPECT_TRUE(std::any_of(transfers.begin(), transfers.end(), [](const camsim::XuTransfer& t) {
        return t.set && t.selector == 5 && t.block[0] == 4;
    }));
    EXPECT_FALSE(std::any_of(transfers.begin(), transfers.end(),
                             [](const camsim::XuTransfer& t) { return t.selector == 3; }));
    EXPECT_TRUE(eventually([&] { return hostResourceFlags(device) == 0x14; }));
}

TEST_F(ResourceFlow, LoopVideoRequestChecksTheSlot) {
    ASSERT_TRUE(start());
    Device& device = *rig->device;
    device.setLocalResourcePath(dir.file("thumb0"), dir.file("full0"), 0);
    ASSERT_TRUE(rig->camera->putResource("/app/private/mask0.jpg", randomBytes(100, 4)));
    ASSERT_TRUE(eventually([&] { return hostResourceFlags(device) == 0x01; }));
    rig->camera->clearRecords();

    ASSERT_TRUE(device.startFileDownloadAsync(Device::FileDownloadVideo0));
    ASSERT_TRUE(device.startFileDownloadAsync(Device::FileDownloadVideo1));
    ASSERT_TRUE(callbacks.waitDownloads(2));
    const std::vector<std::pair<unsigned, int>> expected{{0x1000, -3}, {0x2000, -1}};
    EXPECT_EQ(callbacks.downloads(), expected);
    EXPECT_TRUE(requestedPaths(*rig->camera).empty()) << "nothing was transferred";
}

// Requests made by application threads while the loop thread serves others are all carried out.
TEST_F(ResourceFlow, RequestsMadeDuringATransferAreServed) {
    ASSERT_TRUE(start());
    Device& device = *rig->device;
    setAllSlotPaths();
    for (unsigned slot = 0; slot < 4; ++slot) {
        ASSERT_TRUE(rig->camera->putResource("/app/private/mask" + std::to_string(slot) + ".jpg",
                                             randomBytes(20000, slot)));
    }
    // Two application threads, each asking for its own files one after another while earlier ones run.
    auto requester = [&](std::vector<Device::FileType> types) {
        for (Device::FileType type : types) {
            EXPECT_TRUE(device.startFileDownloadAsync(type));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    };
    std::thread a(requester,
                  std::vector<Device::FileType>{Device::FileDownloadImage0, Device::FileDownloadThumb1,
                                                Device::FileDownloadImage2, Device::FileDownloadThumb3});
    std::thread b(requester,
                  std::vector<Device::FileType>{Device::FileDownloadThumb0, Device::FileDownloadImage1,
                                                Device::FileDownloadThumb2, Device::FileDownloadImage3});
    a.join();
    b.join();
    ASSERT_TRUE(callbacks.waitDownloads(8));
    auto results = callbacks.downloads();
    std::sort(results.begin(), results.end());
    const std::vector<std::pair<unsigned, int>> expected{{0x1, 0},  {0x2, 0},  {0x4, 0},  {0x8, 0},
                                                         {0x10, 0}, {0x20, 0}, {0x40, 0}, {0x80, 0}};
    EXPECT_EQ(results, expected);
    for (unsigned slot = 0; slot < 4; ++slot) {
        const auto camera = rig->camera->resource("/app/private/mask" + std::to_string(slot) + ".jpg");
        EXPECT_EQ(readFile(dir.file("full" + std::to_string(slot))), camera);
        EXPECT_EQ(readFile(dir.file("thumb" + std::to_string(slot))),
                  camsim::ResourceStore::thumbnailOf(*camera));
    }
}

TEST_F(ResourceFlow, NothingRunsOutsideTheMainSystem) {
    ASSERT_TRUE(start());
    rig->device->setDevSysType(Device::DevSysTypeUpgrade);
    ASSERT_TRUE(rig->device->startFileDownloadAsync(Device::FileDownloadImage0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(callbacks.downloads().empty());
    EXPECT_TRUE(requestedPaths(*rig->camera).empty());
    // Back in the main system the waiting request runs.
    rig->device->setDevSysType(Device::DevSysTypeMain);
    ASSERT_TRUE(callbacks.waitDownloads(1));
    EXPECT_EQ(callbacks.downloads()[0], std::make_pair(0x10u, -1));
}

// A transfer on a slow camera does not hold up the device's close: it gives up and reports.
TEST_F(ResourceFlow, ClosingTheDeviceEndsARunningTransfer) {
    LogCapture log;
    ASSERT_TRUE(start());
    rig->device->setLocalResourcePath(dir.file("thumb0"), dir.file("full0"), 0);
    const size_t packets = 8000;
    ASSERT_TRUE(rig->camera->putResource("/app/private/mask0.jpg", randomBytes(51 * packets, 5)));
    rig->camera->editFaults([](camsim::Faults& f) { f.resourceXuDelay = std::chrono::milliseconds(20); });
    auto dataBlocksRead = [&] {
        size_t n = 0;
        for (const camsim::XuTransfer& t : rig->camera->xuTransfers())
            if (!t.set && t.selector == 4 && t.block[0] == 2) ++n;
        return n;
    };

    ASSERT_TRUE(rig->device->startFileDownloadAsync(Device::FileDownloadImage0));
    ASSERT_TRUE(eventually([&] { return dataBlocksRead() > 10; }));
    rig->device.reset();

    EXPECT_EQ(callbacks.downloads(), (std::vector<std::pair<unsigned, int>>{{0x10, -2}}));
    EXPECT_TRUE(log.contains("transfer stopped: /app/private/mask0.jpg", 200));
    EXPECT_LT(dataBlocksRead(), packets);
    EXPECT_TRUE(entriesOf(dir).empty());
}

} // namespace
} // namespace korvel::test
