#pragma once
// Fixed-layout notification payloads (the bytes after the result byte of the decoded message).
//
// AI status notification (at least 12 bytes): byte 0 the AI mode type; flags 0–4 at bytes 3, 4, 5, 9 and 6;
// the zoom ratio as a u16 at 7 in tenths; byte 11 the small value.
//
// AI report (at least 36 bytes): nine u32 values; the first is kept apart from the other eight.
//
// Event-query answer (logical set 1, id 124): byte 0 reserved (0); byte 1 the kind (0 error, 1 warning,
// 2 event); bytes 2–5 the u32 code; then the data that would follow the code in the matching unsolicited
// message. Only the first 48 bytes are read, so the data holds at most 42 bytes. Answers of 5 bytes or fewer
// carry no complete code and are refused.
#include <array>
#include <cstddef>
#include <cstdint>

#include "korvel/DeviceRecords.h"

namespace korvel {

constexpr size_t kAiStatusNoticeMinSize = 12;
constexpr size_t kAiReportSize = 36;
constexpr size_t kEventQueryMaxUsed = 48;
constexpr size_t kEventQueryKindOffset = 1;
constexpr size_t kEventQueryCodeOffset = 2;
constexpr size_t kEventQueryDataOffset = 6;

enum class EventQueryKind : uint8_t { Error = 0, Warning = 1, Event = 2 };

struct AiReport {
    int64_t updateTimeNs = 0;
    uint32_t value = 0;
    std::array<uint32_t, 8> values{};
};

bool parseAiStatusNotice(const uint8_t* payload, size_t len, AiStatus& status);
bool parseAiReport(const uint8_t* payload, size_t len, AiReport& report);

} // namespace korvel
