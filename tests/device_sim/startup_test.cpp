// The start-up exchange against the simulated camera on each link, for V3 and V2 products.
#include <gtest/gtest.h>

#include <cstdio>

#include "korvel/base/text.h"
#include "korvel/commands/range_table.h"
#include "korvel/device/identity.h"
#include "korvel/device/identity_queries.h"
#include "sim/camera_config.h"
#include "sim_support/device_rig.h"
#include "support/log_capture.h"

namespace korvel::test {
namespace {

// Identity questions on the wire (set 8 in both versions): version 16, uuid 96.
constexpr std::pair<int, int> kVersionWire{8, 16};
// The failure cases use kVersionWire and kUuidWire to make the camera ignore or refuse these two
// questions.
constexpr std::pair<int, int> kUuidWire{8, 96};
// Camera set 1 → wire 2 (V3): clock 108 → 642, image-parameter ranges 125 → 188.
constexpr std::pair<int, int> kClockWire{2, 642};
// acceptedAt counts these commands on the camera side, to see whether start-up sent them.
constexpr std::pair<int, int> kRangesWire{2, 188};

// One row per link and product. serial is what the camera answers and devSn what the device
// reports. For example, net_kiteair answers CS3... and reports BS3..., and net_wren2's lowercase
// cs2... is reported as CS2....
struct StartupCase {
    const char* name;
    SimLink link;
    int productType;
    const char* serial; // what the camera answers
    // 3 for the V3 rows and 0 for the V2 rows (product types 0, 5 and 6).
    uint32_t protoVer;
    const char* modelCode;
    const char* devSn; // what the device reports
    const char* devName;
    Device::DevSysType sysType;
};

std::ostream& operator<<(std::ostream& out, const StartupCase& c) {
    return out << c.name;
}

class StartupTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTest, LearnsTheIdentity) {
    const StartupCase& c = GetParam();
    camsim::CameraConfig cfg = camsim::makeCameraConfig(c.productType, 1);
    cfg.serial = c.serial;
    // "net-name" becomes devName only on the network link. The USB and MTP rows expect the
    // camera's own name, or for V2 products ZELVIX_Tarn_ followed by the serial.
    DeviceRig rig(c.link, cfg, "net-name");
    LogCapture log;
    ASSERT_TRUE(rig.open());
    ASSERT_TRUE(rig.startup());
    Device& dev = *rig.device;
    EXPECT_TRUE(dev.isInited());
    EXPECT_EQ(dev.productType(), c.productType);
    EXPECT_EQ(rig.d().protoVer(), c.protoVer);
    EXPECT_EQ(dev.devModelCode(), c.modelCode);
    EXPECT_EQ(dev.devSn(), c.devSn);
    // The information keeps the camera's spelling; only the link letter of product type 3 is applied to it.
    EXPECT_EQ(toUpperAscii(dev.devInfo().serialNumber), c.devSn);
    EXPECT_EQ(dev.devName(), c.devName);
    EXPECT_EQ(dev.devSysType(), c.sysType);
    EXPECT_EQ(dev.devVersion(), "1.2.3.4");
    EXPECT_EQ(dev.uuid(), cfg.uuid);
    // socVer is 0 with the default device information; StartupSystemType shows it coming from
    // there (9).
    EXPECT_EQ(dev.socVer(), 0);
    EXPECT_TRUE(log.contains("device version is: 1.2.3.4", 300));
    EXPECT_TRUE(log.contains(std::string("device name is: ") + c.devName, 400));
    EXPECT_TRUE(log.contains("device uuid is: " + uuidText(cfg.uuid), 400));

