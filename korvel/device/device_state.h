#pragma once
// What the camera's messages update on the host: the status caches, the application's two notification
// callbacks and their gate, and the position flag. The loop thread writes; application
// threads read through copies taken under one lock. Callbacks run outside that lock, so they may read the
// caches back.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "korvel/Device.h"
#include "korvel/commands/command_cache.h"
#include "korvel/device/notice_records.h"
#include "korvel/device/status_packing.h"

namespace korvel {

class DeviceState {
public:
    // ---- callbacks and gate ----
    void setStatusCallback(Device::StatusCallback fn, void* user);
    void setEventCallback(Device::EventNotifyCallback fn, void* user);
    void setGate(bool open) { gateOpen_ = open; }
    bool gateOpen() const { return gateOpen_; }
    bool hasEventCallback() const;
    // Calls the event callback when one is set and, for gated notices, the gate is open.
    void notify(int code, const void* data, bool gated);
    // Calls the status callback with `status` when one is set and the gate is open.
    void deliverStatus(const CameraStatus& status);

    // ---- status ----
    // A decoded status report: byte 0 := 60, the packed fields, the update time. Then the change notifier.
    void applyStatusReport(const korvel_StatusReport& report, int productType);
    // A status block read from the camera (USB link): replaces the cache when it differs, then the notifier.
    void applyStatusBlock(const uint8_t* block, size_t len, int productType);
    // The status-change notifier (product type 3 only, while an event callback is set and the gate is open).
    void runStatusNotifier(int productType);
    void setStatusByte(size_t index, uint8_t value);

    CameraStatus cameraStatus() const;
    ExtendedStatus extendedStatus() const;
    korvel_StatusReport lastStatusReport() const;
    int64_t cameraUpdateTimeNs() const;
    // The command API's cached values; status reports fill them on the loop thread, the command getters read
    // a snapshot (and their synchronous forms refresh them) on application threads.
    CommandCache commandCache() const;
    void editCommandCache(const std::function<void(CommandCache&)>& edit);

    // ---- other caches ----
    void setLiveStream(uint32_t status, std::string text, uint8_t streamClass);
    int liveStreamStatus() const;
    std::string liveStreamText() const;
    void setAiStatus(const AiStatus& status, uint8_t modeClass);
    AiStatus aiStatus() const;
    void setAiReport(const AiReport& report);
    AiReport aiReport() const;
    // Wi-Fi mode learnt outside status messages (start-up of product type 3): the MAC of that mode is
    // cleared.
    void setWifiMode(uint8_t mode);
    // Network details learnt from outside the link (the same camera's network announcement).
    void setNetworkDetails(uint8_t wifiMode, const std::array<uint8_t, 6>& wifiMac,
                           const std::array<uint8_t, 4>& wifiIp, const std::array<uint8_t, 4>& wiredIp);

    std::atomic<bool> posChanged{false};

private:
    mutable std::mutex mutex_;
    CameraStatus status_{};
    CameraStatus previousStatus_{};
    ExtendedStatus ext_;
    ExtendedStatus previousExt_;
    korvel_StatusReport report_{};
    CommandCache commandCache_;
    int64_t updateTimeNs_ = 0;
    uint32_t liveStreamStatus_ = 0;
    std::string liveStreamText_;
    AiStatus aiStatus_;
    AiReport aiReport_;

    Device::StatusCallback statusFn_;
    void* statusUser_ = nullptr;
    Device::EventNotifyCallback eventFn_;
    void* eventUser_ = nullptr;
    std::atomic<bool> gateOpen_{false};
};

// Monotonic library time in nanoseconds (the update stamps of the caches).
int64_t monotonicNs();

} // namespace korvel
