/*
 * Maps the camera's event, warning and error numbers to the application's event codes. It also
 * maps live-stream codes and AI mode types to the class bytes that are written into the status
 * block. The warning, error and AI-mode mappings are small pair tables searched in a linear scan.
 * The event mapping is a switch, because one event depends on its data.
 */
#include "korvel/device/event_tables.h"

#include "korvel/base/bytes.h"

namespace korvel {

namespace {

struct CodePair {
    int32_t from;
    int to;
};

// Returns the first match in table order. `value` is widened to int64_t, so a large uint32_t such
// as 4294967295 is compared as that number, not as -1, and finds no entry.
std::optional<int> lookup(const CodePair* begin, const CodePair* end, int64_t value) {
    for (const CodePair* p = begin; p != end; ++p) {
        if (p->from == value) return p->to;
    }
    return std::nullopt;
}

constexpr CodePair kWarnings[] = {{0, 12}, {2, 1001}, {6, 1005}, {8, 1009}, {9, 1006}, {10, 1000}};
constexpr CodePair kErrors[] = {{1, 8}, {2, 8}, {4, 9}};
constexpr CodePair kAiModes[] = {{1, 1}, {3, 2}, {4, 3}, {10, 4}, {30, 5}};

constexpr uint32_t kEvent5 = 5; // reported only when the value after it is 1
constexpr uint32_t kEvent14 = 14;
constexpr uint32_t kEvent20 = 20;

} // namespace

std::optional<EventNotice> cameraEventNotice(uint32_t event, const uint8_t* data, size_t dataLen) {
    switch (event) {
    case kEvent5:
        // Event 5 needs at least four bytes of data holding 1 in little-endian order. It then
        // becomes the ungated notice 1000. Any other value, short data or null data gives no
        // notice.
        if (data != nullptr && dataLen >= 4 && getLe32(data) == 1) return EventNotice{1000, false};
        return std::nullopt;
    case kEvent14:
        return EventNotice{2008, true};
    case kEvent20:
        return EventNotice{2005, true};
    default:
        return std::nullopt;
    }
}

std::optional<int> cameraWarningCode(uint32_t warning) {
    return lookup(std::begin(kWarnings), std::end(kWarnings), warning);
}

std::optional<int> cameraErrorCode(uint32_t error) {
    return lookup(std::begin(kErrors), std::end(kErrors), error);
}

uint8_t liveStreamClass(uint32_t code) {
    // Codes outside the three ranges, such as 9 or 27, give class 0.
    if (code >= 1 && code <= 8) return 3;
    if (code >= 17 && code <= 26) return 2;
    if (code >= 33 && code <= 42) return 1;
    return 0;
}

uint8_t aiModeClass(int32_t modeType) {
    // A mode type that is not in the table, such as 2, falls back to class 0.
    return static_cast<uint8_t>(lookup(std::begin(kAiModes), std::end(kAiModes), modeType).value_or(0));
}

} // namespace korvel
