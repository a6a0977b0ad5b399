// Whole upgrades of a simulated camera from image A to package B through the exported task, on each path the
// entry can take: both packages copied over MTP, the mixed path (upgrade system patched over the extension
// unit, main package copied over MTP) and the patch path a USB-only product is switched to. Each ends with
// the camera running exactly B, reporting B's version, with progress rising to 99 and then 100; 100 is never
// reported before the camera's installed image is B. Faults of the camera's updater end the flow with -3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "korvel/Devices.h"
#include "korvel/device/identity.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"
#include "upgrade_sim_rig.h"

namespace korvel::test {
namespace {

using camsim::BootLink;

constexpr uint32_t kVersionA = 0x02000000;
constexpr uint32_t kVersionB = 0x02000100;
// Upgrade programs from this version on take both packages over MTP (products 2 and 3).
constexpr uint32_t kMtpUgProgram = 0x01060101;

struct FlowCase {
    const char* name;
    int productType;
    BootLink homeLink;
    uint32_t ugProgramVer;
    int upgradeType; // set on the task; -1 keeps its initial type
    // Fragments of log lines the path writes, and of lines it must not write.
    std::vector<std::string> logLines;
    std::vector<std::string> absentLines;
    // The link the upgraded camera comes back on.
    BootLink finalLink;
};

void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.name;
}

class UpgradeFlowSim : public ::testing::TestWithParam<FlowCase> {};

TEST_P(UpgradeFlowSim, CameraRunsThePackageAfterTheFlow) {
    const FlowCase& c = GetParam();
    LogCapture log;
    log.setEcho(std::getenv("KORVEL_LOG_ECHO") != nullptr);
    UpgradeSimRig rig(c.productType, c.homeLink, c.ugProgramVer);
    ASSERT_TRUE(rig.device());
    PackageSpec specA, specB;
    const auto a = rig.package(kVersionA, 0, specA);
    const auto b = rig.package(kVersionB, 5, specB);
    ASSERT_NE(a, b);
    ASSERT_TRUE(rig.install(a));

    ProgressReports reports;
    rig.runUpgrade(specB, b, c.upgradeType, reports);

    for (const std::string& line : c.logLines)
        EXPECT_TRUE(log.containsFragment(line)) << line;
    for (const std::string& line : c.absentLines)
        EXPECT_FALSE(log.containsFragment(line)) << line;
    std::lock_guard<std::mutex> lock(reports.mutex);
    const std::vector<int>& v = reports.values;
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v.back(), 100);
    EXPECT_EQ(v[v.size() - 2], 99);
    EXPECT_FALSE(reports.hundredBeforeInstall);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](int p) { return p >= 0 && p <= 100; }));
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(rig.system->installedImage(), b);
    EXPECT_EQ(rig.system->installedVersion(), kVersionB);
    EXPECT_EQ(rig.system->mode(), camsim::CameraMode::MainSystem);
    EXPECT_EQ(rig.system->refusedPackages(), 0);
    // The updater renewed itself first: main system, updater, renewed updater, main system.
    EXPECT_FALSE(rig.system->installedUpgradeSystem().empty());
    EXPECT_TRUE(eventually([&] { return rig.replug->reboots() == 3; }));
    EXPECT_EQ(rig.replug->link(), c.finalLink);
    // The camera found again after the last reboot answers with the new version.
    ASSERT_TRUE(eventually([&] { return rig.device() != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(rig.device()->devVersion(), versionText(kVersionB));
    // No package is left on the updater's storage.
    const auto storage =
        rig.system->fs().hostPath(camsim::UpgradeSystem::mtpStorage(camsim::CameraMode::Updater));
    for (const auto& entry : std::filesystem::directory_iterator(storage))
        EXPECT_NE(entry.path().extension(), ".bin") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UpgradeFlowSim,
    ::testing::Values(FlowCase{"MtpCopiesBothPackages",
                               3,
                               BootLink::Mtp,
                               kMtpUgProgram,
                               -1,
                               {"upgrade type2 = 2",
                                "enter mtp upgrade: ", "Upgrade done, wait for enter main system"},
                               {"enter uvc patch upgrade"},
                               BootLink::Mtp},
                      FlowCase{"MixedPatchesUpgradeSystemThenCopiesMain",
                               3,
                               BootLink::Usb,
                               0x01050000,
                               -1,
                               {"upgrade type2 = 0",
                                "enter uvc patch upgrade: ", "Upgrade done, wait for enter main system"},
                               {"enter mtp upgrade"},
                               BootLink::Usb},
                      // A USB-only product asked for the MTP type is switched to the patch path at the entry.
                      FlowCase{"ProductZeroAskedForMtpTakesTheUvcPath",
                               0,
                               BootLink::Usb,
                               kMtpUgProgram,
                               DevUgTypeMtp,
                               {"upgrade type1 = 2", "upgrade type2 = 1",
                                "enter uvc patch upgrade: ", "Upgrade done, progress: "},
                               {"enter mtp upgrade", "wait for enter main system"},
                               BootLink::Usb}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// Faults of the camera's updater after the main package was copied over MTP: neither may end in 100.
TEST(MtpUpdaterFaultSim, CameraStillAnsweringAfterTheMainCopyEndsWithMinusThreeAfterFortyWaits) {
    LogCapture log;
    UpgradeSimRig rig(3, BootLink::Mtp, kMtpUgProgram);
    ASSERT_TRUE(rig.device());
    PackageSpec specA, specB;
    const auto a = rig.package(kVersionA, 0, specA);
    const auto b = rig.package(kVersionB, 5, specB);
    ASSERT_TRUE(rig.install(a));
    // The updater takes its new upgrade system, then hangs on the main package and keeps answering.
    rig.system->stallOnMainPackage(true);
    ProgressReports reports;
    rig.runUpgrade(specB, b, -1, reports);

    std::lock_guard<std::mutex> lock(reports.mutex);
    const std::vector<int>& v = reports.values;
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back(), -3);
    EXPECT_EQ(std::count(v.begin(), v.end(), 100), 0);
    // After the copy (51) each of the 40 waits steps the progress once; then the flow gives up.
    const auto copied = std::find(v.begin(), v.end(), 51);
    ASSERT_NE(copied, v.end());
    std::vector<int> waits(copied + 1, v.end() - 1);
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 52);
    EXPECT_EQ(waits, expected);
    EXPECT_TRUE(log.contains("upgrade failed"));
    EXPECT_EQ(rig.system->installedImage(), a);
    EXPECT_FALSE(rig.system->installedUpgradeSystem().empty());
}

TEST(MtpUpdaterFaultSim, PackageTheUpdaterRefusesEndsWithMinusThreeOnTheOldImage) {
    LogCapture log;
    UpgradeSimRig rig(3, BootLink::Mtp, kMtpUgProgram);
    ASSERT_TRUE(rig.device());
    PackageSpec specA, specB;
    const auto a = rig.package(kVersionA, 0, specA);
    const auto b = rig.package(kVersionB, 5, specB);
    ASSERT_TRUE(rig.install(a));
    // The main package arrives damaged: the updater's checks refuse it and the camera boots image A again.
    rig.system->damageNextMainPackage();
    ProgressReports reports;
    rig.runUpgrade(specB, b, -1, reports);

    std::lock_guard<std::mutex> lock(reports.mutex);
    const std::vector<int>& v = reports.values;
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back(), -3);
    EXPECT_EQ(std::count(v.begin(), v.end(), 100), 0);
    EXPECT_FALSE(reports.hundredBeforeInstall);
    EXPECT_EQ(rig.system->refusedPackages(), 1);
    EXPECT_EQ(rig.system->installedImage(), a);
    EXPECT_EQ(rig.system->mode(), camsim::CameraMode::MainSystem);
    EXPECT_TRUE(log.contains("camera runs version 2.0.0.0 after the upgrade, package version is 0x02000100"));
    ASSERT_TRUE(eventually([&] { return rig.device() != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(rig.device()->devVersion(), versionText(kVersionA));
}

} // namespace
} // namespace korvel::test
