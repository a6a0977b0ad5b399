#pragma once
// The camera's events, warnings and errors as the application's event codes, and the classes that the
// live-stream report and the AI status message write into the status block.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvel {

struct EventNotice {
    int code;
    bool gated; // delivered only while the status-callback gate is open
};

// `data` is what follows the event number in the message.
std::optional<EventNotice> cameraEventNotice(uint32_t event, const uint8_t* data, size_t dataLen);
// Warnings and errors are always gated.
std::optional<int> cameraWarningCode(uint32_t warning);
std::optional<int> cameraErrorCode(uint32_t error);

// Live-stream code → status byte 17: 1–8 → 3, 17–26 → 2, 33–42 → 1, else 0.
uint8_t liveStreamClass(uint32_t code);
// AI mode type → status byte 40: 1 → 1, 3 → 2, 4 → 3, 10 → 4, 30 → 5, else 0.
uint8_t aiModeClass(int32_t modeType);

} // namespace korvel
