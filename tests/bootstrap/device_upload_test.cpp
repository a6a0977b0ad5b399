// Uploads and shell messages from a real Device through the simulated USB backend to camsim's upgrade system:
// shell messages reach the main system's interpreter as frames on the message selector, and the updater
// answers the upload requests on the extension unit.
#include <gtest/gtest.h>

#include <random>

#include "korvel/base/clock.h"
#include "korvel/protocol/device_connection.h"
#include "korvel/upgrade/file_upload.h"
#include "korvel/upgrade/lzma_container.h"
#include "sim/upgrade_system_helper.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvel::test {
namespace {

class DeviceUpload : public ::testing::Test {
protected:
    void SetUp() override {
        // The old cameras that take shell messages speak V2 frames: a V3 frame of this message is 64 bytes
        // and does not fit the 60-byte block.
        camsim::CameraConfig config;
        config.productType = 0;
        rig = std::make_unique<DeviceRig>(SimLink::Usb, config);
        ASSERT_TRUE(rig->openAndStart());
        Clock::setTimeScaleForTesting(0.005); // slow enough for a busy machine
        system = std::make_shared<camsim::UpgradeSystem>(cameraRoot.path().string());
        link = ugLinkFor(*rig->d().conn);
    }
    void TearDown() override {
        if (rig) rig->camera->setUsbHelper(nullptr);
        link.reset();
        rig.reset();
        Clock::setTimeScaleForTesting(1.0);
    }

    TempDir host, cameraRoot;
    std::unique_ptr<DeviceRig> rig;
    std::shared_ptr<camsim::UpgradeSystem> system;
    std::unique_ptr<UgLink> link;
};

TEST_F(DeviceUpload, EchoUploadThroughTheMainSystemsShell) {
    camsim::attachMainSystemShell(*rig->camera, system);
    std::vector<uint8_t> data(2000);
    std::mt19937 rng(11);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    ASSERT_TRUE(fileUploadSyscallV0(*link, host.write("f", data), "/log/fr"));
    ASSERT_TRUE(
        eventually([&] { return system->fs().read("/log/fr").value_or(std::vector<uint8_t>{}) == data; }));
    EXPECT_TRUE(system->shell().refused().empty());
    // The main system does not answer shell messages.
    EXPECT_EQ("/log/r ", system->shellTexts().at(2).substr(0, 7));
}

TEST_F(DeviceUpload, PacketUploadToTheUpdaterWithFailuresAndDecompression) {
    auto helper = std::make_shared<camsim::UpgradeSystemHelper>(rig->camera, system);
    system->setMode(camsim::CameraMode::Updater);
    rig->camera->setUsbHelper(helper);
    EXPECT_EQ(kMagicUpdater, transFileMagicGet(*link));

    std::vector<uint8_t> raw(256 * 1024);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i * 7 / 1000);
    auto packed = lzmaContainerEncode(raw.data(), raw.size());
    ASSERT_TRUE(packed);
    const auto last = static_cast<uint32_t>((packed->size() + 51) / 52);
    ASSERT_GT(last, 3u);
    system->failPacketsOnce({1, 2, last});
    LogCapture log;
    ASSERT_TRUE(fileUploadByUvc(*link, host.write("p", *packed), "/app/updater/fw", true, 0));
    EXPECT_EQ(raw, system->fs().read("/app/updater/fw").value_or(std::vector<uint8_t>{}));
    EXPECT_EQ(3, log.count("transFileTrans failed"));
}

} // namespace
} // namespace korvel::test
