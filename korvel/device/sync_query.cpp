/*
 * Sends one empty-payload message and waits for its answer, failing when the engine's result byte
 * has bit 7 set.
 */
#include "korvel/device/sync_query.h"

#include <cstring>

#include "korvel/log/log.h"

namespace korvel {

namespace {
constexpr int kTimeoutSec = 1;
}

bool syncQuery(Engine& engine, uint8_t cmdSet, uint16_t cmdId, uint8_t receiver, const char* operation,
               uint8_t (&answer)[kMaxPayload], uint8_t& result) {
    std::memset(answer, 0, sizeof answer);
    DevMsg msg = engine.message(cmdSet, cmdId, receiver);
    result = engine.sendMsgSync(&msg, answer, sizeof answer, kTimeoutSec);
    // Bit 7 marks a failure code: 0x85, for example, fails and is logged as -123.
    if (result & 0x80) {
        // Signed, as the typed getters log the same result byte.
        KLOGE("error occurred in %s, ret_val = %d", operation, static_cast<int8_t>(result));
        return false;
    }
    return true;
}

} // namespace korvel
