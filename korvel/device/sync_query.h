#pragma once
// One synchronous question to the camera without payload, as the start-up exchange asks them.
#include <cstdint>

#include "korvel/protocol/engine.h"

namespace korvel {

// Waits up to one second (the engine resends once). The answer lands in `answer` (zeroed first) and the
// engine's result byte in `result`; false, logged as "error occurred in <operation>, ret_val = <result as a
// signed byte>" (as the typed getters log it), when the result reports a failure.
bool syncQuery(Engine& engine, uint8_t cmdSet, uint16_t cmdId, uint8_t receiver, const char* operation,
               uint8_t (&answer)[kMaxPayload], uint8_t& result);

} // namespace korvel
