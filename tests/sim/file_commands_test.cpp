// The camera's file commands at the wire: the FTP service switch (set 9, id 102) and the copy command (set 9,
// id 103) of a V3 camera, the log-archive request (set 8, id 106) and the upgrade system's shell texts (set
// 8, id 107). Only payloads of the camera's own lengths and values reach its file service.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host_frames.h"
#include "sim/camera.h"
#include "sim/camera_file_service.h"
#include "support/temp_dir.h"

using namespace camsim;
using namespace camsim::test;

namespace {

// Node 2 is the camera node and node 13 is the identity node, which owns set 8 commands such as
// the version and the shell texts.
constexpr uint8_t kCameraNode = 2;
constexpr uint8_t kDeviceNode = 13;

// The FTP switch, addressed to the camera node. Only the payload varies between cases.
HostV3 ftp(std::vector<uint8_t> payload) {
    return HostV3().set(9).id(102).receiver(kCameraNode).payload(std::move(payload));
}

// Source and destination in 64-byte fields (cut, not terminated, when as long as the field), then the flag.
std::vector<uint8_t> copyPayload(const std::string& src, const std::string& dst, uint8_t pack) {
    // The payload is 129 bytes: two 64-byte fields and a flag byte. A 64-character path fills its
    // field with no zero after it, and the copy command refuses that.
    std::vector<uint8_t> p(129, 0);
    std::copy_n(src.begin(), std::min<size_t>(src.size(), 64), p.begin());
    std::copy_n(dst.begin(), std::min<size_t>(dst.size(), 64), p.begin() + 64);
    p[128] = pack;
    return p;
}

// root serves as the camera's filesystem for copies, and ftpRoot is given to the FTP service. The
// file service is attached in the constructor, so every command sent to cam reaches files.
struct Rig {
    korvel::test::TempDir root, ftpRoot;
    Camera cam{CameraConfig{}}; // product type 3: V3 on the network
    std::shared_ptr<CameraFileService> files = std::make_shared<CameraFileService>(
        FirmwareProgram::MainSystem, root.path().string(), ftpRoot.path());
    Rig() { cam.setFileService(files); }
};

} // namespace

TEST(CameraFileCommands, TheFtpSwitchTakesThreeBytesOfKnownValues) {
    Rig rig;
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        bool taken;
    };
    const Case cases[] = {
        {"on for the log", {1, 0, 2}, true},
        {"two bytes", {1, 0}, false},
        {"four bytes", {1, 0, 2, 0}, false},
        {"flag of 2", {2, 0, 2}, false},
        {"purpose 3", {1, 0, 3}, false},
        {"purpose 0", {1, 1, 0}, false},
        {"off", {0, 0, 2}, true},
    };
    // taken grows only on cases expected to be accepted, so the setting count after each case
    // shows whether that case alone was recorded.
    size_t taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tellV3(rig.cam, ftp(c.payload));
        taken += c.taken;
        EXPECT_EQ(rig.files->ftpSettings().size(), taken);
    }
    // The two accepted payloads are recorded in order: {1, 0, 2} becomes {true, false, 2} and {0,
    // 0, 2} becomes {false, false, 2}.
    EXPECT_EQ(rig.files->ftpSettings(), (std::vector<FtpSetting>{{true, false, 2}, {false, false, 2}}));
    // The command belongs to the camera node; the V2 protocol has no number for it.
    tellV3(rig.cam, ftp({1, 1, 1}).receiver(kDeviceNode));
    // The V2 camera shares rig.files, so any switch it wrongly accepted would show up as a third
    // setting. FTP stays off because the last accepted switch was "off".
    Camera v2(makeCameraConfig(0, 1, Link::Usb));
    v2.setFileService(rig.files);
    tellV2(v2, HostV2().set(9).id(102).receiver(1).payload({1, 1, 1}));
    EXPECT_EQ(rig.files->ftpSettings().size(), 2u);
    EXPECT_FALSE(rig.files->ftpOn());
}

