/*
 * Waits for the device registry to list cameras by polling it every 50 ms. Polling stops when a
 * condition holds, the time is up or the user interrupts. Both waits return what the registry
 * holds at that moment, not a guarantee that the condition was met.
 */
#include "korvelctl/camera_lookup.h"

#include <chrono>
#include <thread>

#include <korvel/korvel.h>

#include "korvelctl/interrupt.h"

namespace korvelctl {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(50);

// Polls `done` until it holds, the time is up or the user interrupts.
template <typename Done> void pollUntil(double seconds, Done done) {
    // The deadline is fixed once. With seconds of 0 or less, done is checked once and the loop
    // ends without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && !interrupted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollPeriod);
}

} // namespace

std::list<std::shared_ptr<Device>> waitForCameras(Devices& devices, size_t atLeast, double seconds) {
    // With atLeast 0 the condition never holds, so the wait runs the full time or until an
    // interrupt. The list returned is whatever was found by then.
    pollUntil(seconds, [&] { return atLeast > 0 && devices.getDevNum() >= atLeast; });
    return devices.getDevList();
}

std::shared_ptr<Device> waitForCamera(Devices& devices, const std::string& serial, double seconds) {
    std::shared_ptr<Device> device;
    // The lookup result is stored inside the condition, so the last lookup is what is returned. It
    // is null if the serial never showed up.
    pollUntil(seconds, [&] { return (device = devices.getDevBySn(serial)) != nullptr; });
    return device;
}

} // namespace korvelctl
