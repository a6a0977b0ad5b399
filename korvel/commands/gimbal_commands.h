#pragma once
// The gimbal group of typed operations: attitude, reset and the hundredths-based speed and position moves.
#include <functional>

#include "korvel/CommandTypes.h"
#include "korvel/commands/command_target.h"

namespace korvel {

class GimbalCommands {
public:
    using Callback = std::function<void(void*, const void*)>;

    explicit GimbalCommands(CommandTarget& target) : t_(target) {}

    // `attitude` points at three floats: x, y, z.
    int gimbalGetAttitudeInfoR(float* attitude, Callback callback, void* context, GetMethod method);
    int gimbalRstPosR();
    int gimbalSpeedCtrlR(double first, double second, double third);
    int gimbalSetSpeedPositionR(float first, float second, float third, float fourth, float fifth,
                                float sixth);

private:
    CommandTarget& t_;
};

} // namespace korvel
