/*
 * Wires the registry together: the constructor fills each empty part with its real counterpart,
 * and start and close bring the two threads up and down in a fixed order. Closing also empties the
 * device list and closes each device through the starter.
 */
#include "korvel/registry/devices_private.h"

#include "korvel/log/log.h"

namespace korvel {

// Members are built in declaration order, so starter, devices, notifier and tasks already exist
// when usb_, detection_ and network_ take references to them.
DevicesPrivate::DevicesPrivate(Parts parts)
    : starter(parts.starter ? std::move(parts.starter) : makeDeviceStarter()),
      host_(parts.host ? std::move(parts.host) : [] { return platform::platformShared(); }),
      scanner_(parts.makeScanner ? parts.makeScanner(*this) : makeNetworkScanner(*this)),
      usb_(devices, notifier, *starter),
      detection_([this] { usb_.runPasses(*host_()); }, [this] { requestNetworkScan(); },
                 [this] { return scanPeriod.load(); }),
      network_(tasks, *scanner_) {}

DevicesPrivate::~DevicesPrivate() {
    close();
}

void DevicesPrivate::start() {
    try {
        detection_.start();
        network_.start();
    } catch (...) {
        close();
        throw;
    }
}

void DevicesPrivate::close() {
    // Set first, so addNetworkCamera turns cameras away while the threads are still stopping.
    closed_ = true;
    detection_.stop();
    network_.stop();
    // Closed outside the list lock: closing joins a device's loop thread, whose callbacks may be waiting for
    // it.
    for (const std::shared_ptr<Device>& device : devices.takeAll())
        starter->close(*device);
}

int DevicesPrivate::requestNetworkScan() {
    // Scanning counts as on when mDNS is enabled or the scanner holds cameras added by address.
    return tasks.requestScan(mdnsScanEnabled.load() || scanner_->hasDirectCameras());
}

int DevicesPrivate::addNetworkCamera(const std::string& address) {
    if (closed_) {
        KLOGE("the registry is closed, cannot add %s", address.c_str());
        return -1;
    }
    return scanner_->addByAddress(address);
}

void DevicesPrivate::setWhiteList(std::list<std::string> list) {
    std::lock_guard<std::mutex> lock(whiteListMutex_);
    whiteList_ = std::move(list);
}

std::list<std::string> DevicesPrivate::whiteList() const {
    std::lock_guard<std::mutex> lock(whiteListMutex_);
    return whiteList_;
}

} // namespace korvel
