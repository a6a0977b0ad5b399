// camsim: serves simulated network cameras on loopback addresses until SIGINT or SIGTERM.
//   camsim --count N [--base-ip 127.0.0.10] [--product 3] [--mdns IFADDR]
// Each camera answers direct discovery queries on its own address; with --mdns they also answer mDNS queries
// on the interface holding IFADDR.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/camera.h"
#include "sim/camera_mdns.h"
#include "sim/loopback.h"
#include "sim/status_report.h"

namespace {

struct Options {
    int count = 1;
    std::string baseIp = "127.0.0.10";
    int product = 3;
    std::string mdnsInterface; // empty: no announcements
};

int usage() {
    std::fprintf(stderr, "usage: camsim --count N [--base-ip 127.0.0.10] [--product 0..8] [--mdns IFADDR]\n");
    return 2;
}

bool parseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool parse(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--count") && hasValue) {
            if (!parseInt(argv[++i], 1, 250, opt.count)) return false;
        } else if (!std::strcmp(argv[i], "--base-ip") && hasValue) {
            opt.baseIp = argv[++i];
        } else if (!std::strcmp(argv[i], "--product") && hasValue) {
            if (!parseInt(argv[++i], 0, 8, opt.product)) return false;
        } else if (!std::strcmp(argv[i], "--mdns") && hasValue) {
            opt.mdnsInterface = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) return usage();

    // Block the stop signals before any thread starts so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::vector<std::shared_ptr<camsim::Camera>> cameras;
    std::vector<std::unique_ptr<camsim::MdnsResponder>> announcers;
    for (int i = 0; i < opt.count; ++i) {
        const auto ip = camsim::loopbackAddress(opt.baseIp, i);
        if (!ip) {
            std::fprintf(stderr, "camsim: no loopback address %d after %s\n", i, opt.baseIp.c_str());
            return 1;
        }
        auto camera = std::make_shared<camsim::Camera>(
            camsim::makeCameraConfig(opt.product, i + 1, camsim::Link::Network));
        if (!camera->serveUdp(*ip)) {
            std::fprintf(stderr, "camsim: cannot serve %s:9999\n", ip->c_str());
            return 1;
        }
        // Every camera answers direct discovery queries on its own address (Devices::addNetworkCamera,
        // korvelctl --camera), which needs neither multicast nor root.
        auto direct = std::make_unique<camsim::MdnsResponder>(camsim::mdnsIdentityFor(camera->config(), *ip),
                                                              *ip, true);
        if (!direct->start()) {
            std::fprintf(stderr, "camsim: cannot answer direct queries on %s:5353\n", ip->c_str());
            return 1;
        }
        announcers.push_back(std::move(direct));
        if (!opt.mdnsInterface.empty()) {
            auto announcer = std::make_unique<camsim::MdnsResponder>(
                camsim::mdnsIdentityFor(camera->config(), *ip), opt.mdnsInterface);
            if (!announcer->start()) {
                std::fprintf(stderr, "camsim: cannot answer mDNS on %s\n", opt.mdnsInterface.c_str());
                return 1;
            }
            announcers.push_back(std::move(announcer));
        }
        std::printf("%s %s\n", ip->c_str(), camera->config().serial.c_str());
        cameras.push_back(std::move(camera));
    }
    std::fflush(stdout);

    // A camera reports its status once a host talks to it; the host lists it only after that report.
    const timespec reportPeriod{0, 250 * 1000 * 1000};
    while (sigtimedwait(&stopSignals, nullptr, &reportPeriod) < 0) {
        for (const auto& camera : cameras)
            if (camera->hostEndpoint()) camera->sendStatus(camsim::encodeStatusReport({}));
    }
    return 0;
}
