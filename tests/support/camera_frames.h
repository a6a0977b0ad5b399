#pragma once
// The camera's side of the frame format, written out by hand from the byte tables so that tests check the
// library's codec and engine against an independent reading: parse what the host sent, build what a camera
// answers.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvel::test {

using Bytes = std::vector<uint8_t>;

// Wire node ids of the host: V3 network host, V3 USB/MTP host, V2 USB/MTP host.
constexpr uint8_t kWireHostNetV3 = 12;
constexpr uint8_t kWireHostUsbV3 = 10;
constexpr uint8_t kWireHostV2 = 14;
// A camera node as sender (V3 wire id of the camera node; V2 uses 1).
constexpr uint8_t kWireCameraV3 = 2;
constexpr uint8_t kWireCameraV2 = 1;

struct HostFrame {
    bool v3 = true;
    uint8_t frameType = 0;
    uint16_t seq = 0;
    uint8_t senderWire = 0;
    uint8_t receiverWire = 0;
    uint16_t cmdSetWire = 0;
    uint16_t cmdIdWire = 0;
    std::optional<std::array<uint8_t, 6>> hostToken; // V3 extension type 2
    Bytes payload;
    Bytes raw;
};

// Parses a frame the host wrote (trailing padding of a 60-byte block allowed). Empty when it is not one.
std::optional<HostFrame> parseHostFrame(const uint8_t* data, size_t len, bool v3);

struct Reply {
    uint8_t frameType = 2; // 2 response, 1 unsolicited, 0 request
    uint16_t seq = 0;
    uint8_t receiverWire = kWireHostNetV3;
    uint16_t cmdSetWire = 0;
    uint16_t cmdIdWire = 0;
    Bytes payload;
    bool errorBit = false;                             // V3 only
    std::optional<std::array<uint8_t, 6>> cameraToken; // V3 extension type 3
};

Bytes buildV3(const Reply& reply);
// V2: byte 12 is a placeholder the decoder skips; the payload follows it.
Bytes buildV2(const Reply& reply);

} // namespace korvel::test
