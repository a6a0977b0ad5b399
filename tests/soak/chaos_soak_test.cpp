// Chaos soak: many simulated cameras (network cameras on loopback, USB cameras on camsim's platform)
// misbehave at random (answers dropped, delayed, duplicated, corrupted and reordered, garbage floods, error
// bits, extension-unit failures, heartbeats that stop, disconnect notices, USB cameras unplugged) while
// application threads call getters, setters and callback getters on random cameras, one thread sends mask
// images to the USB cameras and fetches them back, and one thread sets and clears the device-changed
// callback. Checks no call hangs, every call and transfer returns a documented result, no callback fires
// twice, the files on both sides match what each transfer reported, the registry converges to exactly the
// cameras present once the faults stop, and threads and memory come back to their starting level once the
// cameras leave.
//
// Knobs (environment): KORVEL_SOAK_SECONDS (chaos phase, default 12), KORVEL_SOAK_NET (network cameras,
// default 12), KORVEL_SOAK_USB (USB cameras, default 4), KORVEL_SOAK_THREADS (application threads, default
// 4), KORVEL_SOAK_SEED (random seed, default from the clock; printed). The full scale is 50 network and 8 USB
// cameras with 8 threads.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/clock.h"
#include "korvel/log/log.h"
#include "korvel/protocol/engine.h"
#include "korvel/registry/devices_private.h"
#include "sim/camera.h"
#include "sim/camera_mdns.h"
#include "sim/loopback.h"
#include "sim/mdns_responder.h"
#include "sim/sim_platform.h"
#include "sim/status_report.h"
#include "sim_support/device_rig.h"
#include "soak/resource_traffic.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVEL_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVEL_SOAK_SANITIZED 1
#endif
#endif

