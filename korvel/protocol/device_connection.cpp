/*
 * Wires one device's links, request engine and loop thread together and opens or closes them as a
 * unit. open picks the opener by the host's current link mode, and each opener starts the loop
 * only after its link opened. close stops the loop before emptying the queue, so no loop step runs
 * against a queue being drained.
 */
#include "korvel/protocol/device_connection.h"

#include "korvel/link/link_messages.h"

namespace korvel {

DeviceConnection::DeviceConnection(EngineHost& host, const LinkTarget& target)
    : host_(host), target_(target), links_(target), engine_(host, links_),
      loop_(host, engine_, [this] { routeSetKeepAlive(*this, false); }) {
    // A new file request wakes the loop, so the transfer step runs without waiting for other work.
    fileRequests_.setListener([this] { loop_.wake(); });
    links_.usb.setReopenHandler([this] { reopenUvc(); });
}

DeviceConnection::~DeviceConnection() {
    close();
}

int DeviceConnection::open() {
    switch (devMode()) {
    case kLinkUsbVideo:
        return openUvc();
    case kLinkNetwork:
        return openNet();
    case kLinkMtp:
        return openMtp();
    // Mode 3 (kLinkNetworkIdx1) and every other value have no opener here.
    default:
        return -1;
    }
}

int DeviceConnection::openUvc() {
    // Under the queue mutex so that the open cannot interleave with a transmit or receive step.
    std::lock_guard<std::recursive_mutex> lock(engine_.queue().mutex());
    if (links_.usb.open() != 0) return -1;
    loop_.start();
    return 0;
}

int DeviceConnection::reopenUvc() {
    int rc = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(engine_.queue().mutex());
        // Close and open both happen under the queue mutex, so no transmit or receive step sees
        // the link half reopened.
        links_.usb.close();
        rc = links_.usb.open();
    }
    // Called outside the lock and whatever rc is, so the host learns of the new handle even when
    // the open failed.
    host_.usbReopened();
    return rc;
}

int DeviceConnection::openNet() {
    if (links_.net.open(target_.sourceIp, target_.wiredIp, target_.wirelessIp) != 0) return -1;
    loop_.start();
    return 0;
}

int DeviceConnection::openMtp() {
    if (links_.mtp.open() != 0) return -1;
    loop_.start();
    return 0;
}

void DeviceConnection::close() {
    loop_.stop();
    engine_.clearQueue();
}

} // namespace korvel
