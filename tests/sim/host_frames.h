#pragma once
// Test-side frames: host frames built field by field, and a reader for the camera's replies. Written apart
// from camsim's own builder and parser so that each checks the other; the CRC functions are pinned by hand
// vectors in tests/base.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace camsim {
class Camera;
}

namespace camsim::test {

using Token = std::array<uint8_t, 6>;
constexpr Token kToken{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

#define KORVEL_TEST_FIELD(Builder, type, name)                                                               \
    Builder& name(type v) {                                                                                  \
        name##_ = std::move(v);                                                                              \
        return *this;                                                                                        \
    }                                                                                                        \
    type name##_

// Defaults: a request of the network host (with the token) to the identity node.
struct HostV3 {
    KORVEL_TEST_FIELD(HostV3, uint32_t, frameType) = 0;
    KORVEL_TEST_FIELD(HostV3, uint16_t, seq) = 1;
    KORVEL_TEST_FIELD(HostV3, int, set) = 0;
    KORVEL_TEST_FIELD(HostV3, int, id) = 0;
    KORVEL_TEST_FIELD(HostV3, uint8_t, sender) = 12;
    KORVEL_TEST_FIELD(HostV3, uint8_t, receiver) = 13;
    KORVEL_TEST_FIELD(HostV3, std::optional<Token>, token) = kToken;
    KORVEL_TEST_FIELD(HostV3, std::vector<uint8_t>, payload);
};
std::vector<uint8_t> hostV3(const HostV3& f);

// Defaults: a request of the USB host to the identity node, without the CRC-8 header check.
struct HostV2 {
    KORVEL_TEST_FIELD(HostV2, uint32_t, frameType) = 0;
    KORVEL_TEST_FIELD(HostV2, uint16_t, seq) = 1;
    KORVEL_TEST_FIELD(HostV2, int, set) = 0;
    KORVEL_TEST_FIELD(HostV2, int, id) = 0;
    KORVEL_TEST_FIELD(HostV2, uint8_t, sender) = 14;
    KORVEL_TEST_FIELD(HostV2, uint8_t, receiver) = 8;
    KORVEL_TEST_FIELD(HostV2, bool, headerCrc8) = false;
    KORVEL_TEST_FIELD(HostV2, std::vector<uint8_t>, payload);
};
std::vector<uint8_t> hostV2(const HostV2& f);
#undef KORVEL_TEST_FIELD

// A camera frame taken apart; crcOk is false when any of its checks fails.
struct Reply {
    bool crcOk = false;
    uint32_t frameType = 0;
    bool error = false;
    uint16_t seq = 0;
    int set = -1;
    int id = -1;
    int sender = -1;
    int receiver = -1;
    std::optional<Token> token; // type-3 extension
    std::vector<uint8_t> payload;
};
Reply readV3(const std::vector<uint8_t>& frame);
// V2 payload excludes the status byte at offset 12.
Reply readV2(const std::vector<uint8_t>& frame);

// One request to the camera: its only reply (checks passed, same sequence number), or nothing when it stayed
// silent.
std::optional<Reply> askV3(Camera& cam, const HostV3& request);
std::optional<Reply> askV2(Camera& cam, const HostV2& request);
// One one-way frame: the camera sends nothing back.
void tellV3(Camera& cam, HostV3 frame);
void tellV2(Camera& cam, HostV2 frame);

} // namespace camsim::test
