#include "korvel/protocol/frame_token.h"

#include <atomic>

namespace korvel {
namespace {

// The 4-byte and the 2-byte part packed into one 48-bit value, so that readers on any thread see either the
// old or the new token, never half of each.
std::atomic<uint64_t> g_packedToken{0};

} // namespace

void setFrameToken(const FrameToken& token) {
    uint64_t packed = 0;
    for (size_t i = 0; i < token.size(); ++i)
        packed |= static_cast<uint64_t>(token[i]) << (8 * i);
    g_packedToken.store(packed, std::memory_order_release);
}

FrameToken frameToken() {
    const uint64_t packed = g_packedToken.load(std::memory_order_acquire);
    FrameToken token;
    for (size_t i = 0; i < token.size(); ++i)
        token[i] = static_cast<uint8_t>(packed >> (8 * i));
    return token;
}

} // namespace korvel
