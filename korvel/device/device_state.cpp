/*
 * Keeps the host's copies of what the camera reports (the packed status block, the extended
 * status, the last report, the command cache, and the live-stream and AI values) and hands changes
 * to the application's status and event callbacks. Every cache is read and written under one
 * mutex, and readers get copies. Callbacks are copied under that lock and called after it is
 * released. A callback may therefore call back into this object without locking the non-recursive
 * mutex twice. Status reports and status blocks update the caches first and then run the change
 * notifier, which compares against the previous snapshots and sends one gated event per change
 * code.
 */
#include "korvel/device/device_state.h"

#include <algorithm>
#include <cstring>

#include "korvel/base/clock.h"
#include "korvel/device/status_changes.h"
#include "korvel/device/status_command_cache.h"

namespace korvel {

// The nanoseconds since the clock's epoch on korvel's Clock; applyStatusReport stamps
// updateTimeNs_ with it.
int64_t monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void DeviceState::setStatusCallback(Device::StatusCallback fn, void* user) {
    std::lock_guard lock(mutex_);
    statusFn_ = std::move(fn);
    statusUser_ = user;
}

void DeviceState::setEventCallback(Device::EventNotifyCallback fn, void* user) {
    std::lock_guard lock(mutex_);
    eventFn_ = std::move(fn);
    eventUser_ = user;
}

bool DeviceState::hasEventCallback() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(eventFn_);
}

void DeviceState::notify(int code, const void* data, bool gated) {
    // The gate is an atomic and is read without the mutex, so an ungated notice still reaches the
    // callback while the gate is closed.
    if (gated && !gateOpen_) return;
    Device::EventNotifyCallback fn;
    void* user;
    {
        std::lock_guard lock(mutex_);
        fn = eventFn_;
        user = eventUser_;
    }
    if (fn) fn(user, code, data);
}

// Unlike notify, this always follows the gate: nothing is delivered while the gate is closed, even
// when a callback is set.
void DeviceState::deliverStatus(const CameraStatus& status) {
    if (!gateOpen_) return;
    Device::StatusCallback fn;
    void* user;
    {
        std::lock_guard lock(mutex_);
        fn = statusFn_;
        user = statusUser_;
    }
    if (fn) fn(user, &status);
}

void DeviceState::applyStatusReport(const korvel_StatusReport& report, int productType) {
    {
        std::lock_guard lock(mutex_);
        packStatusReport(report, status_, ext_);
        report_ = report;
        updateTimeNs_ = monotonicNs();
        // The command cache is filled from the same report and time stamp inside the same lock, so
        // a command-cache snapshot never mixes two reports.
        fillCommandCache(report, updateTimeNs_, commandCache_);
    }
    // Called after the lock is released, because the notifier locks the same mutex itself, both in
    // hasEventCallback and in its own block.
    runStatusNotifier(productType);
}

void DeviceState::applyStatusBlock(const uint8_t* block, size_t len, int productType) {
    {
        std::lock_guard lock(mutex_);
        // Only the first min(len, size of the block) bytes are replaced. A 10-byte block
        // overwrites bytes 0 to 9 and leaves the rest of the cached block as it was.
        std::memcpy(status_.data, block, std::min(len, sizeof status_.data));
    }
    runStatusNotifier(productType);
}

void DeviceState::runStatusNotifier(int productType) {
    // hasEventCallback takes the lock, so it is checked before the locked block rather than inside
    // it.
    if (productType != ZelvixKiteAir || !gateOpen_ || !hasEventCallback()) return;
    std::vector<int> codes;
    {
        std::lock_guard lock(mutex_);
        codes = statusChangeCodes(previousStatus_, status_);
        // The snapshots move forward in the same locked step that compares them, so each change is
        // reported once. A change made while the gate is closed is not compared, and it is
        // reported on the first run after the gate opens.
        previousStatus_ = status_;
        const std::vector<int> extended = extendedChangeCodes(previousExt_, ext_);
        codes.insert(codes.end(), extended.begin(), extended.end());
        previousExt_ = ext_;
    }
    // Each code is sent as a gated notice, so the gate is checked again per code. If the gate
    // closes part way through, the remaining codes are dropped.
    for (int code : codes)
        notify(code, nullptr, true);
}

