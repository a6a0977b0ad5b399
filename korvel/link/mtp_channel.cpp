#include "korvel/link/mtp_channel.h"

namespace korvel {

MtpChannel::MtpChannel(std::wstring devicePath) : devicePath_(std::move(devicePath)) {}

int MtpChannel::open() {
    // The portable-device object that implements the endpoint is not part of the library yet.
    return isOpen() ? 0 : -1;
}

void MtpChannel::close() {
    attach(nullptr);
}

void MtpChannel::attach(std::shared_ptr<MtpEndpoint> endpoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    endpoint_ = std::move(endpoint);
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
