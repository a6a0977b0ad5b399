#pragma once
// A sample position and its float form, and the three command groups over one target.
#include "korvel/AiTypes.h"
#include "korvel/commands/ai_commands.h"
#include "korvel/commands/gimbal_commands.h"
#include "korvel/commands/system_commands.h"
#include "support/float_bytes.h"

namespace korvel::test {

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
