/*
 * Implements the fake cameras. FakeCameraCore parses each host write, records it under its mutex,
 * wakes waiters and then asks the responder for reply frames. FakeUdpCamera runs that loop on a
 * bound UDP socket from its own thread and sends replies back to the sender's address.
 * FakeUvcDevice does the same on the extension unit's message selector, queuing replies in
 * FakeUvcCamera::outgoing until the host reads them. FakeUvcPlatform maps device paths to shared
 * FakeUvcCamera objects and hands out a new FakeUvcDevice on each open.
 */
#include "support/fake_camera.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::test {

void FakeCameraCore::setResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

// Bytes that do not parse are neither recorded nor answered. The responder is copied under the
// lock and called after the lock is released. This lets a responder call back into this core, for
// example received(), without deadlocking on the non-recursive mutex.
std::vector<Bytes> FakeCameraCore::handle(const uint8_t* data, size_t len) {
    std::optional<HostFrame> frame = parseHostFrame(data, len, v3_);
    if (!frame) return {};
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(*frame);
        responder = responder_;
    }
    arrived_.notify_all();
    return responder ? responder(*frame) : std::vector<Bytes>{};
}

std::vector<HostFrame> FakeCameraCore::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

size_t FakeCameraCore::receivedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
}

// The predicate is checked under the lock, so frames that arrived before the call count. It
// returns false when the timeout passes with fewer than n frames recorded.
bool FakeCameraCore::waitForFrames(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return received_.size() >= n; });
}

// The reply keeps the request's sequence number and command fields so the host can match it. The
// frame type stays the Reply default of a response, and the layout follows the request's version.
Bytes answer(const HostFrame& request, const Bytes& payload, uint8_t receiverWire, bool errorBit) {
    Reply reply;
    reply.seq = request.seq;
    reply.receiverWire = receiverWire;
    reply.cmdSetWire = request.cmdSetWire;
    reply.cmdIdWire = request.cmdIdWire;
    reply.payload = payload;
    reply.errorBit = errorBit;
    return request.v3 ? buildV3(reply) : buildV2(reply);
}

// ---- UDP ------------------------------------------------------------------------------------------------

