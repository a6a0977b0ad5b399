#pragma once
// The message record every protocol operation fills in logical numbers and every decoded frame arrives in.
#include <cstddef>
#include <cstdint>

namespace korvel {

// Both the engine's frame buffers and the record's payload hold at most this many bytes.
constexpr size_t kFrameBufferSize = 1024;
constexpr size_t kMaxPayload = 1024;

// DevMsg::frameType
constexpr uint32_t kFrameRequest = 0;
constexpr uint32_t kFrameOneWay = 1;
constexpr uint32_t kFrameResponse = 2;

// DevMsg::linkMode (the device's link); mode 3 is the network host speaking with sender sub-index 1.
constexpr uint32_t kLinkUsbVideo = 0;
constexpr uint32_t kLinkNetwork = 1;
constexpr uint32_t kLinkMtp = 2;
constexpr uint32_t kLinkNetworkIdx1 = 3;

// Logical node ids of the host itself.
constexpr uint8_t kNodeHostNetwork = 6;
constexpr uint8_t kNodeHostUsb = 11;

constexpr uint32_t kProtoV3 = 3;

struct DevMsg {
    uint16_t len = 12;      // outgoing: 12 + payload bytes; after encoding: the frame length
    uint32_t frameType = 0; // kFrameRequest, kFrameOneWay or kFrameResponse
    uint16_t seq = 0;
    uint8_t receiver = 0;
    uint8_t receiverIdx = 0;
    uint8_t sender = kNodeHostUsb;
    uint8_t senderIdx = 0;
    uint16_t cmdId = 0;
    uint8_t cmdSet = 0;
    uint32_t protoVer = 0; // kProtoV3 = V3 frame, anything else V2
    uint32_t linkMode = 0; // kLinkUsbVideo, kLinkNetwork, kLinkMtp or kLinkNetworkIdx1
    // Outgoing: the command's payload. Decoded: payload[0] is the result byte and the payload follows it.
    uint8_t payload[kMaxPayload] = {};

    uint8_t result() const { return payload[0]; }
};

} // namespace korvel
