#pragma once
// The values of a status report that the command API's "cached on net" getters answer from. Which report
// field carries which value (camsim's status reports set the same fields):
//
//   settings.f9  (1.9)   1 brightness, 2 contrast, 3 hue, 4 saturation, 5 sharpness, 6 mirror/flip,
//                        7 rotation, 8 WDR state, 9 white-balance type, 10 white-balance value
//   settings.f10 (1.10)  1 AE lock, 2 face AE, 3 exposure mode, 4 MAE shutter, 5 PAE EV bias (wire),
//                        6 SAE shutter
//   settings.f17 (1.17)  AAE EV bias (wire value, as int32)
//   settings.f18 (1.18)  1 MAE ISO (wire value; cached divided by 100), 2 and 3 the ISO limits
//   settings.f16 (1.16)  1 face-focus state is 1, 3 auto-focus mode
//   settings.f19 (1.19)  focus position;  settings.f20 (1.20) AFC tracking mode
//   settings.f32 (1.32)  1 module 1 active, 2 watermark, 3 time-lapse delay, 4 record split size
//   settings.f34 (1.34)  1 main video encoder format, 2 main video bit-rate level
//   settings.f70 (1.70)  1 NDI active, 2 RTSP active, 6 NDI/RTSP bit-rate level, 7 NDI/RTSP encoder format
//   settings.f71 (1.71)  1 boot flag;  settings.f35–f37 (1.35–1.37) the three boot values
//   settings.f38 (1.38)  USB mode;  f39 (1.39) auto-sleep time;  f40 (1.40) USB plug setting
//   system.modules.f1 (2.2.1)  HDMI information: 1 its value, 3 its 16-byte block (text, zero-padded)
//   system.network.f13 / f14 (2.3.13 / 2.3.14)  scheduled sleep / resume: 1 flag, 3 value, 6 the seven day
//                        flags as bytes 0–6 of the block
//   time (6)             the camera clock: 1 seconds, 2 microseconds, 3 UTC offset (hours)
//   system.network.wireless.mode (2.3.5.1)  Wi-Fi mode;  system.switches.s17 (2.1.17) buzzer enabled
//   settings.f11 (1.11)  LED enabled;  settings.f33 (1.33) LED brightness
// The AI status message and the AI report keep the AI status and the gimbal state (DeviceState).
#include <cstdint>

#include "korvel/commands/command_cache.h"
#include "korvel/device/proto/status.pb.h"

namespace korvel {

// Overwrites every value the report carries (absent messages read as zero); stampNs is the library time at
// which the report was decoded (the camera clock advances from it).
void fillCommandCache(const korvel_StatusReport& report, int64_t stampNs, CommandCache& cache);

} // namespace korvel
