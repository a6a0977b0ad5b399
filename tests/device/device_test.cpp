// A Device before any link is opened: what construction fixes and what the accessors report.
#include "korvel/Device.h"

#include <gtest/gtest.h>

#include <memory>

#include "korvel/device/device_private.h"
#include "korvel/device/status_dispatch.h"
#include "support/log_capture.h"

using namespace korvel;

namespace {

// The id is taken by value and its address is handed to the constructor. It lives only until
// makeDevice returns.
std::unique_ptr<Device> makeDevice(DeviceId id) {
    return std::make_unique<Device>(&id);
}

// A USB id carries a video path and the UVC mode. A network id, below, carries a product code and
// the network mode.
DeviceId usbId(const wchar_t* path) {
    DeviceId id;
    id.videoDevPath = path;
    id.mode = Device::DevModeUvc;
    return id;
}

DeviceId netId(int productCode) {
    DeviceId id;
    id.productCode = productCode;
    id.mode = Device::DevModeNet;
    return id;
}

} // namespace

// On USB the product type and frame version follow from the video path; on the network they follow
// from the product code. netId(3) gives product 3 with version 3, and netId(8) gives unknown with
// version 0. A new device is never inited and keeps the mode from its id.
TEST(Device, ConstructionFixesProductTypeAndFrameVersion) {
    struct Case {
        DeviceId id;
        ZelvixProductType type;
        int protoVer;
    } cases[] = {
        {usbId(L"\\\\?\\usb#vid_3564&pid_fef6&mi_00#7&1&0&0000#{x}"), ZelvixKiteAir, 3},
        {usbId(L"\\\\?\\usb#vid_1234&pid_fef6#x"), ZelvixUnknown, 0},
        {usbId(L"\\\\?\\usb#vid_6e30&pid_fef0#x"), ZelvixWren2P, 0},
        {netId(3), ZelvixKiteAir, 3},
        {netId(7), ZelvixLinkbox, 3},
        {netId(8), ZelvixUnknown, 0},
    };
    for (const auto& c : cases) {
        auto device = makeDevice(c.id);
        EXPECT_EQ(device->productType(), c.type);
        EXPECT_EQ(DeviceInternals::of(*device)->protoVer(), static_cast<uint32_t>(c.protoVer));
        EXPECT_FALSE(device->isInited());
        EXPECT_EQ(device->devMode(), c.id.mode);
    }
}

// An unknown type is resolved from productName and platform when productType() is asked. The
// second rename changes nothing, because the first result is kept.
TEST(Device, UnknownProductTypeIsDerivedFromTheDeviceInformation) {
    auto device = makeDevice(netId(8));
    DevicePrivate* d = DeviceInternals::of(*device);
    d->info.productName = "Zelvix_lark";
    d->info.platform = "SSC339G";
    EXPECT_EQ(device->productType(), ZelvixLark4K);
    d->info.productName = "Zelvix_ox_1P";
    EXPECT_EQ(device->productType(), ZelvixLark4K) << "stored once derived";
}

TEST(Device, FinderRecordAccessors) {
    DeviceId id = usbId(L"usb#vid_3564&pid_fef8");
    id.videoFriendlyName = L"ZELVIX cam";
    id.audioDevPath = L"audio#1";
    id.audioFriendlyName = L"ZELVIX mic";
    id.wifiSsid = "net";
    id.bleMac = "aa:bb";
    auto device = makeDevice(id);
    EXPECT_EQ(device->videoDevPath(), L"usb#vid_3564&pid_fef8");
    EXPECT_EQ(device->videoFriendlyName(), L"ZELVIX cam");
    EXPECT_EQ(device->audioDevPath(), L"audio#1");
    EXPECT_EQ(device->audioFriendlyName(), L"ZELVIX mic");
    EXPECT_EQ(device->devWifiSsid(), "net");
    EXPECT_EQ(device->devBleMac(), "aa:bb");
    // narrowDevPath returns the same path as a narrow string.
    EXPECT_EQ(DeviceInternals::of(*device)->narrowDevPath(), "usb#vid_3564&pid_fef8");
}

