#pragma once
// A device connection wired to a fake camera on one link, for the engine and loop tests.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/platform/platform.h"
#include "korvel/protocol/device_connection.h"
#include "support/fake_camera.h"

namespace korvel::test {

class TestHost : public EngineHost {
public:
    std::atomic<uint32_t> mode{kLinkNetwork};
    std::atomic<uint32_t> version{kProtoV3};
    std::atomic<int> sysType{0};
    std::atomic<int> fileSteps{0};
    std::atomic<int> statusPolls{0};
    std::function<void(const DevMsg&)> unsolicited;
    std::function<void()> onStatusPoll; // set before the loop starts

    uint32_t devMode() const override { return mode.load(); }
    uint32_t protoVer() const override { return version.load(); }
    int devSysType() const override { return sysType.load(); }
    void fileTransferSteps() override { ++fileSteps; }
    void statusPollStep() override {
        ++statusPolls;
        if (onStatusPoll) onStatusPoll();
    }
    std::string devSn() const override { return "SN0123456789AB"; }
    void onUnsolicited(const DevMsg& msg) override {
        if (unsolicited) unsolicited(msg);
    }
};

// Library time runs fast in these tests: a second takes 200 ms. Faster scales let a busy machine's
// scheduling delays (tens of milliseconds) pass for a camera's one-second time-out.
constexpr double kTestTimeScale = 0.2;

enum class LinkKind { kNetV3, kNetV2, kUsbV3, kUsbV2, kMtpV3 };

struct LinkCase {
    const char* name;
    LinkKind kind;
};
inline std::ostream& operator<<(std::ostream& out, const LinkCase& c) {
    return out << c.name;
}

// An MTP endpoint that hands frames to a fake camera core and queues its answers.
class FakeMtpEndpoint : public MtpEndpoint {
public:
    explicit FakeMtpEndpoint(bool v3) : core(v3) {}
    int sendMessage(const uint8_t* frame, size_t len) override;
    int receiveMessage(uint8_t* buffer, size_t capacity) override;
    int query(uint32_t parameter, std::vector<uint8_t>& data) override;
    void queueToHost(const Bytes& frame);

    FakeCameraCore core;
    std::vector<uint8_t> programVersion;

private:
    std::mutex mutex_;
    std::vector<Bytes> incoming_;
};

class Rig {
public:
    explicit Rig(LinkKind kind);
    ~Rig();

    bool v3() const {
        return kind_ == LinkKind::kNetV3 || kind_ == LinkKind::kUsbV3 || kind_ == LinkKind::kMtpV3;
    }
    bool usb() const { return kind_ == LinkKind::kUsbV3 || kind_ == LinkKind::kUsbV2; }
    FakeCameraCore& camera();
    // The host's wire node id on this link.
    uint8_t hostWire() const;
    // Makes the camera answer every request with the payload the function gives.
    void answerAll(std::function<Bytes(const HostFrame&)> payloadFor);
    void answerNothing();
    // Puts a frame on the way to the host (on USB it is read only while an answer is due).
    void toHost(const Bytes& frame);
    Bytes reply(const Reply& r) const { return v3() ? buildV3(r) : buildV2(r); }

    int open();
    Engine& engine() { return conn->engine(); }

    TestHost host;
    std::unique_ptr<FakeUdpCamera> udp;
    std::shared_ptr<FakeUvcCamera> uvc;
    std::shared_ptr<FakeUvcPlatform> platform;
    std::shared_ptr<FakeMtpEndpoint> mtp;
    std::unique_ptr<DeviceConnection> conn;

private:
    LinkKind kind_;
};

// The request for logical set 5, id 6 (serial number) to node 7, with an optional payload.
DevMsg serialNumberRequest(Engine& engine, const Bytes& payload = {});

} // namespace korvel::test