void DeviceState::setStatusByte(size_t index, uint8_t value) {
    std::lock_guard lock(mutex_);
    // An index past the end of the block is ignored without an error.
    if (index < sizeof status_.data) status_.data[index] = value;
}

CommandCache DeviceState::commandCache() const {
    std::lock_guard lock(mutex_);
    return commandCache_;
}

// `edit` runs while the mutex is held, so it must not call any DeviceState method that locks, or
// the thread blocks on itself.
void DeviceState::editCommandCache(const std::function<void(CommandCache&)>& edit) {
    std::lock_guard lock(mutex_);
    edit(commandCache_);
}

CameraStatus DeviceState::cameraStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

ExtendedStatus DeviceState::extendedStatus() const {
    std::lock_guard lock(mutex_);
    return ext_;
}

korvel_StatusReport DeviceState::lastStatusReport() const {
    std::lock_guard lock(mutex_);
    return report_;
}

int64_t DeviceState::cameraUpdateTimeNs() const {
    std::lock_guard lock(mutex_);
    return updateTimeNs_;
}

void DeviceState::setLiveStream(uint32_t status, std::string text, uint8_t streamClass) {
    std::lock_guard lock(mutex_);
    liveStreamStatus_ = status;
    liveStreamText_ = std::move(text);
    // The stream class goes into the status block, where the next notifier run compares it with
    // previousStatus_ like any other status byte.
    status_.data[status_byte::kLiveStreamClass] = streamClass;
}

int DeviceState::liveStreamStatus() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(liveStreamStatus_);
}

std::string DeviceState::liveStreamText() const {
    std::lock_guard lock(mutex_);
    return liveStreamText_;
}

void DeviceState::setAiStatus(const AiStatus& status, uint8_t modeClass) {
    std::lock_guard lock(mutex_);
    aiStatus_ = status;
    // The AI status is kept twice: once for aiStatus() and once in the command cache that the
    // command getters read.
    commandCache_.aiStatus = status;
    status_.data[status_byte::kAiModeClass] = modeClass;
}

AiStatus DeviceState::aiStatus() const {
    std::lock_guard lock(mutex_);
    return aiStatus_;
}

void DeviceState::setAiReport(const AiReport& report) {
    std::lock_guard lock(mutex_);
    aiReport_ = report;
    // The gimbal state is the report's eight values after the first; its value 0 stays 0.
    AiGimbalStateInfo& gimbal = commandCache_.gimbalState;
    // The gimbal record is reset first, so slots that the report does not cover read as zero
    // rather than as the previous report's values.
    gimbal = AiGimbalStateInfo{};
    for (size_t i = 0; i < report.values.size(); ++i)
        std::memcpy(&gimbal.values[i + 1], &report.values[i], sizeof(float));
}

AiReport DeviceState::aiReport() const {
    std::lock_guard lock(mutex_);
    return aiReport_;
}

void DeviceState::setWifiMode(uint8_t mode) {
    std::lock_guard lock(mutex_);
    ext_.wifiMode = mode;
    commandCache_.wifiMode = mode;
    // Mode 1 clears the station MAC and mode 2 clears the access-point MAC. Any other mode only
    // records the mode.
    if (mode == 1)
        ext_.stationMac.fill(0);
    else if (mode == 2)
        ext_.apMac.fill(0);
}

void DeviceState::setNetworkDetails(uint8_t wifiMode, const std::array<uint8_t, 6>& wifiMac,
                                    const std::array<uint8_t, 4>& wifiIp,
                                    const std::array<uint8_t, 4>& wiredIp) {
    std::lock_guard lock(mutex_);
    // Unlike setWifiMode, this leaves the command cache's wifiMode unchanged. A mode other than 1
    // or 2 stores no MAC or Wi-Fi IP, but the wired IP is always written.
    ext_.wifiMode = wifiMode;
    if (wifiMode == 1) {
        ext_.stationMac = wifiMac;
        ext_.stationIp = wifiIp;
    } else if (wifiMode == 2) {
        ext_.apMac = wifiMac;
        ext_.apIp = wifiIp;
    }
    ext_.wiredIp = wiredIp;
}

} // namespace korvel
