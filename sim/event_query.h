#pragma once
// Events the camera holds for the host's event query (logical set 1, id 124). While it holds any, byte 42 of
// its status block is 1; each query takes the oldest one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace camsim {

enum class EventKind : uint8_t { Error = 0, Warning = 1, Event = 2 };

struct HeldEvent {
    EventKind kind = EventKind::Event;
    uint32_t code = 0;
    std::vector<uint8_t> data; // what follows the code in the matching unsolicited message
};

constexpr size_t kStatusEventPendingByte = 42;
// The answer carries at most this many bytes: reserved byte, kind, code and up to 42 data bytes.
constexpr size_t kEventQueryAnswerMax = 48;

// The answer: byte 0 reserved (0), byte 1 the kind, bytes 2–5 the code (little-endian), then the data, cut so
// that the answer stays within kEventQueryAnswerMax bytes.
std::vector<uint8_t> eventQueryAnswer(const HeldEvent& event);

} // namespace camsim
