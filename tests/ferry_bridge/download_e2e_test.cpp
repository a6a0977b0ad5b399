// The host library's download through video frames, against ferry's real code on the simulated gadget.
#include "bridge_fixture.h"
#include "korvel/upgrade/frame_download.h"

using namespace ferry_test;

namespace {

class FerryDownloadTest : public FerryBridgeTest {
protected:
    void SetUp() override {
        FerryBridgeTest::SetUp();
        download = std::make_unique<korvel::FrameDownload>(platform);
        download->setVideoDevice(L"ZELVIX camsim", path);
        korvel::DownloadLink link;
        link.request = [this](const XuBlock& b) { return device->xuSet(4, b) == korvel::platform::kOk; };
        link.readState = [this](XuBlock& b) { return device->xuGet(4, b) == korvel::platform::kOk; };
        download->setLink(link);
    }
    void TearDown() override {
        download->stopCapture();
        download.reset();
        FerryBridgeTest::TearDown();
    }

    std::string hostFile(const std::string& name) { return (host.path() / name).string(); }
    static std::string readHostFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir host;
    std::unique_ptr<korvel::FrameDownload> download;
};

std::string pattern(size_t size) {
    std::string out(size, '\0');
    uint32_t x = 0x9E3779B9u;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

TEST_F(FerryDownloadTest, LostFramesAreAskedForAgainAndTheFileArrivesWhole) {
    const std::string content = pattern(4 * 0x40000);
    writeCameraFile("/log/quen_log.tar.gz", content);
    // The first seven frames of the session never reach the host: its five idle frames and packets 1 and 2.
    // They come again: ferry starts over after the last packet, and the host asks for a restart.
    camera->editFaults([](camsim::Faults& f) { f.loseVideoFrames = 7; });
    ASSERT_TRUE(download->downloadFile("/log/quen_log.tar.gz", hostFile("log.tgz"), 0, false));
    EXPECT_EQ(readHostFile(hostFile("log.tgz")), content);
    // ferry was told the download is finished.
    EXPECT_EQ(get(4)[0], 2);
}

TEST_F(FerryDownloadTest, MissingSourceFailsTheDownload) {
    EXPECT_FALSE(download->downloadFile("/app/updater/none", hostFile("none"), 0, false));
    EXPECT_FALSE(std::filesystem::exists(hostFile("none")));
}

} // namespace
