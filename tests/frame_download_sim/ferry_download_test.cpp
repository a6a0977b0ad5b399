// The host's download against the real device-side helper running on a simulated gadget: both ends of the
// frame format, written apart, agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "download_rig.h"
#include "korvel/upgrade/frame_download.h"
#include "sim/ferry_gadget_bridge.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

// The file is written into a sandbox tree as app/updater/ug, and the helper is given that sandbox,
// so the camera path /app/updater/ug resolves to it. 2 * 0x40000 + 77 bytes gives two full packets
// and a 77-byte last one.
TEST(FrameDownloadFerry, DownloadsFromTheDeviceSideHelper) {
    TempDir sandbox;
    std::filesystem::create_directories(sandbox.path() / "app/updater");
    const auto bytes = patternBytes(2 * 0x40000 + 77, 31);
    std::ofstream(sandbox.path() / "app/updater/ug", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    auto sim = std::make_shared<camsim::SimPlatform>();
    camsim::CameraConfig config;
    config.link = camsim::Link::Usb;
    auto camera = std::make_shared<camsim::Camera>(config);
    const std::wstring path = sim->plugUsb(camera);
    camsim::FerryBridgeOptions options;
    options.sandbox = sandbox.path().string();
    // start returns an empty handle when the helper cannot run, and the test stops there.
    auto bridge = camsim::FerryGadgetBridge::start(camera, options);
    ASSERT_TRUE(bridge);
    {
        FrameDownload download(sim);
        download.setVideoDevice(L"ZELVIX camsim", path);
        // Both directions of the link go through selector 4 and count only platform::kOk as
        // success.
        download.setLink({[&](const platform::XuBlock& b) { return camera->xuSet(4, b) == platform::kOk; },
                          [&](platform::XuBlock& b) { return camera->xuGet(4, b) == platform::kOk; }});
        LogCapture log;
        const auto out = sandbox.path() / "ug.bin";
        ASSERT_TRUE(download.downloadFile("/app/updater/ug", out.string(),
                                          static_cast<uint32_t>(bytes.size()), false));
        EXPECT_EQ(readFile(out), bytes);
        EXPECT_TRUE(log.contains("download successfully: /app/updater/ug"));
    }
    bridge.reset();
}

} // namespace
} // namespace korvel::test
