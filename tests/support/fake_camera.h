#pragma once
// Small stand-ins for a camera on the network and USB links: they parse what the host writes (by hand, see
// camera_frames.h), record it, and answer through a responder the test sets.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korvel/platform/platform.h"
#include "support/camera_frames.h"

namespace korvel::test {

// What both fakes share: frame parsing, the record of received frames and the responder.
class FakeCameraCore {
public:
    using Responder = std::function<std::vector<Bytes>(const HostFrame&)>;

    explicit FakeCameraCore(bool v3) : v3_(v3) {}
    void setResponder(Responder responder);
    // Parses and records one write from the host; returns the frames to answer with.
    std::vector<Bytes> handle(const uint8_t* data, size_t len);

    std::vector<HostFrame> received() const;
    size_t receivedCount() const;
    // Waits (real time) until at least n frames arrived.
    bool waitForFrames(size_t n, std::chrono::milliseconds timeout) const;
    bool v3() const { return v3_; }

private:
    const bool v3_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<HostFrame> received_;
    Responder responder_;
};

// A response to `request` carrying `payload`, addressed to the host node of the link.
Bytes answer(const HostFrame& request, const Bytes& payload, uint8_t receiverWire, bool errorBit = false);

// A UDP camera on a loopback address with an ephemeral port.
class FakeUdpCamera {
public:
    explicit FakeUdpCamera(bool v3 = true, const std::string& ip = "127.0.0.1");
    ~FakeUdpCamera();

    FakeCameraCore& core() { return core_; }
    uint16_t port() const { return port_; }
    const std::string& ip() const { return ip_; }
    // Answers every request with a payload made from it.
    void answerAll(std::function<Bytes(const HostFrame&)> payloadFor);
    // Sends raw bytes to the host's socket (IPv4 address with the first octet most significant).
    bool sendTo(uint32_t hostAddress, uint16_t hostPort, const Bytes& bytes);

private:
    void serve();

    FakeCameraCore core_;
    const std::string ip_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A USB camera's extension unit and controls behind the platform seam.
struct FakeUvcCamera {
    explicit FakeUvcCamera(bool v3) : core(v3) {}

    FakeCameraCore core;
    std::mutex mutex;
    std::deque<Bytes> outgoing;                    // frames waiting to be read on the message selector
    std::map<uint8_t, Bytes> readBlocks;           // fixed answers of the other selectors
    std::map<uint8_t, std::vector<Bytes>> written; // blocks written on the other selectors
    std::atomic<int> messageReads{0};
    std::atomic<int> notConnectedReads{0}; // the next reads fail with "not connected"
    std::atomic<bool> failWrites{false};
    std::atomic<bool> extensionUnit{true};
    std::vector<platform::VideoFormat> formats;
    std::optional<platform::AudioDeviceInfo> audio;
    std::atomic<int> audioLookups{0};

    void queueToHost(const Bytes& frame);
};

class FakeUvcPlatform final : public platform::Platform {
public:
    void plug(const std::wstring& path, const std::wstring& name, std::shared_ptr<FakeUvcCamera> camera);
    int opens() const { return opens_.load(); }
    // Runs inside every open (set it before the device is opened).
    std::function<void()> onOpen;

    std::vector<platform::VideoDeviceInfo> videoDevices() override;
    std::unique_ptr<platform::UvcDevice> openUvc(const std::wstring& devicePath) override;
    std::unique_ptr<platform::VideoCapture> createCapture() override { return nullptr; }
    std::vector<platform::PortableDeviceInfo> portableDevices() override { return {}; }
    std::unique_ptr<platform::PtpSession> openPtp(const std::wstring&) override { return nullptr; }

private:
    std::mutex mutex_;
    std::vector<platform::VideoDeviceInfo> devices_;
    std::map<std::wstring, std::shared_ptr<FakeUvcCamera>> cameras_;
    std::atomic<int> opens_{0};
};

} // namespace korvel::test
