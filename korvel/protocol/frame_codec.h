#pragma once
// Encoding DevMsg records into V2/V3 frames and decoding received frames back into records. Records carry
// logical numbers going out and wire numbers coming in; see wire_tables.h for the translation.
#include <cstddef>
#include <cstdint>

#include "korvel/protocol/dev_msg.h"

namespace korvel {

// Decode results. The engine drops 1 and 2 silently: an idle USB read returns such buffers.
enum FrameCheck : int {
    kFrameOk = 0,
    kFrameBadStart = 1,
    kFrameHeaderTooShort = 2,
    kFrameTruncated = 3, // also: the payload does not fit DevMsg::payload after the result byte
    kFrameCrc8Mismatch = 4,
    kFrameCrc16Mismatch = 5,
    kFrameNotForHost = 7,
    kFrameTokenMismatch = 13,
    kFrameNoBuffer = 14,
};

// `frame` is a zeroed buffer of kFrameBufferSize bytes. encodeV3 fills all but the CRCs and rewrites msg.len
// to the frame length (and sender, senderIdx, receiverIdx by the link mode); finishV3 adds the CRCs.
void encodeV3(DevMsg& msg, uint8_t* frame);
void finishV3(uint8_t* frame);
// encodeV2 fills the frame in little-endian working order; finishV2 turns it into wire order and adds the
// checks. msg.len is the frame length already.
void encodeV2(DevMsg& msg, uint8_t* frame);
void finishV2(uint8_t* frame);

// Both decoders modify `buf` (CRC fields are zeroed and restored; decodeV3 removes header extensions in
// place) and read out->linkMode, which the caller sets first. They return a FrameCheck code.
int decodeV3(uint8_t* buf, size_t len, DevMsg* out);
int decodeV2(uint8_t* buf, size_t len, DevMsg* out);

// Zeroes `frame` (kFrameBufferSize bytes), encodes and finishes with the pair chosen by protoVer == 3, and
// returns the number of frame bytes to send.
size_t encodeFrame(DevMsg& msg, uint8_t* frame);
int decodeFrame(uint32_t protoVer, uint8_t* buf, size_t len, DevMsg* out);

// The engine's receiver check on a decoded (wire-valued) message: true when addressed to the host.
bool isAddressedToHost(const DevMsg& decoded, uint32_t protoVer, uint32_t linkMode);

} // namespace korvel
