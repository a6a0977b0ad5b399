/*
 * Provides two helpers used by the frame encoders and decoders. One computes a CRC-16 as if a
 * two-byte field were zero, then puts the field back. The other caps a payload length to what both
 * the message and the frame buffer allow.
 */
#include "korvel/protocol/frame_common.h"

#include <algorithm>

#include "korvel/base/crc.h"
#include "korvel/log/log.h"
#include "korvel/protocol/dev_msg.h"

namespace korvel::frame {

uint16_t crc16WithFieldZeroed(uint8_t* data, size_t len, size_t field) {
    const uint8_t saved[2] = {data[field], data[field + 1]};
    data[field] = 0;
    data[field + 1] = 0;
    const uint16_t crc = crc16Usb(data, len);
    data[field] = saved[0];
    data[field + 1] = saved[1];
    return crc;
}

size_t payloadThatFits(size_t requested, size_t offset) {
    // The cap is whichever is smaller: the message payload limit or the buffer room left after
    // `offset`.
    const size_t limit = std::min(kMaxPayload, kFrameBufferSize - offset);
    if (requested <= limit) return requested;
    // Writing on would overrun the frame buffer; the command is malformed either way.
    KLOGE("payload of %zu bytes does not fit a frame, cut to %zu", requested, limit);
    return limit;
}

} // namespace korvel::frame
