// The frame token: top bytes of the first six MT19937 outputs of the seed.
#include <gtest/gtest.h>

#include "korvel/log/log.h"
#include "korvel/registry/frame_token_seed.h"
#include "support/log_capture.h"

using namespace korvel;

TEST(FrameTokenSeed, TopByteOfEachOfSixOutputs) {
    // Outputs for seed 5489: 3499211612 (0xD091BB5C), 581869302 (0x22AE9EF6), 3890346734 (0xE7E1FAEE),
    // 3586334585 (0xD5C31F79), 545404204 (0x2082352C), 4161255391 (0xF807B7DF).
    EXPECT_EQ(frameTokenFromSeed(5489), (FrameToken{0xD0, 0x22, 0xE7, 0xD5, 0x20, 0xF8}));
    // A seed in seconds of our time: 4088028886, 2697758459, 2209376292, 4292852945, 3608905197, 888982554.
    EXPECT_EQ(frameTokenFromSeed(1765548000), (FrameToken{0xF3, 0xA0, 0x83, 0xFF, 0xD7, 0x34}));
}

TEST(FrameTokenSeed, GeneratedTokenIsInstalledAndLogged) {
    korvel::test::LogCapture log;
    generateFrameToken();
    const FrameToken token = frameToken();
    char expected[64];
    std::snprintf(expected, sizeof expected, "token = %02x %02x %02x %02x %02x %02x", token[0], token[1],
                  token[2], token[3], token[4], token[5]);
    EXPECT_TRUE(log.contains(expected, kLogDebug));
}
