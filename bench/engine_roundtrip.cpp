// Measures the request engine on the network link over UDP loopback, in real time:
//  - the round trip of a synchronous getter (median and 99th percentile), and
//  - the CPU time that the loop threads of 100 idle network devices use over 10 seconds.
// The camera is a small responder in this program that answers every request at once.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/log/log.h"
#include "korvel/protocol/device_connection.h"
#include "korvel/protocol/frame_codec.h"

namespace {

using namespace korvel;

class BenchHost : public EngineHost {
public:
    uint32_t devMode() const override { return kLinkNetwork; }
    uint32_t protoVer() const override { return kProtoV3; }
    void onUnsolicited(const DevMsg&) override {}
};

// Answers every V3 request with a 14-byte payload.
class Responder {
public:
    Responder() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Responder() {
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
            if (::poll(&p, 1, 10) <= 0) continue;
            sockaddr_in from{};
            socklen_t fromLen = sizeof(from);
            const ssize_t n =
                ::recvfrom(fd_, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            // Requests only (frame type 0 in flag bits 2-4); keep-alives are one-way.
            if (n < 12 || in[0] != 0xAA || ((in[1] >> 2) & 7) != kFrameRequest) continue;
            DevMsg reply;
            reply.frameType = kFrameResponse;
            reply.seq = getLe16(in + 2);
            reply.receiver = kNodeHostNetwork;
            reply.protoVer = kProtoV3;
            reply.linkMode = kLinkNetwork;
            reply.len = 12 + 14;
            for (int i = 0; i < 14; ++i)
                reply.payload[i] = static_cast<uint8_t>('0' + i % 10);
            const size_t len = encodeFrame(reply, out);
            ::sendto(fd_, out, len, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        }
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void quietSink(int level, const char* format, va_list args, void*) {
    if (level <= kLogError) builtinLogSink(level, format, args, nullptr);
}

double processCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

LinkTarget targetFor(const Responder& camera) {
    LinkTarget target;
    target.sourceIp = "127.0.0.1";
    target.cameraPort = camera.port();
    return target;
}

void measureRoundTrip(const Responder& camera, int samples) {
    BenchHost host;
    DeviceConnection conn(host, targetFor(camera));
    if (conn.open() != 0) {
        std::printf("round trip: could not open the network link\n");
        return;
    }
    std::vector<double> ms;
    int failures = 0;
    for (int i = 0; i < samples; ++i) {
        DevMsg msg = conn.engine().message(5, 6, 7);
        uint8_t answer[kMaxPayload];
        const auto start = std::chrono::steady_clock::now();
        const uint8_t result = conn.engine().sendMsgSync(&msg, answer, sizeof(answer), 1);
        const auto end = std::chrono::steady_clock::now();
        if (result != 14) ++failures;
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("synchronous getter round trip over UDP loopback: %d samples, median %.2f ms, p99 %.2f ms, "
                "min %.2f ms, max %.2f ms, failures %d\n",
                samples, median, p99, ms.front(), ms.back(), failures);
}

void measureIdleLoops(const Responder& camera, int devices, int seconds) {
    std::vector<std::unique_ptr<BenchHost>> hosts;
    std::vector<std::unique_ptr<DeviceConnection>> conns;
    for (int i = 0; i < devices; ++i) {
        hosts.push_back(std::make_unique<BenchHost>());
        conns.push_back(std::make_unique<DeviceConnection>(*hosts.back(), targetFor(camera)));
        if (conns.back()->open() != 0) {
            std::printf("idle loops: could not open device %d\n", i);
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf(
        "%d idle network devices over %.1f s: CPU %.3f s (%.1f%% of one core; includes the responder)\n",
        devices, wall, cpu, 100.0 * cpu / wall);
    for (auto& conn : conns)
        conn->close();
}

} // namespace

int main(int argc, char** argv) {
    int samples = 300;
    int seconds = 10;
    if (argc > 1) samples = std::atoi(argv[1]);
    if (argc > 2) seconds = std::atoi(argv[2]);
    dev_set_log_handler(&quietSink, nullptr);
    Responder camera;
    measureRoundTrip(camera, samples);
    measureIdleLoops(camera, 100, seconds);
    return 0;
}
