// Choosing and checking the packages of an upgrade: the newest main package in the working directory and the
// upgrade-system package made from it, against a simulated camera's identity.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "korvel/upgrade/dev_upgrade_private.h"
#include "korvel/upgrade/pkg_ug.h"
#include "korvel/upgrade/upgrade_flows.h"
#include "sim_support/device_rig.h"
#include "support/firmware_package.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvel::test {
namespace {

// Each test gets a simulated device started over USB, a private upgrade task that borrows that
// device, and the temporary directory as the task's firmware directory. The package spec copies
// the device's model, variant and chip, so packages built from it match the device.
class PrepareFirmware : public ::testing::Test {
protected:
    void SetUp() override {
        // Product 0 reports chip Hi3516DV300, an old chip whose packages have a minimum version.
        rig = startedRig(SimLink::Usb, 0);
        ASSERT_TRUE(rig);
        task = std::make_unique<DevUpgradePrivate>(nullptr, [](const std::string&) { return nullptr; });
        // The no-op deleter lets the task share the device while the rig keeps ownership. TearDown
        // resets the task before the rig, so the borrowed pointer never outlives the device.
        task->holdDevice(std::shared_ptr<Device>(rig->device.get(), [](Device*) {}));
        // The trailing slash lets file names be appended directly, as in task->fwDir + "Ugsys_" +
        // name below.
        task->fwDir = withTrailingSlash(work.path().string());
        info = rig->device->devInfo();
        spec.model = info.productName;
        spec.variant = info.firmwareType;
        spec.chip = info.platform;
        // The refused-packages table shows that 0x01000206 is rejected as too old for this chip.
        // This version is what the passing tests use.
        spec.version = 0x02000000;
    }
    void TearDown() override {
        task.reset();
        rig.reset();
    }

    std::string writeMain(const std::function<void(std::vector<uint8_t>&)>& edit = {}) {
        // The modules are rebuilt on every call: module 1 carries a camera package with packets 0
        // and 7. Only version and socVersion differ between the refused cases.
        spec.modules = {{1, buildCameraPackage({{0, patternBytes(3000, 1)}, {7, patternBytes(900, 2)}})}};
        std::vector<uint8_t> bytes = buildPackage(spec);
        // The edit runs on the finished bytes, so it can break a package that the builder produced
        // intact.
        if (edit) edit(bytes);
        // Returns the written path; the file is named from the spec, so the chooser can match it
        // to the device.
        return work.write(packageFileName(spec), bytes);
    }

    TempDir work;
    std::unique_ptr<DeviceRig> rig;
    std::unique_ptr<DevUpgradePrivate> task;
    Device::DevInfo info;
    PackageSpec spec;
    PreparedFirmware fw;
};

TEST_F(PrepareFirmware, NewestPackageAndItsUpgradeSystemPackage) {
    ASSERT_EQ(info.platform, "Hi3516DV300");
    const std::string main = writeMain();
    LogCapture log;
    ASSERT_EQ(prepareFirmware(*task, fw), 0);
    EXPECT_EQ(fw.mainPath, main);
    // The upgrade-system package is written next to the main package, under the main package's
    // file name prefixed with "Ugsys_".
    EXPECT_EQ(fw.ugsysPath, task->fwDir + "Ugsys_" + packageFileName(spec));
    PkgUg ugsys(fw.ugsysPath, info, 1);
    EXPECT_TRUE(ugsys.verify());
}

TEST_F(PrepareFirmware, RefusedPackages) {
    struct Case {
        const char* name;
        uint32_t version;
        uint8_t soc;
        bool corrupt;
        int result;
        const char* line;
    } cases[] = {
        {"nothing there", 0, 0, false, -1, "cannot find valid firmware"},
        {"digest broken", 0x02000000, 0, true, -1, nullptr},
        {"other soc", 0x02000000, 9, false, -1, "firmware soc version mismatch: 0 vs 9"},
        {"too old for the chip", 0x01000206, 0, false, -2, "upgrade package is too old 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is emptied for each case, so a package left by an earlier case can never
        // be chosen.
        std::filesystem::remove_all(work.path());
        std::filesystem::create_directories(work.path());
        spec.version = c.version;
        spec.socVersion = c.soc;
        // Version 0 marks the case with no package in the directory at all.
        if (c.version != 0)
            writeMain(c.corrupt ? std::function<void(std::vector<uint8_t>&)>(
                                      [](std::vector<uint8_t>& b) { b[b.size() - 5] ^= 1; })
                                : nullptr);
        LogCapture log;
        EXPECT_EQ(prepareFirmware(*task, fw), c.result);
        // A case whose line is nullptr is checked only through the fragment below.
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << c.line;
        }
        if (c.corrupt) {
            EXPECT_TRUE(log.containsFragment("main package check failed: "));
        }
        // Nothing was sent to the camera while choosing.
        EXPECT_FALSE(rig->camera->requestedUpgradeMode().has_value());
    }
}

TEST_F(PrepareFirmware, BrokenUpgradeSystemPackageIsMadeAgain) {
    writeMain();
    const std::string ugsys = task->fwDir + "Ugsys_" + packageFileName(spec);
    // A file that already sits under the upgrade-system name is checked rather than trusted. A
    // count of exactly one failure line shows it was checked once before being made again.
    std::ofstream(ugsys, std::ios::binary) << "not a package";
    LogCapture log;
    ASSERT_EQ(prepareFirmware(*task, fw), 0);
    EXPECT_EQ(log.count("upgrade package check failed: " + ugsys), 1);
    PkgUg made(ugsys, info, 1);
    EXPECT_TRUE(made.verify());
}

} // namespace
} // namespace korvel::test