namespace korvel {
namespace {

using SteadyClock = std::chrono::steady_clock;

int envInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::atoi(text);
}

// A field of /proc/self/status in its own unit (kB for memory).
long procStatus(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = SteadyClock::now() + limit;
    while (SteadyClock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

struct NetCamera {
    NetCamera(const std::string& base, int index)
        : address(camsim::loopbackAddress(base, index).value_or("")),
          config(camsim::makeCameraConfig(3, index + 1)), camera(std::make_shared<camsim::Camera>(config)),
          identity(camsim::mdnsIdentityFor(config, address)), responder(identity, address, true) {}
    std::string address;
    camsim::CameraConfig config;
    std::shared_ptr<camsim::Camera> camera;
    camsim::MdnsIdentity identity;
    camsim::MdnsResponder responder;
};

struct UsbCamera {
    std::shared_ptr<camsim::Camera> camera;
    std::wstring path; // empty while unplugged
};

// One asynchronous callback request: how often its callback fired.
struct Request {
    std::atomic<int> fired{0};
    bool queued = false;
    std::weak_ptr<Device> device;
};

// What the application threads are doing right now, for the watchdog.
struct CallSlot {
    std::atomic<int64_t> startedNs{0}; // 0 when idle
    std::atomic<const char*> what{""};
};

struct Figures {
    std::atomic<long> calls{0};
    // Calls by result: index 0 counts 0, index n counts -n.
    std::array<std::atomic<long>, 8> byResult{};
    std::atomic<long> undocumented{0};
    std::atomic<long> asyncSent{0};
    std::atomic<long> callbacks{0};
    std::atomic<long> doubleCallbacks{0};
    std::atomic<long> neverFired{0};
    std::atomic<long> faults{0};
    std::atomic<long> unplugs{0};
    std::atomic<long> heartbeatStops{0};
    std::atomic<long> garbageFloods{0};
    std::atomic<long> disconnects{0};
    std::atomic<long> callbackFlips{0};
    std::atomic<long> notices{0};
};

// Keeps the library's log lines out of the output and only counts them: a soak of minutes logs millions of
// lines, which a recording sink would hold until the memory check.
class LogCounter {
public:
    LogCounter() {
        dev_get_log_handler(&previousHandler_, &previousUser_);
        dev_set_log_handler(&LogCounter::sink, this);
    }
    ~LogCounter() { dev_set_log_handler(previousHandler_, previousUser_); }
    LogCounter(const LogCounter&) = delete;
    LogCounter& operator=(const LogCounter&) = delete;
    long lines() const { return lines_.load(); }
    long errors() const { return errors_.load(); }

private:
    static void sink(int level, const char*, va_list, void* user) {
        auto* self = static_cast<LogCounter*>(user);
        ++self->lines_;
        if (level <= kLogError) ++self->errors_;
    }
    std::atomic<long> lines_{0};
    std::atomic<long> errors_{0};
    dev_log_handler previousHandler_ = nullptr;
    void* previousUser_ = nullptr;
};

void onAsync(void* context, const void*) {
    auto* request = static_cast<Request*>(context);
    request->fired.fetch_add(1);
}

class ChaosSoak : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setTimeScaleForTesting(test::kDeviceTestTimeScale);
        platform::setPlatform(sim);
    }
    void TearDown() override {
        platform::setPlatform(nullptr);
        Clock::setTimeScaleForTesting(1.0);
    }

    std::shared_ptr<camsim::SimPlatform> sim = std::make_shared<camsim::SimPlatform>();
};

// A call that takes longer than this (real time) counts as hung. The slowest documented call is a synchronous
// request waiting out its time-out; library time runs fast here, so this is a wide margin.
constexpr std::chrono::seconds kCallBound{20};

// Library time runs twenty times faster than real time here, so the registry's default heartbeat limit (6 s)
// would be 0.3 s of real time: a loaded machine or ThreadSanitizer holding a loop thread back that long would
// drop a healthy camera. The limit is set to this much real time instead; cameras still leave at once on a
// disconnect notice.
constexpr std::chrono::seconds kRealHeartbeatLimit{3};

// The registry's own pace, in library time: a scan every five detection passes of a second, each direct
// camera asked twice for 1.5 s at most, a new camera's start-up and status waits. Convergence is allowed this
// many scans (in real time, at the test's scale) on top of a fixed margin for a slow machine.
constexpr std::chrono::seconds kLibraryScanCycle{5 + 3};
constexpr int kConvergenceScans = 40;

std::chrono::seconds realTimeOf(std::chrono::seconds library, int scans) {
    const double seconds = static_cast<double>(library.count()) * scans * test::kDeviceTestTimeScale;
    return std::chrono::seconds(60 + static_cast<long>(seconds));
}

TEST_F(ChaosSoak, ManyCamerasUnderRandomFaults) {
    const int seconds = envInt("KORVEL_SOAK_SECONDS", 12);
    const int netCount = envInt("KORVEL_SOAK_NET", 12);
    const int usbCount = envInt("KORVEL_SOAK_USB", 4);
    const int appThreads = envInt("KORVEL_SOAK_THREADS", 4);
    const unsigned seed = static_cast<unsigned>(envInt(
        "KORVEL_SOAK_SEED", static_cast<int>(SteadyClock::now().time_since_epoch().count() & 0x7fffffff)));
    std::printf("soak: %d s, %d network + %d USB cameras, %d application threads, seed %u\n", seconds,
                netCount, usbCount, appThreads, seed);

    // ThreadSanitizer starts a thread of its own with the process's second thread: start one first, so that
    // the baseline counts it.
    std::thread([] {}).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long threadsAtStart = procStatus("Threads");
    const long rssAtStart = procStatus("VmRSS");
    Figures fig;
    double convergedIn = -1;
    long logLines = 0, logErrors = 0;
    std::deque<Request> requests; // kept to the end: late callbacks still find their record
    std::mutex requestsMutex;

    {
        LogCounter log;
        // Cameras.
        const std::string base = camsim::freeLoopbackAddress(9999);
        std::vector<std::unique_ptr<NetCamera>> net;
        for (int i = 0; i < netCount; ++i) {
            net.push_back(std::make_unique<NetCamera>(base, i));
            ASSERT_FALSE(net.back()->address.empty());
            ASSERT_TRUE(net.back()->camera->serveUdp(net.back()->address)) << net.back()->address;
            ASSERT_TRUE(net.back()->responder.start()) << net.back()->address;
        }
        std::vector<UsbCamera> usb(usbCount);
        std::mutex usbMutex;
        for (int i = 0; i < usbCount; ++i) {
            usb[i].camera =
                std::make_shared<camsim::Camera>(camsim::makeCameraConfig(0, 100 + i, camsim::Link::Usb));
            usb[i].path = sim->plugUsb(usb[i].camera);
        }
        std::set<std::string> expected;
        for (auto& n : net)
            expected.insert(n->config.serial.substr(1));
        for (auto& u : usb)
            expected.insert(u.camera->config().serial.substr(1));

        // Network cameras report their status once a host talks to them.
        std::atomic<bool> stopReporter{false};
        std::thread reporter([&] {
            while (!stopReporter) {
                for (auto& n : net)
                    if (n->camera->hostEndpoint()) n->camera->sendStatus(camsim::encodeStatusReport({}));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });

        // Mask images to and from the USB cameras. Made before the registry, so that it outlives every device
        // whose callbacks point into it.
        test::ResourceTraffic transfers(
            [&](const Device& device) -> std::shared_ptr<camsim::Camera> {
                for (auto& u : usb)
                    if (u.camera->config().serial.substr(1) == device.devSn().substr(1)) return u.camera;
                return nullptr;
            },
            seed + 3000);

        DevicesPrivate::Parts parts;
        parts.host = [s = sim] { return std::static_pointer_cast<platform::Platform>(s); };
        auto registry = std::make_unique<DevicesPrivate>(std::move(parts));
        registry->setHeartbeatIntervalMs(
            static_cast<int>(std::chrono::duration<double, std::milli>(kRealHeartbeatLimit).count() /
                             test::kDeviceTestTimeScale));
        registry->start();
        for (auto& n : net)
            EXPECT_EQ(registry->addNetworkCamera(n->address), 0) << n->address;

        auto present = [&] {
            std::set<std::string> sns;
            for (const auto& d : registry->devices.snapshot())
                sns.insert(d->devSn().substr(1));
            return sns;
        };
        const auto convergenceBound = realTimeOf(kLibraryScanCycle, kConvergenceScans);
        ASSERT_TRUE(eventually([&] { return present() == expected; }, convergenceBound))
            << present().size() << " of " << expected.size() << " cameras joined";

        // Watchdog over the application threads' calls.
        std::vector<CallSlot> slots(appThreads);
        std::atomic<bool> stopWatchdog{false};
        std::thread watchdog([&] {
            while (!stopWatchdog) {
                const int64_t now = SteadyClock::now().time_since_epoch().count();
                for (auto& slot : slots) {
                    const int64_t started = slot.startedNs;
                    if (started && std::chrono::nanoseconds(now - started) > kCallBound) {
                        std::fprintf(stderr, "soak: %s has not returned after %lld s: deadlock\n",
                                     slot.what.load(), static_cast<long long>(kCallBound.count()));
                        std::abort();
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });

        // Getters and setters return 0 or -1; a callback getter asked for GetMethodAsync returns what the
        // engine returns when it queues the request (0, or one of its negative send results).
        auto timedCall = [&](CallSlot& slot, const char* what, bool async, const std::function<int()>& call) {
            slot.what = what;
            slot.startedNs = SteadyClock::now().time_since_epoch().count();
            const int result = call();
            slot.startedNs = 0;
            ++fig.calls;
            const bool documented = result == 0 || result == -1 ||
                                    (async && (result == kSendWriteFailed || result == kSendTooLong ||
                                               result == kSendNotOpen || result == kSendUnsupportedMode));
            if (documented)
                ++fig.byResult[static_cast<size_t>(-result)];
            else {
                ++fig.undocumented;
                std::fprintf(stderr, "soak: %s returned %d\n", what, result);
            }
            return result;
        };

        auto sendAsync = [&](CallSlot& slot, const std::shared_ptr<Device>& device) {
            Request* request;
            {
                std::lock_guard lock(requestsMutex);
                request = &requests.emplace_back();
            }
            request->device = device;
            AiStatus status;
            if (timedCall(slot, "aiGetAiStatusR async", true, [&] {
                    return device->aiGetAiStatusR(&status, onAsync, request, GetMethodAsync);
                }) == 0) {
                request->queued = true;
                ++fig.asyncSent;
            }
            return request;
        };

        // Phase 1: chaos.
        std::atomic<bool> chaos{true};
        std::vector<std::thread> workers;
        for (int t = 0; t < appThreads; ++t)
            workers.emplace_back([&, t] {
                std::mt19937 rng(seed + 17 * t);
                while (chaos) {
                    const auto devices = registry->devices.snapshot();
                    if (devices.empty()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        continue;
                    }
                    const std::shared_ptr<Device> picked =
                        *std::next(devices.begin(), static_cast<long>(rng() % devices.size()));
                    Device& device = *picked;
                    switch (rng() % 6) {
                    case 0: {
                        int value = 0;
                        timedCall(slots[t], "cameraGetImageBrightnessR", false,
                                  [&] { return device.cameraGetImageBrightnessR(value); });
                        break;
                    }
                    case 1:
                        timedCall(slots[t], "cameraSetImageBrightnessR", false, [&] {
                            return device.cameraSetImageBrightnessR(static_cast<int>(rng() % 100));
                        });
                        break;
                    case 2: {
                        AiStatus status;
                        timedCall(slots[t], "aiGetAiStatusR sync", false, [&] {
                            return device.aiGetAiStatusR(&status, nullptr, nullptr, GetMethodSync);
                        });
                        break;
                    }
                    case 3:
                        sendAsync(slots[t], picked);
                        break;
                    case 4:
                        timedCall(slots[t], "aiSetEnabledR", false,
                                  [&] { return device.aiSetEnabledR(rng() & 1); });
                        break;
                    default: {
                        PresetPosInfo info;
                        timedCall(slots[t], "aiGetGimbalBootPosR sync", false, [&] {
                            return device.aiGetGimbalBootPosR(&info, nullptr, nullptr, GetMethodSync);
                        });
                        break;
                    }
                    }
                }
            });

        std::thread transferThread([&] {
            while (chaos) {
                for (const auto& device : registry->devices.snapshot())
                    if (device->devMode() == Device::DevModeUvc) transfers.startOne(device);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });

        std::thread callbackFlipper([&] {
            std::mt19937 rng(seed + 1000);
            while (chaos) {
                if (rng() & 1)
                    registry->notifier.setCallback([&](std::string, bool, void*) { ++fig.notices; }, nullptr);
                else
                    registry->notifier.setCallback(nullptr, nullptr);
                ++fig.callbackFlips;
                std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 20));
            }
        });

        std::thread injector([&] {
            std::mt19937 rng(seed + 2000);
            while (chaos) {
                const bool toUsb = usbCount > 0 && (netCount == 0 || rng() % 4 == 0);
                if (toUsb) {
                    std::lock_guard lock(usbMutex);
                    UsbCamera& u = usb[rng() % usb.size()];
                    const int kind = static_cast<int>(rng() % 6);
                    if (kind == 0) {
                        if (u.path.empty())
                            u.path = sim->plugUsb(u.camera);
                        else {
                            sim->unplug(u.path);
                            u.path.clear();
                            ++fig.unplugs;
                        }
                    } else if (kind == 4) {
                        u.camera->sendGarbage(1 + static_cast<int>(rng() % 8), rng());
                        ++fig.garbageFloods;
                    } else {
                        const int count = 1 + static_cast<int>(rng() % 3);
                        const int code = (kind == 1) ? platform::kErrFailed : platform::kErrNotConnected;
                        u.camera->editFaults([&](camsim::Faults& f) {
                            if (kind == 3) {
                                f.refuseStatusReads = count;
                            } else if (kind == 5) {
                                f.reorderAnswers = count;
                                f.resourceXuFailures = count;
                                f.resourceXuFailureCode = code;
                            } else {
                                f.xuFailures = count;
                                f.xuFailureCode = code;
                            }
                        });
                    }
                } else {
                    NetCamera& n = *net[rng() % net.size()];
                    const int kind = static_cast<int>(rng() % 11);
                    const int amount = static_cast<int>(rng() % 4);
                    if (kind == 7) ++fig.heartbeatStops;
                    if (kind == 8) {
                        // A flood of datagrams no camera should send, some of them far too long or empty.
                        n.camera->sendGarbage(10 + static_cast<int>(rng() % 200), rng());
                        ++fig.garbageFloods;
                    } else if (kind == 9 && rng() % 8 == 0) {
                        // The camera says the connection is gone: the next scan drops it, a later one adds
                        // it back.
                        n.camera->sendNetDisconnect();
                        ++fig.disconnects;
                    }
                    n.camera->editFaults([&](camsim::Faults& f) {
                        switch (kind) {
                        case 0:
                            f.dropAnswers = 1 + amount;
                            break;
                        case 1:
                            f.answerDelay = std::chrono::milliseconds(50 * amount);
                            break;
                        case 2:
                            f.duplicateAnswers = !f.duplicateAnswers;
                            break;
                        case 3:
                            f.corruptAnswers = !f.corruptAnswers;
                            break;
                        case 4:
                            f.errorBit.clear();
                            if (amount) f.errorBit.insert({amount, 15});
                            break;
                        case 5:
                            f.ignore.clear();
                            if (amount) f.ignore.insert({amount, 15});
                            break;
                        case 6:
                            f.loseVideoFrames = amount;
                            break;
                        case 7:
                            f.stopHeartbeat = !f.stopHeartbeat;
                            break;
                        case 10:
                            f.reorderAnswers = 1 + amount;
                            break;
                        default:
                            break;
                        }
                    });
                }
                ++fig.faults;
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 30));
            }
        });

        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        chaos = false;
        injector.join();
        transferThread.join();
        callbackFlipper.join();
        for (auto& w : workers)
            w.join();

        // Phase 2: the faults stop; every camera is present again.
        for (auto& n : net)
            n->camera->setFaults({});
        {
            std::lock_guard lock(usbMutex);
            for (auto& u : usb) {
                u.camera->setFaults({});
                if (u.path.empty()) u.path = sim->plugUsb(u.camera);
            }
        }
        registry->notifier.setCallback(nullptr, nullptr);
        const auto quietSince = SteadyClock::now();
        EXPECT_TRUE(eventually([&] { return present() == expected; }, convergenceBound))
            << "registry holds " << present().size() << " of " << expected.size() << " cameras";
        convergedIn = std::chrono::duration<double>(SteadyClock::now() - quietSince).count();

        // Without faults, a mask image makes the round trip to every USB camera unchanged.
        for (const auto& device : registry->devices.snapshot())
            if (device->devMode() == Device::DevModeUvc) {
                EXPECT_TRUE(transfers.roundTrip(device, std::chrono::seconds(60)))
                    << "round trip to " << device->devSn();
            }

        // With no faults every callback request sent now is answered exactly once.
        std::vector<Request*> quiet;
        for (const auto& device : registry->devices.snapshot())
            if (device->devMode() == Device::DevModeNet) {
                Request* request = sendAsync(slots[0], device);
                quiet.push_back(request);
            }
        EXPECT_TRUE(eventually(
            [&] {
                for (Request* r : quiet)
                    if (r->fired != 1) return false;
                return true;
            },
            std::chrono::seconds(30)))
            << "callbacks of fault-free requests did not all fire once";

        // A queued request is answered or times out through its callback while its device stays listed; only
        // a device that leaves drops its callbacks uncalled.
        {
            std::set<const Device*> listed;
            for (const auto& device : registry->devices.snapshot())
                listed.insert(device.get());
            long stranded = 0;
            std::lock_guard lock(requestsMutex);
            for (const Request& r : requests) {
                const auto device = r.device.lock();
                if (r.queued && r.fired == 0 && device && listed.count(device.get())) ++stranded;
            }
            EXPECT_EQ(stranded, 0) << "queued callbacks never fired on devices still listed";
            EXPECT_EQ(transfers.unfinished({listed.begin(), listed.end()}), 0)
                << "transfer requests never ended on devices still listed";
        }

        stopWatchdog = true;
        watchdog.join();

        // Phase 3: every camera leaves; the registry empties.
        {
            std::lock_guard lock(usbMutex);
            for (auto& u : usb)
                if (!u.path.empty()) sim->unplug(u.path);
        }
        for (auto& n : net) {
            n->camera->editFaults([](camsim::Faults& f) { f.stopHeartbeat = true; });
            n->responder.setAnswering(false);
            n->camera->sendNetDisconnect();
        }
        EXPECT_TRUE(eventually([&] { return registry->devices.size() == 0; }, std::chrono::seconds(120)))
            << registry->devices.size() << " cameras still listed after all left";
        registry->close();
        registry.reset();
        stopReporter = true;
        reporter.join();
        for (auto& n : net) {
            n->camera->stopUdp();
            n->responder.stop();
        }
        net.clear();
        usb.clear();
        logLines = log.lines();
        logErrors = log.errors();

        const test::TransferFigures& tf = transfers.figures();
        EXPECT_EQ(tf.undocumented, 0) << "transfers reported results other than the documented ones";
        EXPECT_EQ(tf.endedTwice, 0) << "transfers ended more than once";
        EXPECT_EQ(tf.wrongContent, 0) << "files differ from what their transfers reported";
        std::printf(
            "soak: transfers: uploads %ld (done %ld, failed %ld), downloads %ld (fetched %ld, already "
            "equal %ld, nothing %ld, failed %ld, other kind %ld, bad name %ld), undocumented %ld\n",
            tf.uploads.load(), tf.uploadsDone.load(), tf.uploadsFailed.load(), tf.downloads.load(),
            tf.downloadResults[0].load(), tf.downloadResults[1].load(), tf.downloadResults[2].load(),
            tf.downloadResults[3].load(), tf.downloadResults[4].load(), tf.downloadResults[5].load(),
            tf.undocumented.load());

        std::lock_guard lock(requestsMutex);
        for (const Request& r : requests) {
            fig.callbacks += r.fired;
            if (r.fired > 1) ++fig.doubleCallbacks;
            if (r.queued && r.fired == 0) ++fig.neverFired;
        }
    }

    EXPECT_EQ(fig.undocumented, 0) << "calls returned results other than 0 and -1";
    EXPECT_EQ(fig.doubleCallbacks, 0) << "callbacks fired more than once for one request";
    EXPECT_TRUE(eventually([&] { return procStatus("Threads") <= threadsAtStart; }, std::chrono::seconds(30)))
        << procStatus("Threads") << " threads left, " << threadsAtStart << " at the start";
#ifdef __GLIBC__
    // Freed pages the allocator keeps would pass for memory still in use.
    ::malloc_trim(0);
#endif
    const long rssAtEnd = procStatus("VmRSS");
    const long peak = procStatus("VmHWM");
#ifndef KORVEL_SOAK_SANITIZED
    // The allocator keeps some freed pages; a leak per call or per camera would show as far more.
    EXPECT_LE(rssAtEnd, rssAtStart + 32 * 1024)
        << "memory did not return: " << rssAtStart << " kB at the start";
#endif
    std::printf("soak: calls %ld; by result:", fig.calls.load());
    for (size_t i = 0; i < fig.byResult.size(); ++i)
        if (fig.byResult[i]) std::printf(" %d: %ld,", -static_cast<int>(i), fig.byResult[i].load());
    std::printf(" undocumented: %ld\n", fig.undocumented.load());
    std::printf("soak: async requests queued %ld, callbacks %ld (more than once: %ld, never: %ld)\n",
                fig.asyncSent.load(), fig.callbacks.load(), fig.doubleCallbacks.load(),
                fig.neverFired.load());
    std::printf(
        "soak: faults injected %ld (USB unplugs %ld, heartbeat stops/returns %ld, garbage floods %ld, "
        "disconnect notices %ld), callback flips %ld, notices %ld; converged %.1f s after the faults "
        "stopped\n",
        fig.faults.load(), fig.unplugs.load(), fig.heartbeatStops.load(), fig.garbageFloods.load(),
        fig.disconnects.load(), fig.callbackFlips.load(), fig.notices.load(), convergedIn);
    std::printf("soak: log lines %ld (errors %ld)\n", logLines, logErrors);
    std::printf(
        "soak: threads %ld at start, %ld at end; memory %ld kB at start, %ld kB at end, peak %ld kB\n",
        threadsAtStart, procStatus("Threads"), rssAtStart, rssAtEnd, peak);
}

} // namespace
} // namespace korvel
