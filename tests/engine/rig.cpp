/*
 * Builds the test rig. The constructor picks one fake camera for the link kind: a UDP camera for
 * either network kind, a fake UVC camera plugged into a fake platform for either USB kind, or an
 * MTP endpoint for MTP. It then creates the DeviceConnection over that camera. camera(),
 * answerAll() and toHost() reach whichever fake is set, so a test talks to one camera core
 * whatever the link. The destructor drops the connection before undoing the global platform and
 * time scale.
 */
#include "rig.h"

#include <algorithm>
#include <cstring>

namespace korvel::test {

int FakeMtpEndpoint::sendMessage(const uint8_t* frame, size_t len) {
    // Each frame the host writes goes to the camera core, and every frame the core answers with is
    // queued for a later receiveMessage, so replies reach the host only when it reads.
    for (const Bytes& reply : core.handle(frame, len))
        queueToHost(reply);
    return 0;
}

int FakeMtpEndpoint::receiveMessage(uint8_t* buffer, size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns -1 both when nothing is queued and when the oldest frame does not fit; in the second
    // case that frame stays at the front, so later reads with the same capacity fail too.
    if (incoming_.empty() || incoming_.front().size() > capacity) return -1;
    const Bytes frame = incoming_.front();
    incoming_.erase(incoming_.begin());
    std::memcpy(buffer, frame.data(), frame.size());
    return static_cast<int>(frame.size());
}

int FakeMtpEndpoint::query(uint32_t parameter, std::vector<uint8_t>& data) {
    // Only the upgrade program version query is answered, and only once a test has set
    // programVersion.
    if (parameter != kMtpQueryUpgradeProgramVersion || programVersion.empty()) return -1;
    data = programVersion;
    return 0;
}

void FakeMtpEndpoint::queueToHost(const Bytes& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.push_back(frame);
}

Rig::Rig(LinkKind kind) : kind_(kind) {
    // Set first, so the connection is built and runs under the fast test time scale.
    Clock::setTimeScaleForTesting(kTestTimeScale);
    LinkTarget target;
    switch (kind) {
    case LinkKind::kNetV3:
    case LinkKind::kNetV2:
        host.mode = kLinkNetwork;
        udp = std::make_unique<FakeUdpCamera>(v3());
        target.sourceIp = udp->ip();
        target.cameraPort = udp->port();
        break;
    case LinkKind::kUsbV3:
    case LinkKind::kUsbV2:
        host.mode = kLinkUsbVideo;
        uvc = std::make_shared<FakeUvcCamera>(v3());
        platform = std::make_shared<FakeUvcPlatform>();
        platform->plug(L"usb#vid_3564&pid_fef6#cam0", L"ZELVIX Cam", uvc);
        platform::setPlatform(platform);
        target.videoDevicePath = L"usb#vid_3564&pid_fef6#cam0";
        target.videoFriendlyName = L"ZELVIX Cam";
        break;
    case LinkKind::kMtpV3:
        host.mode = kLinkMtp;
        mtp = std::make_shared<FakeMtpEndpoint>(true);
        target.videoDevicePath = L"mtp-device-0";
        break;
    }
    host.version = v3() ? kProtoV3 : 0;
    conn = std::make_unique<DeviceConnection>(host, target);
    // The MTP endpoint can be attached only once conn exists, since it is reached through conn's
    // links.
    if (mtp) conn->links().mtp.attach(mtp);
}

Rig::~Rig() {
    // The connection goes first, while the fake platform and time scale it may still use are in
    // place.
    conn.reset();
    if (platform) platform::setPlatform(nullptr);
    Clock::setTimeScaleForTesting(1.0);
}

int Rig::open() {
    return conn->open();
}

FakeCameraCore& Rig::camera() {
    return udp ? udp->core() : uvc ? uvc->core : mtp->core;
}

uint8_t Rig::hostWire() const {
    // Any network rig, V2 included, gets the network V3 host id; USB and MTP rigs pick by
    // protocol.
    if (udp) return kWireHostNetV3;
    return v3() ? kWireHostUsbV3 : kWireHostV2;
}

void Rig::answerAll(std::function<Bytes(const HostFrame&)> payloadFor) {
    const uint8_t wire = hostWire();
    camera().setResponder([payloadFor, wire](const HostFrame& f) -> std::vector<Bytes> {
        // One-way frames get no answer; each request gets exactly one reply, built with the host's
        // wire id.
        if (f.frameType != kFrameRequest) return {};
        return {answer(f, payloadFor(f), wire)};
    });
}

void Rig::answerNothing() {
    camera().setResponder(nullptr);
}

void Rig::toHost(const Bytes& frame) {
    if (udp)
        udp->sendTo(conn->links().net.localAddress(), conn->links().net.localPort(), frame);
    else if (uvc)
        uvc->queueToHost(frame);
    else
        mtp->queueToHost(frame);
}

DevMsg serialNumberRequest(Engine& engine, const Bytes& payload) {
    DevMsg msg = engine.message(5, 6, 7);
    std::copy(payload.begin(), payload.end(), msg.payload);
    // len counts a 12-byte header plus the payload; a 3-byte payload gives 15.
    msg.len = static_cast<uint16_t>(12 + payload.size());
    return msg;
}

} // namespace korvel::test
