// Measures the request engine in real time:
//  - the round trip of a synchronous getter against the simulated camera over UDP loopback and over the
//    simulated USB link (median and 99th percentile);
//  - 8 application threads issuing getters to one camera at once (throughput, 99th percentile, and that
//    every caller gets its own answer);
//  - the CPU time the loop threads of 100 idle network devices use over 10 seconds.
// Usage: bench_engine_roundtrip [samples] [idle seconds]
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/log/log.h"
#include "korvel/protocol/device_connection.h"
#include "korvel/protocol/frame_codec.h"
#include "sim/camera.h"
#include "sim/loopback.h"
#include "sim/sim_platform.h"

namespace {

using namespace korvel;
using Ms = std::chrono::duration<double, std::milli>;

// Minimal engine host: reports the fixed device mode given at construction, always protocol V3,
// and drops every unsolicited message.
class BenchHost : public EngineHost {
public:
    explicit BenchHost(uint32_t mode) : mode_(mode) {}
    uint32_t devMode() const override { return mode_; }
    uint32_t protoVer() const override { return kProtoV3; }
    void onUnsolicited(const DevMsg&) override {}

private:
    uint32_t mode_;
};

// A camera for the concurrent callers: answers every V3 request with the request's sequence number and
// payload, so that each caller can tell its own answer. Requests only; one-way frames get no answer.
class EchoCamera {
public:
    EchoCamera() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Binding to loopback with port 0 lets the kernel pick a free port; getsockname then reads
        // back which one it chose.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The server thread starts last, after fd_ and port_ are set, because serve() reads fd_
        // from the first poll.
        thread_ = std::thread([this] { serve(); });
    }
    // Stop, join, then close: closing before the join could leave serve() polling or reading a
    // closed descriptor.
    ~EchoCamera() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    void serve() {
        uint8_t in[2048];
        uint8_t out[kFrameBufferSize];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 10 ms poll timeout makes the loop recheck stop_ at least that often, which
            // bounds how long the destructor's join can wait.
            if (::poll(&p, 1, 10) <= 0) continue;
            sockaddr_in from{};
            socklen_t fromLen = sizeof(from);
            const ssize_t n =
                ::recvfrom(fd_, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            // Anything shorter than the 12-byte frame header is dropped without an answer.
            if (n < 12) continue;
            // Requests only (frame type 0 in flag bits 2-4); keep-alives are one-way.
            if (in[0] != 0xAA || ((in[1] >> 2) & 7) != kFrameRequest) continue;
            DevMsg request;
            // The sequence number is read little-endian from bytes 2-3 of the frame; the reply
            // carries it both in its header and as the first two payload bytes.
            request.seq = getLe16(in + 2);
            request.len = 12;
            DevMsg reply;
            reply.frameType = kFrameResponse;
            reply.seq = request.seq;
            reply.receiver = kNodeHostNetwork;
            reply.protoVer = kProtoV3;
            reply.linkMode = kLinkNetwork;
            const size_t payloadLen = request.len > 12 ? request.len - 12 : 0;
            reply.len = static_cast<uint16_t>(12 + 2 + payloadLen);
            putLe16(reply.payload, request.seq);
            std::copy(request.payload, request.payload + payloadLen, reply.payload + 2);
            // encodeFrame serialises the reply into out and returns the byte count that sendto
            // sends back to the sender's address.
            const size_t len = encodeFrame(reply, out);
            ::sendto(fd_, out, len, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        }
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    // Atomic because the destructor writes it on one thread while serve() reads it on the camera
    // thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Forwards only messages at or below kLogError to the built-in sink, so the benchmark's printed
// lines are not drowned in engine logging.
void quietSink(int level, const char* format, va_list args, void*) {
    if (level <= kLogError) builtinLogSink(level, format, args, nullptr);
}

// Sums user and system CPU time of the whole process, all threads included, in seconds.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Percentiles {
    double median = 0, p99 = 0, min = 0, max = 0;
};

// Takes the samples by value so sorting does not reorder the caller's vector; empty input gives
// all zeros. With 300 samples the median is index 150 and p99 is index min(299, 297) = 297.
Percentiles percentiles(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.front(), ms.back()};
}

// Serial-number getters (logical set 5, id 6 to node 7) against one camera, one after the other.
void measureRoundTrip(const char* label, uint32_t mode, const LinkTarget& target, int samples) {
    BenchHost host(mode);
    DeviceConnection conn(host, target);
    if (conn.open() != 0) {
        std::printf("%s: could not open the link\n", label);
        return;
    }
    std::vector<double> ms;
    int failures = 0;
    // Only the sendMsgSync call is timed; building the message and the pause between samples stay
    // outside the measurement.
    for (int i = 0; i < samples; ++i) {
        DevMsg msg = conn.engine().message(5, 6, 7);
        uint8_t answer[kMaxPayload];
        const auto start = std::chrono::steady_clock::now();
        const uint8_t result = conn.engine().sendMsgSync(&msg, answer, sizeof(answer), 1);
        ms.push_back(Ms(std::chrono::steady_clock::now() - start).count());
        // Any result other than 14 counts as a failure, but the sample's time is still recorded.
        if (result != 14) ++failures;
        // An application's getters come now and then: one right after another waits for the write pacing.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    conn.close();
    const Percentiles p = percentiles(ms);
    std::printf("%s: %d samples, median %.2f ms, p99 %.2f ms, min %.2f ms, max %.2f ms, failures %d\n", label,
                samples, p.median, p.p99, p.min, p.max, failures);
}

void measureConcurrentCallers(int threads, int perThread) {
    EchoCamera camera;
    BenchHost host(kLinkNetwork);
    LinkTarget target;
    target.sourceIp = "127.0.0.1";
    target.cameraPort = camera.port();
    DeviceConnection conn(host, target);
    if (conn.open() != 0) {
        std::printf("concurrent callers: could not open the link\n");
        return;
    }
    // One vector per thread lets each caller append its timings without a lock; they are merged
    // only after every thread has joined.
    std::vector<std::vector<double>> ms(threads);
    std::atomic<int> wrong{0}, failures{0};
    // The clock starts before the threads are created, so the throughput figure includes thread
    // start-up.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        // Everything is captured by reference except t, which each thread needs as its own copy
        // for its mark and its slot in ms.
        callers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                DevMsg msg = conn.engine().message(5, 6, 7);
                // The caller's own mark: the camera echoes it after the sequence number.
                msg.payload[0] = static_cast<uint8_t>(t);
                msg.payload[1] = static_cast<uint8_t>(i);
                msg.len = 12 + 2;
                uint8_t answer[kMaxPayload] = {};
                const auto begin = std::chrono::steady_clock::now();
                const uint8_t result = conn.engine().sendMsgSync(&msg, answer, sizeof(answer), 5);
                ms[t].push_back(Ms(std::chrono::steady_clock::now() - begin).count());
                // A successful answer must be exactly 2 bytes, and those bytes must equal this
                // caller's sequence number; otherwise it is counted as an answer meant for another
                // caller.
                if (result != 2) {
                    ++failures;
                } else if (getLe16(answer) != msg.seq) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& c : callers)
        c.join();
    // Elapsed time is taken after every caller has joined, so getters per second is the total
    // sample count divided by it, e.g. 200 getters in 0.5 s gives 400/s.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    conn.close();
    std::vector<double> all;
    for (const auto& v : ms)
        all.insert(all.end(), v.begin(), v.end());
    const Percentiles p = percentiles(all);
    std::printf("%d threads x %d getters to one camera over UDP loopback: %.1f getters/s, median %.2f ms, "
                "p99 %.2f ms, max %.2f ms, failures %d, answers to another caller %d\n",
                threads, perThread, all.size() / seconds, p.median, p.p99, p.max, failures.load(),
                wrong.load());
}

void measureIdleLoops(int devices, int seconds) {
    // A port that takes the keep-alives and never answers.
    const int sink = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(sink, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(sink, reinterpret_cast<sockaddr*>(&addr), &len);
    LinkTarget target;
    target.sourceIp = "127.0.0.1";
    target.cameraPort = ntohs(addr.sin_port);

    // Hosts are kept behind unique_ptr so each one stays at a fixed address while the vector
    // grows, since every DeviceConnection is built from a reference to its host.
    std::vector<std::unique_ptr<BenchHost>> hosts;
    std::vector<std::unique_ptr<DeviceConnection>> conns;
    for (int i = 0; i < devices; ++i) {
        hosts.push_back(std::make_unique<BenchHost>(kLinkNetwork));
        conns.push_back(std::make_unique<DeviceConnection>(*hosts.back(), target));
        if (conns.back()->open() != 0) {
            std::printf("idle loops: could not open device %d\n", i);
            return;
        }
    }
    // The 200 ms pause keeps the work of opening the connections out of the CPU measurement
    // window.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // This is whole-process CPU, so it counts every connection's loop thread plus the nearly idle
    // main thread.
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("%d idle network devices over %.1f s: CPU %.3f s (%.2f%% of one core)\n", devices, wall, cpu,
                100.0 * cpu / wall);
    for (auto& conn : conns)
        conn->close();
    ::close(sink);
}

} // namespace

int main(int argc, char** argv) {
    int samples = 300;
    int seconds = 10;
    // atoi does no validation; text that is not a number gives 0 samples or 0 idle seconds.
    if (argc > 1) samples = std::atoi(argv[1]);
    if (argc > 2) seconds = std::atoi(argv[2]);
    // The quiet sink is installed before any connection is opened, so setup logging is filtered
    // too.
    dev_set_log_handler(&quietSink, nullptr);

    {
        auto camera = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(3, 0));
        const std::string ip = camsim::freeLoopbackAddress();
        camera->serveUdp(ip);
        LinkTarget target;
        target.sourceIp = ip;
        measureRoundTrip("synchronous getter round trip over UDP loopback (camsim)", kLinkNetwork, target,
                         samples);
        // The UDP server is stopped only after measureRoundTrip has closed its connection.
        camera->stopUdp();
    }
    {
        auto camera = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(3, 1, camsim::Link::Usb));
        auto sim = std::make_shared<camsim::SimPlatform>();
        LinkTarget target;
        target.videoDevicePath = sim->plugUsb(camera);
        // The simulated platform is installed before the measurement so the engine reaches the
        // path that plugUsb returned through it. It is cleared afterwards, before the network-only
        // measurements that follow.
        platform::setPlatform(sim);
        measureRoundTrip("synchronous getter round trip over the simulated USB link (camsim)", kLinkUsbVideo,
                         target, samples);
        platform::setPlatform(nullptr);
    }
    // 8 threads each issue 25 getters, 200 in all.
    measureConcurrentCallers(8, 25);
    measureIdleLoops(100, seconds);
    return 0;
}