// The address is the first non-empty of source, wired and wireless. All three empty gives an empty
// string.
TEST(Device, DeviceIpIsTheFirstKnownAddress) {
    struct Case {
        const char *source, *wired, *wireless, *expected;
    } cases[] = {
        {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.1"},
        {"", "10.0.0.2", "10.0.0.3", "10.0.0.2"},
        {"", "", "10.0.0.3", "10.0.0.3"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        DeviceId id = netId(3);
        id.sourceIp = c.source;
        id.wiredIp = c.wired;
        id.wirelessIp = c.wireless;
        EXPECT_EQ(makeDevice(id)->devIp(), c.expected);
    }
}

TEST(Device, NetworkAccessorsReadTheStatusCache) {
    auto device = makeDevice(netId(3));
    EXPECT_EQ(device->devWifiMode(), "null");
    EXPECT_EQ(device->devWifiMac(), "null");
    EXPECT_EQ(device->devWirelessIp(), "0.0.0.0");
    EXPECT_EQ(device->devWiredIp(), "0.0.0.0");

    // system > network > wireless {mode 2, ap {ip 192.168.88.1, mac 0a:1b:2c:3d:4e:5f}},
    //                    wired {iface {ip 172.16.0.9}}, record {status 1, duration 42}, kcp_connections 3
    const std::vector<uint8_t> bytes = {
        0x12, 0x30, 0x1A, 0x2E, // system > network
        0x2A, 0x16, 0x08, 0x02, 0x1A, 0x12, 0x12, 0x06, 0x0A, 0x04, 0xC0, 0xA8, 0x58, 0x01, // wireless, ap ip
        0x1A, 0x08, 0x0A, 0x06, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F,                         // ap mac
        0x22, 0x0A, 0x0A, 0x08, 0x12, 0x06, 0x0A, 0x04, 0xAC, 0x10, 0x00, 0x09,             // wired ip
        0x42, 0x04, 0x10, 0x01, 0x18, 0x2A,                                                 // record
        0x4A, 0x02, 0x08, 0x03};                                                            // kcp_connections
    DevicePrivate* d = DeviceInternals::of(*device);
    // The bytes are fed in as an unsolicited status message. The accessors below then read the
    // values cached from it, and the update time becomes positive.
    dispatchUnsolicited(DispatchTarget{d->state, 3, "x", {}}, 1, 120, bytes.data(), bytes.size());
    EXPECT_EQ(device->cameraStatus().data[0], 60);
    EXPECT_EQ(device->devWifiMode(), "ap");
    EXPECT_EQ(device->devWirelessIp(), "192.168.88.1");
    EXPECT_EQ(device->devWifiMac(), "0a:1b:2c:3d:4e:5f");
    EXPECT_EQ(device->devWiredIp(), "172.16.0.9");
    EXPECT_EQ(device->devRecordStatus(), 1);
    EXPECT_EQ(device->devRecordDuration(), 42u);
    EXPECT_EQ(device->devKcpConnectedCount(), 3);
    EXPECT_GT(device->devCameraUpdateTime(), 0);

    d->state.setWifiMode(2);
    EXPECT_EQ(device->devWifiMac(), "00:00:00:00:00:00") << "a mode learnt apart clears that mode's MAC";
}

// The loop writes five slots, but only slots 0..3 are stored. Slot 4 and slot -1 read back as
// empty strings.
TEST(Device, ResourcePathsHaveFourSlots) {
    auto device = makeDevice(netId(3));
    for (unsigned slot = 0; slot < 5; ++slot)
        device->setLocalResourcePath("mini" + std::to_string(slot), "full" + std::to_string(slot), slot);
    EXPECT_EQ(device->localFileMiniPath(0), "mini0");
    EXPECT_EQ(device->localFilePath(3), "full3");
    EXPECT_EQ(device->localFilePath(4), "");
    EXPECT_EQ(device->localFileMiniPath(4), "");
    EXPECT_EQ(device->localFilePath(-1), "");
}

// With no new version known, the result is 2. A newer new version gives 1, and an older one gives
// 0, which is also stored in upgradeNeededState.
TEST(Device, UpgradeNeed) {
    auto device = makeDevice(netId(3));
    DeviceInternals::of(*device)->version = "1.2.3.4";
    EXPECT_EQ(device->isUpgradeNeeded(), 2);
    device->setNewFwVer("1.2.3.10");
    EXPECT_EQ(device->isUpgradeNeeded(), 1);
    DeviceInternals::of(*device)->version = "2.0.0.0";
    device->setNewFwVer("1.9.9.9");
    EXPECT_EQ(device->isUpgradeNeeded(), 0);
    EXPECT_EQ(DeviceInternals::of(*device)->upgradeNeededState, 0);
}

TEST(Device, SmallStateAccessors) {
    auto device = makeDevice(netId(3));
    // socVer reads 0 until the information sets socVersion.
    EXPECT_EQ(device->socVer(), 0) << "unknown SoC version";
    DeviceInternals::of(*device)->info.socVersion = 7;
    EXPECT_EQ(device->socVer(), 7);
    device->setDevSysType(Device::DevSysTypeUpgrade);
    EXPECT_EQ(device->devSysType(), Device::DevSysTypeUpgrade);
    device->setDevMode(Device::DevModeMtp);
    EXPECT_EQ(device->devMode(), Device::DevModeMtp);
    device->nextRefreshDevStatus(95);
    EXPECT_EQ(device->stateCnt(), 95);
    EXPECT_FALSE(device->getDevPosChangedFlag());
    device->setDevPosChangedFlag(true);
    EXPECT_TRUE(device->getDevPosChangedFlag());
    EXPECT_FALSE(device->is4K());
    DeviceInternals::of(*device)->info.productName = "Zelvix_kiteair";
    DeviceInternals::of(*device)->info.platform = "SSC359G";
    // is4K turns true once productName and platform name a 4K pairing.
    EXPECT_TRUE(device->is4K());
    EXPECT_TRUE(Device::isValidDevInfo("Zelvix_kiteair", "KA_E", "SSC359G"));
}

// Installing the callbacks alone fires nothing. Only after enableDevStatusCallback(true) do the
// event and status callbacks run. Installing a null event callback then stops the events while the
// gate stays open.
TEST(Device, CallbacksAndGate) {
    auto device = makeDevice(netId(3));
    DevicePrivate* d = DeviceInternals::of(*device);
    int events = 0, statuses = 0;
    device->setDevEventNotifyCallbackFunc([&](void*, int, const void*) { ++events; }, nullptr);
    device->setDevStatusCallbackFunc([&](void*, const void*) { ++statuses; }, nullptr);
    d->state.notify(1009, nullptr, true);
    d->state.deliverStatus(CameraStatus{});
    EXPECT_EQ(events, 0);
    EXPECT_EQ(statuses, 0);
    device->enableDevStatusCallback(true);
    d->state.notify(1009, nullptr, true);
    d->state.deliverStatus(CameraStatus{});
    EXPECT_EQ(events, 1);
    EXPECT_EQ(statuses, 1);
    device->setDevEventNotifyCallbackFunc(nullptr, nullptr);
    d->state.notify(1009, nullptr, true);
    EXPECT_EQ(events, 1);
}

// The device and its private part each log one line at level 400, in that order, both carrying the
// serial.
TEST(Device, DestructionLogsDeviceThenPrivatePart) {
    test::LogCapture log;
    {
        auto device = makeDevice(netId(3));
        DeviceInternals::of(*device)->serial = "B1234";
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "delete device successfully: B1234 1");
    EXPECT_EQ(lines[0].level, 400);
    EXPECT_EQ(lines[1].text, "delete device p successfully: B1234 1");
    EXPECT_EQ(lines[1].level, 400);
}
