/*
 * Derives the six-byte frame token from a Mersenne Twister seeded with the time in seconds, so
 * tokens made within the same second are equal.
 */
#include "korvel/registry/frame_token_seed.h"

#include <ctime>
#include <random>

#include "korvel/log/log.h"

namespace korvel {

FrameToken frameTokenFromSeed(uint32_t seed) {
    std::mt19937 generator(seed);
    FrameToken token;
    for (uint8_t& byte : token)
        byte = static_cast<uint8_t>(generator() >> 24);
    return token;
}

void generateFrameToken() {
    // The time is cast to 32 bits to serve as the seed.
    const FrameToken token = frameTokenFromSeed(static_cast<uint32_t>(std::time(nullptr)));
    setFrameToken(token);
    KLOGD("token = %02x %02x %02x %02x %02x %02x", token[0], token[1], token[2], token[3], token[4],
          token[5]);
}

} // namespace korvel
