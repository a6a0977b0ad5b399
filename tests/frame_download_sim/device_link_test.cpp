// The download over a real Device's extension unit, opened on the simulated USB backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "download_rig.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

TEST(FrameDownloadDevice, DownloadsThroughTheDevicesExtensionUnit) {
    auto rig = openedUsbRig();
    ASSERT_TRUE(rig);
    TempDir dir;
    SenderAttachment sender(rig->camera, dir.path());
    std::filesystem::create_directories(dir.path() / "app/updater");
    const auto bytes = patternBytes(300000, 4);
    {
        std::ofstream out(dir.path() / "app/updater/ug", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    FrameDownload download(rig->sim);
    download.setVideoDevice(L"ZELVIX camsim", rig->d().idCopy().videoDevPath);
    download.setLink(downloadLinkFor(*rig->d().conn));
    ASSERT_TRUE(download.downloadFile("/app/updater/ug", (dir.path() / "ug.bin").string(), 300000, false));
    EXPECT_EQ(readFile(dir.path() / "ug.bin"), bytes);
}

TEST(FrameDownloadDevice, RequestFailuresCarryTheRequestsOwnText) {
    auto rig = openedUsbRig();
    ASSERT_TRUE(rig);
    LogCapture log;
    TempDir dir;
    SenderAttachment sender(rig->camera, dir.path());
    sender.helper->failTransfers(1);
    FrameDownload download(rig->sim);
    download.setLink(downloadLinkFor(*rig->d().conn));
    EXPECT_FALSE(download.downloadFile("/app/updater/ug", "/nonexistent/ug.bin", 10, false));
    // The request's own text, then the caller's.
    const auto lines = log.lines();
    auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; });
    };
    ASSERT_NE(at("fileDownloadReq failed"), lines.end());
    ASSERT_NE(at("fileDownloadReq failed for start request"), lines.end());
    EXPECT_LT(at("fileDownloadReq failed"), at("fileDownloadReq failed for start request"));
}

} // namespace
} // namespace korvel::test
