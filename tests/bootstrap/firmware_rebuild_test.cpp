// The updater in camsim rebuilds its current image in the new package's layout from the header skeleton, and
// a patch list from that image installs the new package byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "korvel/base/clock.h"
#include "korvel/upgrade/file_upload.h"
#include "korvel/upgrade/lzma_container.h"
#include "korvel/upgrade/patch_list_builder.h"
#include "korvel/upgrade/pkg_ug.h"
#include "sim/firmware_rebuild.h"
#include "sim/upgrade_system.h"
#include "support/firmware_package.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

using test::TempDir;

class FirmwareRebuild : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setTimeScaleForTesting(0.005); // slow enough for a busy machine
        info.productName = "Zelvix_kite_3P";
        oldPackets = {{0, test::patternBytes(5000, 2)},
                      {3, test::patternBytes(100, 3)},
                      {7, test::patternBytes(3000, 4)}};
        auto newPackets = oldPackets;
        newPackets[0].data[10] ^= 0xff;
        newPackets[2].data[2000] ^= 0x0f;
        test::PackageSpec spec;
        spec.modules = {{3, test::patternBytes(1000, 1)}, {1, test::buildCameraPackage(oldPackets)}};
        oldPkg = test::buildPackage(spec);
        spec.version = 0x01060201;
        spec.modules = {{3, test::patternBytes(1000, 9)}, {1, test::buildCameraPackage(newPackets)}};
        newPkg = test::buildPackage(spec);
        newPath = host.write(test::packageFileName(spec), newPkg);
        PkgUg pkg(newPath, info, 0);
        ASSERT_TRUE(pkg.generateFwHeader(host.file("fwheader.bin"), offsets));
        skeleton = TempDir::read(host.file("fwheader.bin"));
    }
    void TearDown() override { Clock::setTimeScaleForTesting(1.0); }

    // The new package with the skeleton's headers (module headers carry their skeleton positions) and its
    // camera packets' bytes taken from the old package.
    std::vector<uint8_t> expectedRebuild() const {
        auto out = newPkg;
        const uint32_t dataOffset = test::le32At(newPkg, 4);
        std::copy(skeleton.begin(), skeleton.begin() + dataOffset, out.begin());
        const uint32_t cam = test::le32At(newPkg, test::moduleHeaderAt(2) + 8);
        for (uint32_t j = 1; j <= 3; ++j) {
            const uint32_t at = cam + test::le32At(newPkg, cam + 256 * j + 8);
            const auto& data = oldPackets[j - 1].data;
            std::memcpy(out.data() + at, data.data(), data.size());
        }
        return out;
    }

    // The host's first steps on the updater: the header skeleton goes up and the camera rebuilds its image.
    void uploadSkeletonAndRebuild(camsim::UpgradeSystem& camera, UgLink& link) {
        auto packed = lzmaContainerEncode(skeleton.data(), skeleton.size());
        ASSERT_TRUE(packed);
        ASSERT_TRUE(
            fileUploadByUvc(link, host.write("fwheader.bin.lzma", *packed), "/app/updater/fw", true, 0));
        camera.generate("/app/updater/fw");
    }
    // The patch from `base` (the image as the host saw it) to the new package goes up and the camera applies
    // it.
    void patchCameraFrom(UgLink& link, const std::vector<uint8_t>& base) {
        const auto devFw = host.write("devFw.bin", base);
        ASSERT_TRUE(buildPatchList(devFw, newPath, host.file("patch.bin"), offsets, PatchListOptions{}));
        ASSERT_TRUE(fileUploadByUvc(link, host.file("patch.bin"), "/app/updater/fwpt", false, 0));
        const std::string text = "/app/updater/fw#/app/updater/fw#/app/updater/fwpt#";
        ASSERT_TRUE(
            ugUpCmd(link, UG_UVC_UP_CMD_BSPATCH, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        UgBlock s{};
        for (int i = 0; i < 5 && s[1] != kUgCmdDone; ++i)
            ASSERT_TRUE(ugUpCmdState(link, UG_UVC_UP_CMD_BSPATCH, s));
        ASSERT_EQ(kUgCmdDone, s[1]);
    }

    TempDir host, cameraRoot;
    Device::DevInfo info;
    std::vector<test::PacketSpec> oldPackets;
    std::vector<uint8_t> oldPkg, newPkg, skeleton;
    std::string newPath;
    std::vector<uint32_t> offsets;
};

TEST_F(FirmwareRebuild, CameraPacketsComeFromTheInstalledImage) {
    const auto rebuilt = camsim::rebuildCurrentImage(skeleton, oldPkg);
    ASSERT_TRUE(rebuilt);
    const auto expected = expectedRebuild();
    ASSERT_EQ(expected.size(), rebuilt->size());
    const auto diff = std::mismatch(expected.begin(), expected.end(), rebuilt->begin());
    EXPECT_EQ(expected.end(), diff.first) << "first difference at " << (diff.first - expected.begin());
    EXPECT_NE(newPkg, *rebuilt);
    // Malformed inputs are refused, never read past.
    auto bad = skeleton;
    test::setLe32At(bad, 8, 0x7fffffff);
    EXPECT_FALSE(camsim::rebuildCurrentImage(bad, oldPkg));
    bad = skeleton;
    test::setLe32At(bad, test::moduleHeaderAt(1) + 152, static_cast<uint32_t>(bad.size()));
    EXPECT_FALSE(camsim::rebuildCurrentImage(bad, oldPkg));
    EXPECT_FALSE(
        camsim::rebuildCurrentImage(std::vector<uint8_t>(skeleton.begin(), skeleton.begin() + 300), oldPkg));
    EXPECT_FALSE(camsim::rebuildCurrentImage(skeleton, std::vector<uint8_t>(100, 0)));
}

TEST_F(FirmwareRebuild, PatchUpgradeOnTheUpdaterInstallsTheNewPackage) {
    camsim::UpgradeSystem camera(cameraRoot.path().string());
    camera.setMode(camsim::CameraMode::Updater);
    ASSERT_TRUE(camera.fs().write("/app/firmware/installed.bin", oldPkg));
    auto link = camera.link();

    ASSERT_NO_FATAL_FAILURE(uploadSkeletonAndRebuild(camera, *link));
    const auto rebuilt = camera.fs().read("/app/updater/fw");
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(expectedRebuild(), *rebuilt);

    ASSERT_NO_FATAL_FAILURE(patchCameraFrom(*link, *rebuilt));
    uint8_t args[5 + 17] = {0, 0x01, 0x06, 0x02, 0x01};
    std::memcpy(args + 5, "/app/updater/fw ", 16);
    ASSERT_TRUE(ugUpCmd(*link, UG_UVC_UP_CMD_RENAME_FW, args, sizeof(args)));
    EXPECT_EQ(newPkg, camera.installedImage());
    EXPECT_EQ(0x01060201u, camera.installedVersion());
}

TEST_F(FirmwareRebuild, PatchAppliedToAnotherBaseIsNeverInstalled) {
    // The host diffs against an image one byte off the camera's (as when it kept a packet of an earlier
    // transfer): the patched image keeps the new package's headers, but its contents are wrong.
    camsim::UpgradeSystem camera(cameraRoot.path().string());
    camera.setMode(camsim::CameraMode::Updater);
    ASSERT_TRUE(camera.fs().write("/app/firmware/installed.bin", oldPkg));
    auto link = camera.link();
    ASSERT_NO_FATAL_FAILURE(uploadSkeletonAndRebuild(camera, *link));
    auto hostView = camera.fs().read("/app/updater/fw");
    ASSERT_TRUE(hostView);
    (*hostView)[hostView->size() - 500] ^= 0x01;
    ASSERT_NO_FATAL_FAILURE(patchCameraFrom(*link, *hostView));
    const auto patched = camera.fs().read("/app/updater/fw");
    ASSERT_TRUE(patched);
    ASSERT_EQ(patched->size(), newPkg.size());
    EXPECT_TRUE(std::equal(newPkg.begin(), newPkg.begin() + 256, patched->begin())) << "headers differ";
    EXPECT_NE(newPkg, *patched);

    uint8_t args[5 + 17] = {0, 0x01, 0x06, 0x02, 0x01};
    std::memcpy(args + 5, "/app/updater/fw ", 16);
    EXPECT_FALSE(ugUpCmd(*link, UG_UVC_UP_CMD_RENAME_FW, args, sizeof(args)));
    EXPECT_EQ(oldPkg, camera.installedImage());
    EXPECT_EQ(camera.mode(), camsim::CameraMode::Updater);
}

} // namespace
} // namespace korvel
