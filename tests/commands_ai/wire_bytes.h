#pragma once
// Hand-worked little-endian bytes of the values the AI, gimbal and system tests send and answer.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "korvel/AiTypes.h"
#include "korvel/commands/ai_commands.h"
#include "korvel/commands/gimbal_commands.h"
#include "korvel/commands/system_commands.h"

namespace korvel::test {

using Bytes = std::vector<uint8_t>;

// IEEE-754 single precision, little-endian.
inline const Bytes kF0 = {0x00, 0x00, 0x00, 0x00};
inline const Bytes kF025 = {0x00, 0x00, 0x80, 0x3E};
inline const Bytes kF05 = {0x00, 0x00, 0x00, 0x3F};
inline const Bytes kF1 = {0x00, 0x00, 0x80, 0x3F};
inline const Bytes kF15 = {0x00, 0x00, 0xC0, 0x3F};
inline const Bytes kF2 = {0x00, 0x00, 0x00, 0x40};
inline const Bytes kF3 = {0x00, 0x00, 0x40, 0x40};
inline const Bytes kFMinus1 = {0x00, 0x00, 0x80, 0xBF};

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// id 4, pos1 1.0, pos2 2.0, pos3 0.5, pos4 -1.0, pos5 0.25, name "abc".
inline PresetPosInfo samplePreset() {
    PresetPosInfo p;
    p.id = 4;
    p.pos1 = 1.0f;
    p.pos2 = 2.0f;
    p.pos3 = 0.5f;
    p.pos4 = -1.0f;
    p.pos5 = 0.25f;
    p.nameLen = 3;
    p.name[0] = 'a', p.name[1] = 'b', p.name[2] = 'c';
    return p;
}
// The float form of samplePreset(): id, pos3, pos2, pos1, pos4, pos5.
inline Bytes samplePresetFloatForm() {
    return cat({{4, 0, 0, 0}, kF05, kF2, kF1, kFMinus1, kF025});
}

// The three command groups over one target.
struct Groups {
    explicit Groups(CommandTarget& target) : ai(target), gimbal(target), system(target) {}
    AiCommands ai;
    GimbalCommands gimbal;
    SystemCommands system;
};

} // namespace korvel::test