TEST(CameraFileCommands, TheCopyCommandTakesTwoTerminatedAbsolutePathsAndAFlag) {
    Rig rig;
    rig.root.write("log/a.txt", {'a'});
    const std::string sixtyFour(64, 'x');
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        bool taken;
    };
    // Dropping the flag byte leaves a 128-byte payload.
    std::vector<uint8_t> short128 = copyPayload("/log/a.txt", "/tmp/b.txt", 0);
    short128.pop_back();
    // Flag 1 packs and flag 2 is refused. A missing source is accepted and recorded, but the copy
    // fails. A path that climbs out of the root through ".." is refused before anything runs.
    const Case cases[] = {
        {"plain copy", copyPayload("/log/a.txt", "/tmp/b.txt", 0), true},
        {"128 bytes", short128, false},
        {"pack flag 2", copyPayload("/log", "/tmp/l.tar.gz", 2), false},
        {"source fills its field", copyPayload("/" + sixtyFour, "/tmp/c", 0), false},
        {"destination fills its field", copyPayload("/log/a.txt", "/" + sixtyFour, 0), false},
        {"relative source", copyPayload("log/a.txt", "/tmp/c", 0), false},
        {"leaves the root", copyPayload("/log/../../etc/passwd", "/tmp/c", 0), false},
        {"empty destination", copyPayload("/log/a.txt", "", 0), false},
        {"missing source", copyPayload("/log/none", "/tmp/c", 0), true},
        {"pack", copyPayload("/log", "/tmp/l.tar.gz", 1), true},
    };
    size_t taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tellV3(rig.cam, HostV3().set(9).id(103).receiver(kCameraNode).payload(c.payload));
        taken += c.taken;
        EXPECT_EQ(rig.files->copies().size(), taken);
    }
    const auto copies = rig.files->copies();
    // Three copies are taken: the plain copy, the copy of the missing source, and the pack.
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(copies[0].done);
    EXPECT_EQ(korvel::test::TempDir::read((rig.root.path() / "tmp/b.txt").string()),
              std::vector<uint8_t>{'a'});
    EXPECT_FALSE(copies[1].done); // a camera's cp of a missing file fails
    EXPECT_TRUE(copies[2].done && copies[2].pack);
    // Packing /log produces a gzip archive at the destination, inside root.
    const auto archive = korvel::test::TempDir::read((rig.root.path() / "tmp/l.tar.gz").string());
    ASSERT_GT(archive.size(), 2u);
    EXPECT_EQ(archive[0], 0x1f); // gzip
    EXPECT_EQ(archive[1], 0x8b);
    // Confirms that the refused ".." copy created nothing outside the log and tmp trees.
    EXPECT_FALSE(std::filesystem::exists(rig.root.path() / "etc"));
}

TEST(CameraFileCommands, ShellTextsRunOnlyInTheUpgradeSystemAndOnlyUpTo256Characters) {
    korvel::test::TempDir root;
    // Both services share one root, so whether a file appears under root shows which program
    // actually ran the text.
    auto upgrade = std::make_shared<CameraFileService>(FirmwareProgram::UpgradeSystem, root.path().string());
    auto main = std::make_shared<CameraFileService>(FirmwareProgram::MainSystem, root.path().string());
    Camera upgradeCam{CameraConfig{}}, mainCam{CameraConfig{}};
    upgradeCam.setFileService(upgrade);
    mainCam.setFileService(main);
    int reboots = 0;
    upgrade->setRebootHook([&] { ++reboots; });
    root.write("log/quen_log.tar.gz", {1, 2, 3});
    const auto text = [](const std::string& t) {
        return HostV3().set(8).id(107).receiver(kDeviceNode).payload({t.begin(), t.end()});
    };
    // The main system does not act on shell texts, so nothing is copied.
    tellV3(mainCam, text("cp /log/quen_log.tar.gz /app/updater/"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "app/updater/quen_log.tar.gz"));
    // The command itself is 37 characters, and 220 spaces of padding make 257, one over the limit,
    // so nothing is copied.
    tellV3(upgradeCam, text("cp /log/quen_log.tar.gz /app/updater/" + std::string(220, ' ')));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "app/updater/quen_log.tar.gz")) << "257 characters";
    tellV3(upgradeCam, text("cp /log/quen_log.tar.gz /app/updater/"));
    EXPECT_EQ(korvel::test::TempDir::read((root.path() / "app/updater/quen_log.tar.gz").string()),
              (std::vector<uint8_t>{1, 2, 3}));
    // "reboot &" reaches the reboot hook once.
    tellV3(upgradeCam, text("reboot &"));
    EXPECT_EQ(reboots, 1);
    // Only the texts the upgrade system ran are recorded; the 257-character text does not appear.
    EXPECT_EQ(upgrade->shellTexts(),
              (std::vector<std::string>{"cp /log/quen_log.tar.gz /app/updater/", "reboot &"}));
}
