#pragma once
// What names one protocol operation: its name (the one source of its log texts), logical command set and id,
// and the logical node that handles its group.
#include <cstdint>
#include <vector>

namespace korvel {

struct CommandRow {
    const char* name;
    uint8_t cmdSet;
    uint16_t cmdId;
    uint8_t receiver;
};

// The command groups: one command set and one receiver node each.
constexpr CommandRow cameraRow(const char* name, uint16_t cmdId) {
    return {name, 1, cmdId, 1};
}
constexpr CommandRow gimbalRow(const char* name, uint16_t cmdId) {
    return {name, 2, cmdId, 2};
}
constexpr CommandRow aiRow(const char* name, uint16_t cmdId) {
    return {name, 3, cmdId, 3};
}
constexpr CommandRow deviceRow(const char* name, uint16_t cmdId) {
    return {name, 5, cmdId, 7};
}
constexpr CommandRow systemRow(const char* name, uint16_t cmdId) {
    return {name, 13, cmdId, 20};
}

// One message as an operation hands it to the engine: the target fills the frame record from it (length,
// sender, protocol version and link mode are the device's).
struct CommandRequest {
    CommandRow row;
    std::vector<uint8_t> payload;
    int linkMode = -1; // -1: the device's link mode
};

} // namespace korvel
