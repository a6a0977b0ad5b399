/*
 * Builds the event-query answer: a zero byte, the kind, the little-endian code, then as much data
 * as fits in 48 bytes.
 */
#include "sim/event_query.h"

#include <algorithm>

#include "korvel/base/bytes.h"

namespace camsim {

std::vector<uint8_t> eventQueryAnswer(const HeldEvent& event) {
    korvel::ByteWriter w(kEventQueryAnswerMax);
    w.u8(0).u8(static_cast<uint8_t>(event.kind)).le32(event.code);
    const size_t room = kEventQueryAnswerMax - w.size();
    w.bytes(event.data.data(), std::min(room, event.data.size()));
    return w.take();
}

} // namespace camsim
