// What a network announcement writes into a known network camera and into the same camera's USB connection.
#include <gtest/gtest.h>

#include "korvel/registry/net_device_refresh.h"

namespace korvel {
namespace {

NetDeviceRecord announcement(const std::string& wifiMode) {
    NetDeviceRecord record;
    record.deviceName = "Desk";
    record.wifiMode = wifiMode;
    record.wifiMac = "0a:1b:2c:3d:4e:5f";
    record.wirelessIp = "192.168.5.20";
    record.wiredIp = "10.1.2.3";
    record.sourceIp = "10.1.2.3";
    record.ssid = "Lab";
    record.bleMac = "aa:bb:cc:dd:ee:01";
    return record;
}

TEST(NetDeviceRefresh, UsbTwinReportsTheAnnouncement) {
    struct Case {
        const char* wifiMode;
        const char* reportedMode;
        const char* reportedMac;
        const char* reportedWirelessIp;
    };
    const Case cases[] = {
        {"ap", "ap", "0a:1b:2c:3d:4e:5f", "192.168.5.20"},
        {"station", "station", "0a:1b:2c:3d:4e:5f", "192.168.5.20"},
        {"mesh", "null", "null", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wifiMode);
        DeviceId id;
        id.videoDevPath = L"/dev/video9";
        id.mode = Device::DevModeUvc;
        Device twin(&id);
        refreshUsbTwin(twin, announcement(c.wifiMode));
        EXPECT_EQ(twin.devWifiMode(), c.reportedMode);
        EXPECT_EQ(twin.devWifiMac(), c.reportedMac);
        EXPECT_EQ(twin.devWirelessIp(), c.reportedWirelessIp);
        EXPECT_EQ(twin.devWiredIp(), "10.1.2.3");
        EXPECT_EQ(twin.devWifiSsid(), "Lab");
        EXPECT_EQ(twin.devName(), "Desk");
        EXPECT_EQ(twin.devBleMac(), "aa:bb:cc:dd:ee:01");
    }
}

TEST(NetDeviceRefresh, NetworkCameraTakesNameAndAddressesEventOnlyOnRename) {
    DeviceId id;
    id.devName = "Desk";
    id.wiredIp = "10.9.9.9";
    id.mode = Device::DevModeNet;
    Device device(&id);
    int renames = 0;
    // The counter grows only for kDevNameChangedEvent, so other events the refresh may raise don't
    // count.
    device.setDevEventNotifyCallbackFunc(
        [&](void*, int code, const void*) { renames += code == kDevNameChangedEvent; }, nullptr);

    NetDeviceRecord record = announcement("station");
    record.deviceName = "Hall";
    refreshNetDevice(device, record);
    EXPECT_EQ(device.devName(), "Hall");
    EXPECT_EQ(device.devIp(), "10.1.2.3");
    EXPECT_EQ(device.devWifiSsid(), "Lab");
    EXPECT_EQ(renames, 1);

    // The same name again raises no second rename event.
    refreshNetDevice(device, record);
    EXPECT_EQ(renames, 1);
}

} // namespace
} // namespace korvel