FakeUdpCamera::FakeUdpCamera(bool v3, const std::string& ip) : core_(v3), ip_(ip) {
    // sin_port is left zero so the system picks the port, which getsockname then reads back. The
    // serving thread starts only after port_ is set.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeUdpCamera::~FakeUdpCamera() {
    // serve() rechecks stop_ at least every 5 ms, so the join returns shortly. The socket is
    // closed only after the thread has exited.
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

void FakeUdpCamera::answerAll(std::function<Bytes(const HostFrame&)> payloadFor) {
    core_.setResponder([payloadFor](const HostFrame& f) -> std::vector<Bytes> {
        // Only requests (frame type 0) are answered. Every reply is addressed to the V3 network
        // host node, whatever the frame version.
        if (f.frameType != 0) return {};
        return {answer(f, payloadFor(f), kWireHostNetV3)};
    });
}

void FakeUdpCamera::serve() {
    uint8_t buf[2048];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 5 ms poll timeout bounds how long a stop waits. Timeouts and errors just loop back
        // to recheck stop_.
        if (::poll(&p, 1, 5) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        // A datagram longer than the 2048-byte buffer is cut to that size before parsing.
        const ssize_t n = ::recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0) continue;
        for (const Bytes& reply : core_.handle(buf, static_cast<size_t>(n)))
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
}

// hostAddress is in host order and converted here, so 0x7F000001 becomes 127.0.0.1. Returns true
// only when the whole datagram was sent.
bool FakeUdpCamera::sendTo(uint32_t hostAddress, uint16_t hostPort, const Bytes& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(hostAddress);
    to.sin_port = htons(hostPort);
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
           static_cast<ssize_t>(bytes.size());
}

// ---- USB ------------------------------------------------------------------------------------------------

void FakeUvcCamera::queueToHost(const Bytes& frame) {
    std::lock_guard<std::mutex> lock(mutex);
    outgoing.push_back(frame);
}

namespace {

constexpr uint8_t kMessageSelector = 2;

class FakeUvcDevice final : public platform::UvcDevice {
public:
    explicit FakeUvcDevice(std::shared_ptr<FakeUvcCamera> camera) : cam_(std::move(camera)) {}

    bool initExtensionUnit() override { return cam_->extensionUnit.load(); }

    // Every read first zeroes the block. While notConnectedReads is positive, each read uses up
    // one and fails without touching the queue. Message-selector reads pop at most one queued
    // frame, copying up to the block size, and still succeed with zeros when nothing is waiting.
    // Other selectors return their fixed block, or zeros if none is set.
    int xuGet(uint8_t selector, platform::XuBlock& block) override {
        block.fill(0);
        if (cam_->notConnectedReads.load() > 0) {
            --cam_->notConnectedReads;
            return platform::kErrNotConnected;
        }
        std::lock_guard<std::mutex> lock(cam_->mutex);
        if (selector == kMessageSelector) {
            ++cam_->messageReads;
            if (!cam_->outgoing.empty()) {
                const Bytes& f = cam_->outgoing.front();
                std::copy_n(f.begin(), std::min(f.size(), block.size()), block.begin());
                cam_->outgoing.pop_front();
            }
            return platform::kOk;
        }
        auto it = cam_->readBlocks.find(selector);
        if (it != cam_->readBlocks.end())
            std::copy_n(it->second.begin(), std::min(it->second.size(), block.size()), block.begin());
        return platform::kOk;
    }

    // With failWrites set, every write fails before anything is recorded. Writes to other
    // selectors are stored per selector. A message-selector write passes the whole block, padding
    // included, to the core, and the replies are queued for later reads.
    int xuSet(uint8_t selector, const platform::XuBlock& block) override {
        if (cam_->failWrites.load()) return platform::kErrFailed;
        if (selector != kMessageSelector) {
            std::lock_guard<std::mutex> lock(cam_->mutex);
            cam_->written[selector].emplace_back(block.begin(), block.end());
            return platform::kOk;
        }
        for (const Bytes& reply : cam_->core.handle(block.data(), block.size()))
            cam_->queueToHost(reply);
        return platform::kOk;
    }

    bool hasVideoProcAmp() override { return true; }
    bool hasCameraControl() override { return true; }
    bool hasVideoProcNode() override { return false; }
    bool hasCameraTerminalNode() override { return true; }
    // The control interfaces are reported present above, yet every control call here answers
    // kErrNoInterface.
    int procAmpGet(int, int32_t&, int32_t&) override { return platform::kErrNoInterface; }
    int procAmpSet(int, int32_t, int32_t) override { return platform::kErrNoInterface; }
    int procAmpRange(int, platform::ControlRange&) override { return platform::kErrNoInterface; }
    int cameraControlGet(int, int32_t&, int32_t&) override { return platform::kErrNoInterface; }
    int cameraControlSet(int, int32_t, int32_t) override { return platform::kErrNoInterface; }
    int cameraControlRange(int, platform::ControlRange&) override { return platform::kErrNoInterface; }
    int powerLineFrequencyGet(int32_t&) override { return platform::kErrNoInterface; }
    int powerLineFrequencySet(int32_t) override { return platform::kErrNoInterface; }
    int powerLineFrequencyRange(platform::ControlRange&) override { return platform::kErrNoInterface; }
    int panRelativeRange(platform::ControlRange&) override { return platform::kErrNoInterface; }
    int tiltRelativeRange(platform::ControlRange&) override { return platform::kErrNoInterface; }
    int putPanTilt(int32_t, int32_t, int32_t) override { return platform::kErrNoInterface; }
    std::vector<platform::VideoFormat> videoFormats() override { return cam_->formats; }
    std::optional<platform::AudioDeviceInfo> pairedAudio() override {
        // Each lookup is counted so a test can see how often the host asked.
        ++cam_->audioLookups;
        return cam_->audio;
    }

private:
    std::shared_ptr<FakeUvcCamera> cam_;
};

} // namespace

// Plugging the same path twice adds a second list entry but replaces the camera behind that path.
void FakeUvcPlatform::plug(const std::wstring& path, const std::wstring& name,
                           std::shared_ptr<FakeUvcCamera> camera) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back({name, path});
    cameras_[path] = std::move(camera);
}

std::vector<platform::VideoDeviceInfo> FakeUvcPlatform::videoDevices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_;
}

// An unknown path returns null and is not counted. onOpen runs while mutex_ is held, so it must
// not call plug, videoDevices or openUvc on this platform. Every device opened on a path shares
// its camera, so a setting changed on the camera reaches all open handles.
std::unique_ptr<platform::UvcDevice> FakeUvcPlatform::openUvc(const std::wstring& devicePath) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cameras_.find(devicePath);
    if (it == cameras_.end()) return nullptr;
    ++opens_;
    if (onOpen) onOpen();
    return std::make_unique<FakeUvcDevice>(it->second);
}

} // namespace korvel::test
