#pragma once
// Decoders of the protocol-buffer list answers. A false result leaves the outputs untouched.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel {

bool decodeWdrList(const uint8_t* payload, size_t length, std::vector<int>& values);
bool decodeWhiteBalanceList(const uint8_t* payload, size_t length, std::vector<int>& values, int& value2,
                            int& value3);

} // namespace korvel
