#include "korvel/registry/network_scanner.h"

#include <vector>

#include "korvel/base/ascii.h"
#include "korvel/base/clock.h"
#include "korvel/device/device_private.h"
#include "korvel/log/log.h"
#include "korvel/registry/devices_private.h"
#include "korvel/registry/mdns_query_run.h"
#include "korvel/registry/mdns_sockets.h"
#include "korvel/registry/net_device_refresh.h"
#include "korvel/registry/net_scan_rules.h"

namespace korvel {
namespace {

constexpr int kStatusWaits = 4;
constexpr int kStatusRetryMs = 500;
// Byte 0 of the status block once the camera has reported its status.
constexpr unsigned char kStatusReported = 60;

int heartbeatTicksOf(Device& device) {
    DevicePrivate* d = DeviceInternals::of(device);
    return d->conn ? d->conn->loop().heartbeatTicks() : 0;
}

class MdnsNetworkScanner : public NetworkScanner {
public:
    explicit MdnsNetworkScanner(DevicesPrivate& registry) : registry_(registry) {}

    void threadStarted() override { sockets_.refresh(); }

    void threadEnding() override {
        const size_t count = sockets_.size();
        sockets_.closeAll();
        KLOGD("Closed socket%s", count > 1 ? "s" : "");
    }

    void scan() override {
        std::vector<NetDeviceRecord> records;
        queryNetDeviceRecords(sockets_, registry_.scanPeriod.load(), records);
        dropSilentCameras();
        for (const NetDeviceRecord& record : walkRecords(records))
            addNetDevice(record);
        KLOGD("scanDevByMdns end...");
    }

private:
    void dropSilentCameras() {
        const int limit = registry_.heartbeatLimit.load();
        DeviceList::Devices gone;
        registry_.devices.locked([&](DeviceList::Devices& list) {
            for (auto it = list.begin(); it != list.end();) {
                Device& device = **it;
                if (device.devMode() != Device::DevModeNet ||
                    !heartbeatExpired(heartbeatTicksOf(device), limit)) {
                    ++it;
                    continue;
                }
                KLOGW("heartbeat check timeout, dev %s disconnect", device.devName().c_str());
                device.enableDevStatusCallback(false);
                const std::string sn = device.devSn();
                gone.splice(gone.end(), list, it++);
                registry_.notifier.notify(sn, false);
            }
        });
        // Closing joins the device's loop thread, whose callbacks may wait for the list lock.
        for (const std::shared_ptr<Device>& device : gone)
            registry_.starter->close(*device);
    }

    // Refreshes the cameras already known; returns the records of new ones, to be added without the lock.
    std::vector<NetDeviceRecord> walkRecords(const std::vector<NetDeviceRecord>& records) {
        const std::list<std::string> whiteList = registry_.whiteList();
        std::vector<NetDeviceRecord> fresh;
        registry_.devices.locked([&](DeviceList::Devices& list) {
            for (const NetDeviceRecord& record : records) {
                if (!whiteListAdmits(whiteList, record.bleMac)) continue;
                Device* known = nullptr;
                for (const std::shared_ptr<Device>& device : list) {
                    if (device->devMode() == Device::DevModeNet &&
                        asciiEqualsIgnoreCase(device->devBleMac(), record.bleMac)) {
                        known = device.get();
                        break;
                    }
                }
                if (known) {
                    refreshKnown(list, *known, record);
                } else if (recordHasAddress(record)) {
                    logNetDeviceRecord(record);
                    fresh.push_back(record);
                }
            }
        });
        return fresh;
    }

    static void refreshKnown(DeviceList::Devices& list, Device& device, const NetDeviceRecord& record) {
        refreshNetDevice(device, record);
        const std::string twinSn = usbTwinSerial(device.devSn());
        if (twinSn.empty()) return;
        for (const std::shared_ptr<Device>& other : list) {
            if (other->devMode() == Device::DevModeUvc && other->devSn() == twinSn)
                refreshUsbTwin(*other, record);
        }
    }

    void addNetDevice(const NetDeviceRecord& record) {
        DeviceId id;
        id.wiredIp = record.wiredIp;
        id.wirelessIp = record.wirelessIp;
        id.sourceIp = record.sourceIp;
        id.devName = record.deviceName;
        id.wifiMode = record.wifiMode;
        id.wifiMac = record.wifiMac;
        id.wifiSsid = record.ssid;
        id.bleMac = record.bleMac;
        id.productCode = netDeviceProductCode(record.productType);
        id.mode = Device::DevModeNet;
        std::shared_ptr<Device> device = registry_.starter->make(id);
        KLOGD("try to add net device: %s %s", record.deviceName.c_str(), record.ssid.c_str());

        DeviceStarter& starter = *registry_.starter;
        if (starter.open(*device) != 0) {
            KLOGE("add new net device failed");
            return;
        }
        if (!starter.startUp(*device)) {
            KLOGE("net device init failed: %s", record.deviceName.c_str());
            starter.close(*device);
            return;
        }
        if (!statusReported(*device)) {
            KLOGW("device wait camera status failed");
            starter.close(*device);
            return;
        }

        const std::string sn = device->devSn();
        const bool underUpgrade = registry_.notifier.isUnderUpgrade(sn);
        // Paused before it is listed, so that the upgrade task never finds it running.
        if (underUpgrade) starter.pauseForUpgrade(*device);
        registry_.devices.append(device);
        if (underUpgrade) {
            KLOGD("add net device during upgrade: %s", sn.c_str());
            return;
        }
        KLOGD("add net device: %s", sn.c_str());
        registry_.notifier.notify(sn, true);
    }

    bool statusReported(Device& device) {
        for (int attempt = 0; attempt < kStatusWaits; ++attempt) {
            CameraStatus status{};
            if (registry_.starter->pollStatus(device, status) == 0 && status.data[0] == kStatusReported)
                return true;
            Clock::sleepMs(kStatusRetryMs);
        }
        return false;
    }

    DevicesPrivate& registry_;
    MdnsSocketTable sockets_;
};

} // namespace

std::unique_ptr<NetworkScanner> makeNetworkScanner(DevicesPrivate& registry) {
    return std::make_unique<MdnsNetworkScanner>(registry);
}

} // namespace korvel
