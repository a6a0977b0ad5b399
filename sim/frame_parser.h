#pragma once
// Checks a frame from the host the way the camera does and takes it apart. A frame that fails any check is
// rejected with the reason; the camera never answers it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/frame_builder.h"

namespace camsim {

struct HostFrame {
    bool v3 = true;
    uint32_t frameType = 0;
    uint16_t seq = 0;
    int wireSet = 0;
    int wireId = 0;
    uint8_t senderByte = 0;
    uint8_t receiverByte = 0;
    int wireSender = 0;              // node id without the sub-index
    int wireReceiver = 0;            // node id without the sub-index
    std::optional<FrameToken> token; // the type-2 extension of a V3 frame
    bool tokenItemMalformed = false; // a type-2 item whose length is not 6
    std::vector<uint8_t> payload;
    size_t frameLength = 0; // bytes of the frame itself; a USB block carries padding after it
};

struct ParseResult {
    std::optional<HostFrame> frame;
    std::string reject; // why the frame was refused (empty when accepted)
};

// Parses one host frame of the camera's protocol version. `len` may exceed the frame (padding of a USB
// block).
ParseResult parseHostFrame(const uint8_t* data, size_t len, bool v3);

} // namespace camsim
