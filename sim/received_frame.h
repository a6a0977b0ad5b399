#pragma once
// What the camera saw: every host frame (accepted or not) and every extension-unit transfer.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/base/clock.h"
#include "sim/frame_builder.h"

namespace camsim {

struct ReceivedFrame {
    bool accepted = false;
    std::string reject; // why it was refused; empty when accepted
    // Why the camera refused what an accepted frame asked (unknown command, payload length, a setting it does
    // not take); empty when it did what was asked.
    std::string refusal;
    bool v3 = true;
    uint32_t frameType = 0;
    uint16_t seq = 0;
    int wireSet = -1;
    int wireId = -1;
    int wireSender = -1;
    int wireReceiver = -1;
    std::optional<FrameToken> token;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> raw;       // the bytes as they arrived (a USB block with its padding)
    korvel::Clock::time_point at{}; // when it arrived (library time)
};

struct XuTransfer {
    bool set = false; // true: the host wrote the block; false: the host read it
    uint8_t selector = 0;
    std::array<uint8_t, 60> block{};
    int result = 0;                 // what the transfer returned to the host
    korvel::Clock::time_point at{}; // when it happened (library time)
};

} // namespace camsim
