/*
 * Synchronous queries over the system set for the camera's name and Wi-Fi mode, plus the host
 * clock reading used to set the camera's time. Each query returns nullopt when syncQuery fails.
 */
#include "korvel/device/startup_requests.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "korvel/device/sync_query.h"

namespace korvel {

namespace {

constexpr uint8_t kSetSystem = 13;
constexpr uint8_t kNodeSystem = 20;
constexpr uint16_t kIdWifiMode = 1;
constexpr uint16_t kIdDeviceName = 21;

constexpr size_t kDeviceNameOffset = 8;

} // namespace

std::optional<std::string> requestDeviceName(Engine& engine) {
    uint8_t answer[kMaxPayload];
    uint8_t result;
    if (!syncQuery(engine, kSetSystem, kIdDeviceName, kNodeSystem, "sysMgGetDeviceNameR", answer, result))
        return std::nullopt;
    // The length byte may not claim more than the answer holds.
    const size_t available = result > kDeviceNameOffset ? result - kDeviceNameOffset : 0;
    const size_t n = std::min<size_t>(answer[0], available);
    return std::string(reinterpret_cast<const char*>(answer + kDeviceNameOffset), n);
}

std::optional<uint8_t> requestWifiMode(Engine& engine) {
    uint8_t answer[kMaxPayload];
    uint8_t result;
    if (!syncQuery(engine, kSetSystem, kIdWifiMode, kNodeSystem, "sysMgGetWifiModeR", answer, result))
        return std::nullopt;
    // The mode is the answer's first byte, passed on without checking its value.
    return answer[0];
}

HostClock hostClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    HostClock clock;
    // Seconds since the epoch are cut to 32 bits; the remainder gives the microseconds.
    clock.seconds = static_cast<uint32_t>(micros / 1000000);
    clock.microseconds = static_cast<uint32_t>(micros % 1000000);
    const std::time_t t = static_cast<std::time_t>(clock.seconds);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is seconds east of UTC; integer division drops partial hours, so +5:30 gives 5 and
    // -3:30 gives -3.
    clock.utcOffsetHours = static_cast<int32_t>(local.tm_gmtoff / 3600);
    return clock;
}

} // namespace korvel