    // Product type 3 sets the camera clock; off the USB link it also reads the image-parameter ranges.
    const bool kiteAir = c.productType == ZelvixKiteAir;
    // The clock count is taken inside eventually each time it is polled; the range count is read
    // once, right after start-up.
    const auto clockSets = [&] { return acceptedAt(*rig.camera, kClockWire.first, kClockWire.second); };
    const size_t rangeRequests = acceptedAt(*rig.camera, kRangesWire.first, kRangesWire.second);
    if (kiteAir) {
        EXPECT_TRUE(eventually([&] { return clockSets() == 1; }));
        // Product type 3 asks for the ranges once on the network and MTP links and never on USB.
        EXPECT_EQ(rangeRequests, c.link == SimLink::Usb ? 0u : 1u);
    } else {
        EXPECT_EQ(clockSets(), 0u);
        EXPECT_EQ(rangeRequests, 0u);
    }
    // Off the USB link the ranges land in the command API's range table (camsim's zoom range is 100..400).
    const UvcParamRange zoom = rig.d().uvc.ranges()[RangeKind::ZoomAbsolute];
    // The zoom range is only valid where the ranges were requested: product type 3 off USB.
    EXPECT_EQ(zoom.valid, kiteAir && c.link != SimLink::Usb);
    if (zoom.valid) {
        EXPECT_EQ(zoom.min, 100);
        EXPECT_EQ(zoom.max, 400);
    }
    if (c.link == SimLink::Usb) {
        // On USB the brightness getter goes through the standard camera controls and must return
        // 0.
        int brightness = -1;
        EXPECT_EQ(rig.d().camera.cameraGetImageBrightnessR(brightness), 0)
            << "the standard controls are reached";
    }
    if (kiteAir && c.link == SimLink::Usb) {
        EXPECT_EQ(dev.devWifiMode(), "station") << "the camera's Wi-Fi mode is read with its name";
    }
}

// The rows show the link letter applied to product type 3: the camera's AS3... or CS3... is
// reported as BS3... on the network, AS3... on USB and CS3... on MTP. Other products keep the
// camera's letter.
INSTANTIATE_TEST_SUITE_P(
    Links, StartupTest,
    ::testing::Values(StartupCase{"net_kiteair", SimLink::Net, 3, "CS300000000001", 3, "KSA-5118-CW",
                                  "BS300000000001", "net-name", Device::DevSysTypeUnknown},
                      StartupCase{"net_wren2", SimLink::Net, 2, "cs200000000001", 3, "KWA-5304-CE",
                                  "CS200000000001", "net-name", Device::DevSysTypeUnknown},
                      StartupCase{"net_linkbox", SimLink::Net, 7, "AS700000000001", 3, "KHA-5210-CA",
                                  "AS700000000001", "net-name", Device::DevSysTypeUnknown},
                      StartupCase{"usb_kiteair", SimLink::Usb, 3, "AS300000000001", 3, "KSA-5118-CW",
                                  "AS300000000001", "camsim-1", Device::DevSysTypeMain},
                      StartupCase{"usb_wren2p_v2", SimLink::Usb, 0, "CS000000000001", 0, "KWA-5104-CE",
                                  "CS000000000001", "ZELVIX_Tarn_CS000000000001", Device::DevSysTypeMain},
                      StartupCase{"usb_lark4k_v2", SimLink::Usb, 5, "CS500000000001", 0, "KWA-5202-C",
                                  "CS500000000001", "ZELVIX_Tarn_CS500000000001", Device::DevSysTypeMain},
                      StartupCase{"mtp_kiteair", SimLink::Mtp, 3, "AS300000000001", 3, "KSA-5118-CW",
                                  "CS300000000001", "camsim-1", Device::DevSysTypeUnknown},
                      StartupCase{"mtp_ox1p_v2", SimLink::Mtp, 6, "CS600000000001", 0, "KSA-5303-C",
                                  "CS600000000001", "ZELVIX_Tarn_CS600000000001", Device::DevSysTypeUnknown}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

// The serial number from the information text when the camera gives none, and from the UUID when the device
// information is refused.
TEST(StartupSerial, FallsBackToTheInformationTextThenToTheUuid) {
    // With no serial from the camera, the information bytes 17..23 hold 0x11 * (i - 16), that is
    // 0x11 for i = 17 up to 0x77 for i = 23. The device's serial is then "11223344556677", the hex
    // text of those seven bytes.
    camsim::CameraConfig noSerial = camsim::makeCameraConfig(2, 7);
    noSerial.serial.clear();
    for (size_t i = 17; i < 24; ++i)
        noSerial.uuid[i] = static_cast<uint8_t>(0x11 * (i - 16)); // information bytes 17..23
    {
        DeviceRig rig(SimLink::Usb, noSerial);
        LogCapture log;
        ASSERT_TRUE(rig.openAndStart());
        EXPECT_EQ(rig.device->devSn(), "11223344556677");
        EXPECT_TRUE(log.contains("Wrong sn length = 1024, 0", 100));
    }
    camsim::CameraConfig refusedInfo = camsim::makeCameraConfig(2, 7);
    refusedInfo.devInfo = camsim::makeDevInfo(2, 0x01020304, refusedInfo.uuid);
    // Product index 1 makes the host refuse the device information. The serial then falls back to
    // the UUID text from character 10 on, and the product name stays empty.
    refusedInfo.devInfo[0] = 1; // a product index the host does not accept
    {
        DeviceRig rig(SimLink::Usb, refusedInfo);
        LogCapture log;
        ASSERT_TRUE(rig.openAndStart());
        EXPECT_EQ(rig.device->devSn(), uuidText(refusedInfo.uuid).substr(10));
        EXPECT_TRUE(log.contains("error response: Product type = 1, Firmware type = 0, Platform type = 7, "
                                 "Device type = 0",
                                 100));
        EXPECT_EQ(rig.device->devInfo().productName, "");
    }
}

// A nonzero system-type byte decides the result: 1 gives Main and 2 gives Upgrade, even on network
// and MTP. Byte 0 leaves it to the link, so the network gives Unknown and USB gives Main.
TEST(StartupSystemType, ReportedTypeWinsElseTheLinkDecides) {
    struct Case {
        SimLink link;
        uint8_t sysTypeByte;
        Device::DevSysType expected;
    } cases[] = {
        {SimLink::Net, 0, Device::DevSysTypeUnknown}, {SimLink::Usb, 0, Device::DevSysTypeMain},
        {SimLink::Net, 1, Device::DevSysTypeMain},    {SimLink::Usb, 2, Device::DevSysTypeUpgrade},
        {SimLink::Mtp, 2, Device::DevSysTypeUpgrade},
    };
    for (const Case& c : cases) {
        camsim::CameraConfig cfg = camsim::makeCameraConfig(3, 2);
        // The last two arguments put the system-type byte and a SoC version of 9 into the device
        // information; socVer() must read back 9 on each link.
        cfg.devInfo = camsim::makeDevInfo(3, cfg.firmwareVersion, cfg.uuid, c.sysTypeByte, 9);
        DeviceRig rig(c.link, cfg);
        ASSERT_TRUE(rig.openAndStart()) << linkName(c.link);
        EXPECT_EQ(rig.device->devSysType(), c.expected) << linkName(c.link) << " byte " << int(c.sysTypeByte);
        EXPECT_EQ(rig.device->socVer(), 9);
    }
}

// Each case breaks one identity step. Start-up must then return false, leave the device not inited
// and log which step failed.
TEST(StartupFailure, LeavesTheDeviceNotInited) {
    struct Case {
        const char* name;
        SimLink link;
        int productType;
        std::function<void(camsim::CameraConfig&, camsim::Faults&)> breakIt;
        const char* logLine;
    };
    // An ignored question logs ret_val = -3, and one answered with the error bit logs -2.
    const Case cases[] = {
        {"zero uuid", SimLink::Net, 3, [](camsim::CameraConfig& c, camsim::Faults&) { c.uuid = {}; },
         "failed to get device's uuid"},
        {"unanswered uuid", SimLink::Usb, 0,
         [](camsim::CameraConfig&, camsim::Faults& f) { f.ignore.insert(kUuidWire); },
         "error occurred in getDevUuidR, ret_val = -3"},
        {"unanswered version", SimLink::Usb, 3,
         [](camsim::CameraConfig&, camsim::Faults& f) { f.ignore.insert(kVersionWire); },
         "failed to get device's version"},
        {"refused version", SimLink::Mtp, 3,
         [](camsim::CameraConfig&, camsim::Faults& f) { f.errorBit.insert(kVersionWire); },
         "error occurred in getDevVersionR, ret_val = -2"},
        // V2 has no route commands: a V2 camera cannot be registered on the network.
        {"v2 on the network", SimLink::Net, 0, [](camsim::CameraConfig&, camsim::Faults&) {},
         "failed to register route table"},
    };
    for (const Case& c : cases) {
        camsim::CameraConfig cfg = camsim::makeCameraConfig(c.productType, 3);
        camsim::Faults faults;
        c.breakIt(cfg, faults);
        DeviceRig rig(c.link, cfg);
        // Faults are installed before open and startup, so they apply to the start-up exchange.
        rig.camera->setFaults(faults);
        LogCapture log;
        ASSERT_TRUE(rig.open()) << c.name;
        EXPECT_FALSE(rig.startup()) << c.name;
        EXPECT_FALSE(rig.device->isInited()) << c.name;
        EXPECT_TRUE(log.contains(c.logLine)) << c.name;
    }
}

// On each link the program version (set 8, question 105) comes back unchanged as 0x01020305. Once
// the camera answers that question with the error bit, it reads 0 and logs ret_val = -2.
TEST(IdentityQueries, UpgradeProgramVersionOnEachLink) {
    for (SimLink link : {SimLink::Net, SimLink::Usb, SimLink::Mtp}) {
        camsim::CameraConfig cfg = camsim::makeCameraConfig(3, 6);
        cfg.ugProgramVer = 0x01020305;
        DeviceRig rig(link, cfg);
        ASSERT_TRUE(rig.openAndStart()) << linkName(link);
        EXPECT_EQ(getUgProgramVer(rig.d().conn->engine()), 0x01020305u) << linkName(link);
        rig.camera->editFaults([](camsim::Faults& f) { f.errorBit.insert({8, 105}); });
        LogCapture log;
        EXPECT_EQ(getUgProgramVer(rig.d().conn->engine()), 0u) << linkName(link);
        EXPECT_TRUE(log.contains("error occurred in getUgProgramVer, ret_val = -2", 100)) << linkName(link);
    }
}

// A 3-byte program version answer yields 0 and a 2-byte version answer yields an empty string,
// each with a length error naming the received length.
TEST(IdentityQueries, VersionAnswersShorterThanFourBytesAreFailures) {
    // A short answer used to be read from the zeroed buffer: "0.0.0.0" at start-up and a program version of 0
    // that looked like a real one.
    for (SimLink link : {SimLink::Net, SimLink::Usb, SimLink::Mtp}) {
        camsim::CameraConfig cfg = camsim::makeCameraConfig(3, 6);
        cfg.ugProgramVer = 0x01020305;
        DeviceRig rig(link, cfg);
        ASSERT_TRUE(rig.openAndStart()) << linkName(link);
        rig.camera->settings().set(8, 105, {5, 3, 2});
        LogCapture log;
        EXPECT_EQ(getUgProgramVer(rig.d().conn->engine()), 0u) << linkName(link);
        EXPECT_TRUE(log.contains("getUgProgramVer: version length error, received length is 3", 100))
            << linkName(link);
        rig.camera->settings().set(kVersionWire.first, kVersionWire.second, {4, 3});
        EXPECT_EQ(getDevVersionR(rig.d().conn->engine()), "") << linkName(link);
        EXPECT_TRUE(log.contains("getDevVersionR: version length error, received length is 2", 100))
            << linkName(link);
    }
    // An empty version answer during start-up fails the start and leaves the device not inited.
    camsim::CameraConfig cfg = camsim::makeCameraConfig(3, 3);
    DeviceRig rig(SimLink::Usb, cfg);
    rig.camera->settings().set(kVersionWire.first, kVersionWire.second, {});
    LogCapture log;
    ASSERT_TRUE(rig.open());
    EXPECT_FALSE(rig.startup());
    EXPECT_FALSE(rig.device->isInited());
    EXPECT_TRUE(log.contains("failed to get device's version"));
}

TEST(DeviceVideoFormats, FromTheOpenUsbCameraOnly) {
    // USB formats come from the opened camera, before any start-up exchange.
    DeviceRig usb(SimLink::Usb, camsim::makeCameraConfig(2, 8));
    ASSERT_TRUE(usb.open());
    const auto formats = usb.device->videoFormatInfo();
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0].width, 1920);
    EXPECT_EQ(formats[0].height, 1080);
    // The frame rates are 10000000 divided by the frame interval and rounded down: 30 and 15 here.
    EXPECT_EQ(formats[0].maxFrameRate, 30);        // 10000000 / 333333
    EXPECT_EQ(formats[0].minFrameRate, 15);        // 10000000 / 666666
    EXPECT_EQ(formats[0].formatCode, 0x47504A4Du); // "MJPG"

    DeviceRig net(SimLink::Net, camsim::makeCameraConfig(3, 8));
    ASSERT_TRUE(net.open());
    LogCapture log;
    // The network link has no capture filter, so the list is empty and the reason is logged.
    EXPECT_TRUE(net.device->videoFormatInfo().empty());
    EXPECT_TRUE(log.contains("capture filter not inited", 100));
}

// The capture starts after open, so the first start-up line is "net init " followed by the
// announced name.
TEST(StartupLog, NamesTheLinkFirst) {
    DeviceRig rig(SimLink::Net, camsim::makeCameraConfig(3, 4), "announced-name");
    ASSERT_TRUE(rig.open());
    LogCapture log;
    ASSERT_TRUE(rig.startup());
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "net init announced-name");
}

// close stops the loop thread and clears inited. Destroying the device then logs exactly two lines
// in a fixed order, both naming BS300000000005, the serial from makeCameraConfig(3, 5).
TEST(DeviceLifecycle, CloseStopsTheLoopAndDestructionLogsInOrder) {
    auto rig = std::make_unique<DeviceRig>(SimLink::Net, camsim::makeCameraConfig(3, 5));
    ASSERT_TRUE(rig->openAndStart());
    LogCapture log;
    rig->d().close();
    EXPECT_FALSE(rig->device->isInited());
    EXPECT_TRUE(log.contains("exit thread for device: BS300000000005 1", 300));
    log.clear();
    rig->device.reset();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "delete device successfully: BS300000000005 1");
    EXPECT_EQ(lines[1].text, "delete device p successfully: BS300000000005 1");
}

} // namespace
} // namespace korvel::test
