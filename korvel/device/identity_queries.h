#pragma once
// The identity questions the start-up exchange asks the camera (logical set 5, receiver node 7), each a
// synchronous request with a one-second wait. Failures are logged with the operation's text and give an empty
// or zero value.
#include <cstdint>
#include <string>

#include "korvel/Device.h"
#include "korvel/device/identity.h"
#include "korvel/protocol/engine.h"

namespace korvel {

// "a.b.c.d", or empty.
std::string getDevVersionR(Engine& engine);
// All zero on failure or when the answer is not 24 bytes.
Uuid getDevUuidR(Engine& engine);
// The 14-character serial number, or empty.
std::string getDevSnR(Engine& engine);
// The device information with its serial number (getDevSnR, else the last 14 digits of the information
// text); empty on failure.
Device::DevInfo getDevInfoR(Engine& engine);
// The upgrade program's version, or 0.
uint32_t getUgProgramVer(Engine& engine);

} // namespace korvel
