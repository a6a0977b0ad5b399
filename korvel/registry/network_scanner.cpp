#include "korvel/registry/network_scanner.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "korvel/base/ascii.h"
#include "korvel/base/clock.h"
#include "korvel/device/device_private.h"
#include "korvel/log/log.h"
#include "korvel/registry/devices_private.h"
#include "korvel/registry/mdns_query_run.h"
#include "korvel/registry/mdns_sockets.h"
#include "korvel/registry/mdns_unicast.h"
#include "korvel/registry/net_device_refresh.h"
#include "korvel/registry/net_scan_rules.h"

namespace korvel {
namespace {

constexpr int kStatusWaits = 4;
constexpr int kStatusRetryMs = 500;
// Byte 0 of the status block once the camera has reported its status.
constexpr unsigned char kStatusReported = 60;
// A direct query waits this long for the answer, twice: a lost datagram costs one more try, a silent address
// gives up within three seconds.
constexpr int kDirectQueryWaitMs = 1500;
constexpr int kDirectQueryAttempts = 2;

int heartbeatTicksOf(Device& device) {
    DevicePrivate* d = DeviceInternals::of(device);
    return d->conn ? d->conn->loop().heartbeatTicks() : 0;
}

class MdnsNetworkScanner : public NetworkScanner {
public:
    explicit MdnsNetworkScanner(DevicesPrivate& registry) : registry_(registry) {}

    void threadStarted() override { sockets_.refresh(); }

    // closeAll logs "Closed socket(s)" itself.
    void threadEnding() override { sockets_.closeAll(); }

    void scan() override {
        std::vector<NetDeviceRecord> records;
        const std::vector<in_addr> direct = directAddresses();
        // A request that only the cameras added by address brought (scans switched off) sends no multicast.
        if (registry_.mdnsScanEnabled.load() || direct.empty())
            queryNetDeviceRecords(sockets_, registry_.scanPeriod.load(), records);
        for (const in_addr& address : direct)
            queryCameraAt(address, kDirectQueryWaitMs, kDirectQueryAttempts, records);
        dropSilentCameras();
        for (const NetDeviceRecord& record : walkRecords(records))
            addNetDevice(record);
        KLOGD("scanDevByMdns end...");
    }

    int addByAddress(const std::string& text) override {
        in_addr address{};
        if (!parseIpv4Address(text, address)) {
            KLOGE("not an IPv4 address: \"%s\"", text.c_str());
            return -1;
        }
        std::vector<NetDeviceRecord> records;
        if (queryCameraAt(address, kDirectQueryWaitMs, kDirectQueryAttempts, records) <= 0 ||
            records.empty()) {
            KLOGW("no camera answered at %s", text.c_str());
            return -3;
        }
        const NetDeviceRecord& record = records.front();
        if (!recordHasAddress(record)) {
            KLOGW("the camera at %s gave no usable address", text.c_str());
            return -3;
        }
        rememberDirect(address);
        const bool known = registry_.devices.locked([&](DeviceList::Devices& list) {
            Device* device = findNet(list, record.bleMac);
            if (device) refreshKnown(list, *device, record);
            return device != nullptr;
        });
        if (known) return 0;
        logNetDeviceRecord(record);
        return addNetDevice(record) ? 0 : -3;
    }

    bool hasDirectCameras() const override {
        std::lock_guard lock(directMutex_);
        return !direct_.empty();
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
                // The camera under upgrade goes quiet while it reboots; its departure is not news.
                if (registry_.notifier.isUnderUpgrade(sn)) {
                    KLOGD("remove net device during upgrade: %s", sn.c_str());
                    continue;
                }
                registry_.notifier.notify(sn, false);
            }
        });
        // Closing joins the device's loop thread, whose callbacks may wait for the list lock.
        for (const std::shared_ptr<Device>& device : gone)
            registry_.starter->close(*device);
    }

    static Device* findNet(DeviceList::Devices& list, const std::string& bleMac) {
        for (const std::shared_ptr<Device>& device : list) {
            if (device->devMode() == Device::DevModeNet && asciiEqualsIgnoreCase(device->devBleMac(), bleMac))
                return device.get();
        }
        return nullptr;
    }

    std::vector<in_addr> directAddresses() const {
        std::lock_guard lock(directMutex_);
        std::vector<in_addr> out;
        for (uint32_t a : direct_)
            out.push_back(in_addr{a});
        return out;
    }

    void rememberDirect(const in_addr& address) {
        std::lock_guard lock(directMutex_);
        direct_.insert(address.s_addr);
    }

    // A camera the application named by address is admitted whatever the white list says: the list filters
    // what scans find, not what the application asks for.
    bool admitted(const std::list<std::string>& whiteList, const NetDeviceRecord& record) const {
        if (whiteListAdmits(whiteList, record.bleMac)) return true;
        in_addr source{};
        if (!parseIpv4Address(record.sourceIp, source)) return false;
        std::lock_guard lock(directMutex_);
        return direct_.count(source.s_addr) != 0;
    }

    // Refreshes the cameras already known; returns the records of new ones, to be added without the lock.
    std::vector<NetDeviceRecord> walkRecords(const std::vector<NetDeviceRecord>& records) {
        const std::list<std::string> whiteList = registry_.whiteList();
        std::vector<NetDeviceRecord> fresh;
        registry_.devices.locked([&](DeviceList::Devices& list) {
            for (const NetDeviceRecord& record : records) {
                if (!admitted(whiteList, record)) continue;
                Device* known = findNet(list, record.bleMac);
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

    // True when the camera is in the list afterwards. Scans (network thread) and direct adds (application
    // threads) come through here one at a time, so one camera never gets two entries.
    bool addNetDevice(const NetDeviceRecord& record) {
        std::lock_guard adding(addMutex_);
        const bool listed = registry_.devices.locked(
            [&](DeviceList::Devices& list) { return findNet(list, record.bleMac) != nullptr; });
        if (listed) return true;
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
            return false;
        }
        if (!starter.startUp(*device)) {
            KLOGE("net device init failed: %s", record.deviceName.c_str());
            starter.close(*device);
            return false;
        }
        if (!statusReported(*device)) {
            KLOGW("device wait camera status failed");
            starter.close(*device);
            return false;
        }

        const std::string sn = device->devSn();
        const bool underUpgrade = registry_.notifier.isUnderUpgrade(sn);
        // Paused before it is listed, so that the upgrade task never finds it running.
        if (underUpgrade) starter.pauseForUpgrade(*device);
        registry_.devices.append(device);
        if (underUpgrade) {
            KLOGD("add net device during upgrade: %s", sn.c_str());
            return true;
        }
        KLOGD("add net device: %s", sn.c_str());
        registry_.notifier.notify(sn, true);
        return true;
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
    std::mutex addMutex_;
    mutable std::mutex directMutex_;
    std::set<uint32_t> direct_; // addresses the application added cameras by, network byte order
};

} // namespace

std::unique_ptr<NetworkScanner> makeNetworkScanner(DevicesPrivate& registry) {
    return std::make_unique<MdnsNetworkScanner>(registry);
}

} // namespace korvel
