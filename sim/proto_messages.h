#pragma once
// Protocol-buffer payloads the camera sends, encoded with nanopb from sim/proto/.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera_config.h"

namespace camsim {

// The new-file notice: fields 1-3 numbers, 4-5 flags, 6 the file name.
struct NewFileNotice {
    uint32_t field1 = 0;
    uint32_t field2 = 0;
    uint32_t value = 0;
    bool flag1 = false;
    bool flag2 = false;
    std::string name;
};

// Nothing when the values do not fit the message (more entries than it holds, a name too long).
std::optional<std::vector<uint8_t>> encodeWdrList(const std::vector<uint32_t>& modes);
std::optional<std::vector<uint8_t>> encodeWhiteBalanceList(const WhiteBalanceModes& wb);
std::optional<std::vector<uint8_t>> encodeNewFile(const NewFileNotice& notice);

} // namespace camsim
