// Shows the message frame codec on its own: encodes a V3 request for the network link and a V2 request,
// prints their bytes field by field, then decodes a hand-made camera response and prints the record.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_token.h"
#include "korvel/protocol/wire_tables.h"

using namespace korvel;

namespace {

struct Field {
    size_t offset;
    size_t size; // 0: up to the end of the frame
    const char* meaning;
};

void printFrame(const char* title, const uint8_t* frame, size_t len, std::initializer_list<Field> fields) {
    std::printf("\n%s (%zu bytes)\n", title, len);
    for (const Field& f : fields) {
        const size_t size = f.size ? f.size : len - f.offset;
        std::string hex;
        for (size_t i = 0; i < size; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02x ", frame[f.offset + i]);
            hex += byte;
        }
        std::printf("  %4zu  %-24s %s\n", f.offset, hex.c_str(), f.meaning);
    }
}

void putValue32(DevMsg& msg, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        msg.payload[i] = static_cast<uint8_t>(value >> (8 * i));
    msg.len = 12 + 4;
}

void encodeV3NetworkRequest() {
    DevMsg msg; // image brightness 50: logical set 1, id 79, to the camera (node 1)
    msg.frameType = kFrameOneWay;
    msg.seq = 1;
    msg.receiver = 1;
    msg.cmdSet = 1;
    msg.cmdId = 79;
    msg.protoVer = kProtoV3;
    msg.linkMode = kLinkNetwork;
    putValue32(msg, 50);
    uint8_t frame[kFrameBufferSize];
    const size_t len = encodeFrame(msg, frame);
    printFrame("V3 one-way request on the network link: set brightness to 50", frame, len,
               {{0, 1, "start byte"},
                {1, 1, "flags: bit 0 set, frame type 1 in bits 2-4, bit 5 = payload block present"},
                {2, 2, "sequence number, little-endian"},
                {4, 2, "header length 20: 12 + the token extension"},
                {6, 2, "CRC-16 of the header"},
                {8, 1, "sender: wire node 12 (host on the network)"},
                {9, 1, "receiver: wire node 2 (camera, logical 1)"},
                {10, 2, "command word: wire set 2 | wire id 177 << 6 (logical set 1, id 79)"},
                {12, 8, "extension type 2, length 6: this process's frame token"},
                {20, 2, "payload length 4"},
                {22, 2, "CRC-16 of the payload block"},
                {24, 0, "payload: the value 50, little-endian"}});
}

void encodeV2Request() {
    DevMsg msg; // a gimbal request with a 2-byte payload: logical set 2, id 4, to node 2
    msg.frameType = kFrameRequest;
    msg.seq = 2;
    msg.receiver = 2;
    msg.cmdSet = 2;
    msg.cmdId = 4;
    msg.linkMode = kLinkUsbVideo;
    msg.payload[0] = 0x01;
    msg.payload[1] = 0x00;
    msg.len = 12 + 2;
    uint8_t frame[kFrameBufferSize];
    const size_t len = encodeFrame(msg, frame);
    printFrame("V2 request wanting a response", frame, len,
               {{0, 1, "start byte"},
                {1, 2, "header-check version 0 | frame length 14, big-endian"},
                {3, 1, "flags: bit 1 = wants a response, bit 4 = built by the host"},
                {4, 2, "sequence number, big-endian"},
                {6, 2, "CRC-16 of the whole frame, high byte first"},
                {8, 1, "header check: 0 (version 0)"},
                {9, 1, "nodes: receiver wire 2 | sender wire 14 (host, logical 11) << 4"},
                {10, 2, "command word: wire id 34 | wire set 2 << 12"},
                {12, 0, "payload"}});
}

void decodeCameraResponse() {
    // A response a camera would send on USB to request 0x1234: three payload bytes 0a 0b 0c. The CRCs were
    // worked out by hand.
    uint8_t buf[] = {0xAA, 0x29, 0x34, 0x12, 0x0C, 0x00, 0x00, 0x60, 0x02, 0x0A,
                     0x42, 0x2C, 0x03, 0x00, 0xF0, 0xC8, 0x0A, 0x0B, 0x0C};
    printFrame("Hand-made V3 camera response", buf, sizeof buf,
               {{0, 12, "header: flags 0x29 = response with payload block, seq 0x1234, to wire node 10"},
                {12, 4, "payload length 3 and its CRC-16"},
                {16, 0, "payload"}});
    DevMsg msg;
    msg.linkMode = kLinkUsbVideo;
    const int code = decodeFrame(kProtoV3, buf, sizeof buf, &msg);
    std::printf("decoded: code %d, %s\n", code,
                isAddressedToHost(msg, kProtoV3, kLinkUsbVideo) ? "addressed to the host"
                                                                : "not for the host");
    if (code != kFrameOk) return;
    const int set = logicalCmdSet(true, msg.cmdSet);
    std::printf("  len %u, frameType %u, seq 0x%04x, receiver %u, sender %u (logical %d)\n", msg.len,
                msg.frameType, msg.seq, msg.receiver, msg.sender, logicalNode(true, msg.sender));
    std::printf("  wire set %u id %u -> logical set %d id %d\n", msg.cmdSet, msg.cmdId, set,
                logicalCmdId(true, set, msg.cmdId));
    std::printf("  result %u (payload bytes), payload:", msg.result());
    for (int i = 0; i < msg.result(); ++i)
        std::printf(" %02x", msg.payload[1 + i]);
    std::printf("\n");
}

} // namespace

int main() {
    std::printf(
        "frame_demo: builds two request frames and decodes one response with korvel's frame codec.\n"
        "No camera is involved: nothing is sent, and the response below was made by hand (the simulated\n"
        "cameras come later).\n");
    setFrameToken({0x5e, 0x1f, 0x07, 0xc3, 0x9a, 0x42}); // the registry makes a random one per process
    encodeV3NetworkRequest();
    encodeV2Request();
    decodeCameraResponse();
    return 0;
}
