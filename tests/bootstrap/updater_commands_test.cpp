// The updater's side of the upgrade commands in camsim: patching the uploaded image with a patch list, and
// installing it only when the patch finished and the image checks out.
#include <gtest/gtest.h>

#include <cstring>

#include "korvel/upgrade/patch_list_builder.h"
#include "korvel/upgrade/ug_link.h"
#include "sim/upgrade_system.h"
#include "support/firmware_package.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

using test::TempDir;

// A package image (old and new images have the same length: the camera rebuilds its current image in the new
// package's layout); the updater checks it whole before it installs it.
std::vector<uint8_t> packageImage(size_t size, uint8_t salt) {
    std::vector<uint8_t> body(size);
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<uint8_t>(i / 3 + (i % 97 == 0 ? salt : 0));
    test::PackageSpec spec;
    spec.modules = {{1, test::buildCameraPackage({{0, body}})}};
    return test::buildPackage(spec);
}

class UpdaterCommands : public ::testing::Test {
protected:
    void SetUp() override {
        camera.setMode(camsim::CameraMode::Updater);
        ASSERT_TRUE(camera.fs().write("/app/updater/fw", oldImage));
        const auto oldPath = host.write("old", oldImage);
        const auto newPath = host.write("new", newImage);
        ASSERT_TRUE(buildPatchList(oldPath, newPath, host.file("list"),
                                   {static_cast<uint32_t>(newImage.size())}, PatchListOptions{}));
        list = test::TempDir::read(host.file("list"));
    }

    bool bspatch() {
        const std::string text = "/app/updater/fw#/app/updater/fw#/app/updater/fwpt#";
        return ugUpCmd(*link, UG_UVC_UP_CMD_BSPATCH, reinterpret_cast<const uint8_t*>(text.data()),
                       text.size());
    }
    // Polls until the state leaves "running"; returns the state byte.
    int patchState() {
        UgBlock s{};
        for (int i = 0; i < 10; ++i) {
            if (!ugUpCmdState(*link, UG_UVC_UP_CMD_BSPATCH, s)) return -1;
            if (s[1] != kUgCmdRunning) return s[1];
        }
        return kUgCmdRunning;
    }
    bool rename() {
        uint8_t args[5 + 17] = {3, 0x06, 0x00, 0x05, 0x01};
        std::memcpy(args + 5, "/app/updater/fw ", 16);
        return ugUpCmd(*link, UG_UVC_UP_CMD_RENAME_FW, args, sizeof(args));
    }

    TempDir host, cameraRoot;
    camsim::UpgradeSystem camera{cameraRoot.path().string()};
    std::unique_ptr<UgLink> link = camera.link();
    const std::vector<uint8_t> oldImage = packageImage(41000, 1);
    const std::vector<uint8_t> newImage = packageImage(41000, 2);
    std::vector<uint8_t> list;
};

TEST_F(UpdaterCommands, PatchedImageIsInstalledByTheRename) {
    ASSERT_TRUE(camera.fs().write("/app/updater/fwpt", list));
    ASSERT_TRUE(bspatch());
    UgBlock s{};
    ASSERT_TRUE(ugUpCmdState(*link, UG_UVC_UP_CMD_BSPATCH, s));
    EXPECT_EQ(kUgCmdRunning, s[1]);
    EXPECT_EQ(kUgCmdDone, patchState());
    ASSERT_TRUE(rename());
    EXPECT_EQ(newImage, camera.installedImage());
    EXPECT_EQ(3, camera.installedBuildType());
    EXPECT_EQ(0x06000501u, camera.installedVersion());
}

TEST_F(UpdaterCommands, RenameRefusesUnfinishedOrBadImages) {
    // No patch yet.
    EXPECT_FALSE(rename());
    // A damaged patch list fails the patch, and the rename still refuses.
    auto bad = list;
    bad[bad.size() / 2] ^= 0xff;
    ASSERT_TRUE(camera.fs().write("/app/updater/fwpt", bad));
    ASSERT_TRUE(bspatch());
    EXPECT_EQ(kUgCmdFailed, patchState());
    EXPECT_FALSE(rename());
    EXPECT_TRUE(camera.installedImage().empty());
}

TEST_F(UpdaterCommands, RenameRefusesAnImageWhoseHeaderCheckFails) {
    // A patch to an image whose header CRC is wrong applies, but the image is not installed.
    auto broken = newImage;
    broken[20] ^= 1;
    const auto newPath = host.write("broken", broken);
    ASSERT_TRUE(buildPatchList(host.file("old"), newPath, host.file("list2"),
                               {static_cast<uint32_t>(broken.size())}, PatchListOptions{}));
    ASSERT_TRUE(camera.fs().write("/app/updater/fwpt", TempDir::read(host.file("list2"))));
    ASSERT_TRUE(bspatch());
    EXPECT_EQ(kUgCmdDone, patchState());
    EXPECT_FALSE(rename());
    EXPECT_TRUE(camera.installedImage().empty());
}

TEST_F(UpdaterCommands, CommandsBelongToTheirProgram) {
    // Only ferry formats or enters the updater; only the updater patches; the camera's own firmware packs its
    // logs.
    EXPECT_FALSE(ugUpCmd(*link, UG_UVC_UP_CMD_ENTER_UPGRADE));
    camera.setMode(camsim::CameraMode::MainSystem);
    EXPECT_FALSE(bspatch());
    ASSERT_TRUE(camera.fs().write("/log/messages", std::vector<uint8_t>(70000, 7)));
    ASSERT_TRUE(ugUpCmd(*link, UG_UVC_UP_CMD_PACK_LOG));
    UgBlock s{};
    ASSERT_TRUE(ugUpCmdState(*link, UG_UVC_UP_CMD_PACK_LOG, s));
    // The size of the archive the command packed, little-endian.
    const auto archive = camera.fs().read("/log/quen_log.tar.gz");
    ASSERT_TRUE(archive && archive->size() > 2);
    EXPECT_EQ((*archive)[0], 0x1f);
    EXPECT_EQ((*archive)[1], 0x8b);
    const size_t n = archive->size();
    const uint8_t size[] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
    EXPECT_EQ(0, std::memcmp(&s[1], size, 4));
    // A state read whose echo is another command is refused by the host.
    EXPECT_FALSE(ugUpCmdState(*link, UG_UVC_UP_CMD_BSPATCH, s));
}

} // namespace
} // namespace korvel
