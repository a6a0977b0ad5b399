/*
 * Checks that the process-wide frame token comes back from frameToken exactly as setFrameToken
 * stored it, and that readers running at the same time as a writer only ever see a whole token.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "korvel/protocol/frame_token.h"

using namespace korvel;

TEST(FrameToken, KeepsTheBytesInGenerationOrder) {
    const FrameToken token = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
    setFrameToken(token);
    EXPECT_EQ(frameToken(), token);
}

TEST(FrameToken, ReadersNeverSeeHalfAnUpdate) {
    // Tokens a and b share no byte value, so a read that mixes bytes from both is caught as torn.
    const FrameToken a = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const FrameToken b = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    setFrameToken(a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const FrameToken t = frameToken();
                if (t != a && t != b) torn.fetch_add(1);
            }
        });
    for (int i = 0; i < 20000; ++i)
        setFrameToken(i % 2 ? a : b);
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(torn.load(), 0);
}
