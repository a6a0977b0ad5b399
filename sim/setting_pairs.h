#pragma once
// Getters the camera answers from what the paired setter last stored. Each row may turn the stored setter
// payload into the getter's answer layout; most answers repeat the setter's bytes.
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/wire_commands.h"

namespace camsim {

using AnswerFromSetter = std::vector<uint8_t> (*)(const std::vector<uint8_t>& setterPayload);

struct SettingPair {
    Command getter;
    Command setter;
    AnswerFromSetter convert; // null: the answer is the setter's payload
};

// The row whose getter is `getter`, if any.
const SettingPair* pairForGetter(Command getter);
// True when `command` is the setter of some row.
bool isPairedSetter(Command command);

} // namespace camsim
