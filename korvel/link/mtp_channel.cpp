/*
 * Holds the endpoint that frames go through, and the MtpDevice when open() created it. Each
 * operation copies the shared endpoint pointer under the lock and then calls it unlocked. A
 * close() or attach() during a transfer therefore cannot destroy the endpoint in use.
 */
#include "korvel/link/mtp_channel.h"

#include "korvel/mtp/mtp_device.h"

namespace korvel {

MtpChannel::MtpChannel(std::wstring devicePath) : devicePath_(std::move(devicePath)) {}

int MtpChannel::open() {
    // isOpen() looks at the endpoint, so an attached test endpoint also makes open() return 0
    // without opening anything.
    if (isOpen()) return 0;
    auto device = std::make_shared<MtpDevice>(devicePath_);
    if (!device->open()) return -1;
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = device;
    endpoint_ = std::move(device);
    return 0;
}

void MtpChannel::close() {
    attach(nullptr);
}

void MtpChannel::attach(std::shared_ptr<MtpEndpoint> endpoint) {
    std::shared_ptr<MtpDevice> previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        endpoint_ = std::move(endpoint);
        // Attaching any endpoint also drops the device, so device() is null after attach() even
        // when the endpoint is not.
        previous = std::move(device_);
        device_.reset();
    }
    // Released outside the lock: the last holder closes the session and joins its event thread.
}

std::shared_ptr<MtpDevice> MtpChannel::device() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_;
}

std::shared_ptr<MtpEndpoint> MtpChannel::endpoint() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return endpoint_;
}

int MtpChannel::send(const uint8_t* frame, size_t len) {
    std::shared_ptr<MtpEndpoint> ep = endpoint();
    return ep ? ep->sendMessage(frame, len) : -1;
}

int MtpChannel::receive(uint8_t* buffer, size_t capacity) {
    std::shared_ptr<MtpEndpoint> ep = endpoint();
    return ep ? ep->receiveMessage(buffer, capacity) : -1;
}

int MtpChannel::query(uint32_t parameter, std::vector<uint8_t>& data) {
    std::shared_ptr<MtpEndpoint> ep = endpoint();
    return ep ? ep->query(parameter, data) : -1;
}

} // namespace korvel
