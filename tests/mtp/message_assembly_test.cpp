// Joining vendor events into messages in a bounded buffer, and the queue the receive loop takes them from.
#include <gtest/gtest.h>

#include "korvel/mtp/message_assembly.h"
#include "support/log_capture.h"

using namespace korvel::mtp;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kFirst = 0xC000, kMiddle = 0xC001, kLast = 0xC002;

// Feeds a message of `parts` parts (at least two) whose parameters count up from `start`.
bool feed(MessageAssembler& a, size_t parts, Bytes& out, uint32_t start = 1) {
    bool done = false;
    for (size_t i = 0; i < parts; ++i) {
        const uint16_t code = i == 0 ? kFirst : i + 1 == parts ? kLast : kMiddle;
        const uint32_t v = start + static_cast<uint32_t>(3 * i);
        done = a.onEvent(code, {v, v + 1, v + 2}, out);
    }
    return done;
}

} // namespace

TEST(MessageAssembly, ThreePartsMakeThirtySixLittleEndianBytes) {
    MessageAssembler a;
    Bytes msg;
    EXPECT_FALSE(a.onEvent(kFirst, {0x04030201, 0x08070605, 0x0C0B0A09}, msg));
    EXPECT_FALSE(a.onEvent(kMiddle, {0x100F0E0D, 0x14131211, 0x18171615}, msg));
    ASSERT_TRUE(a.onEvent(kLast, {0x1C1B1A19, 0x201F1E1D, 0x24232221}, msg));
    Bytes expected(36);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(msg, expected);
}

TEST(MessageAssembly, PartsWithoutAFirstPartAndOtherCodesAreIgnored) {
    korvel::test::LogCapture log;
    MessageAssembler a;
    Bytes msg;
    ASSERT_TRUE(feed(a, 2, msg));
    // A stray middle and last part after a finished message must not resend the old bytes with them.
    EXPECT_FALSE(a.onEvent(kMiddle, {9, 9, 9}, msg));
    EXPECT_FALSE(a.onEvent(kLast, {9, 9, 9}, msg));
    EXPECT_FALSE(a.onEvent(0x4002, {9, 9, 9}, msg)); // an ordinary PTP event
    // A new first part restarts assembly even in the middle of a message.
    EXPECT_FALSE(a.onEvent(kFirst, {1, 1, 1}, msg));
    EXPECT_FALSE(a.onEvent(kFirst, {2, 2, 2}, msg));
    ASSERT_TRUE(a.onEvent(kLast, {3, 3, 3}, msg));
    EXPECT_EQ(msg, (Bytes{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0}));
}

TEST(MessageAssembly, MessagesPastTheBufferAreDroppedWithoutOverrun) {
    korvel::test::LogCapture log;
    MessageAssembler a;
    Bytes msg;
    // 341 parts are 4092 bytes and fit; 342 parts (4104 bytes) do not.
    ASSERT_TRUE(feed(a, 341, msg));
    EXPECT_EQ(msg.size(), 4092u);
    EXPECT_EQ(msg[4091], 0u); // the last parameter of the last part, 1 + 3 * 340 + 2, is 1023: high byte 0
    EXPECT_EQ(msg[4088], static_cast<uint8_t>(1023 & 0xFF));
    msg.clear();
    EXPECT_FALSE(feed(a, 342, msg));
    EXPECT_FALSE(feed(a, 5000, msg));
    EXPECT_TRUE(msg.empty());
    // The next message after a dropped one arrives whole.
    ASSERT_TRUE(feed(a, 3, msg, 100));
    EXPECT_EQ(msg.size(), 36u);
    EXPECT_EQ(msg[0], 100);
}

TEST(MessageQueue, TooLongHeadIsDroppedSoTheNextArrives) {
    korvel::test::LogCapture log;
    MessageQueue q;
    uint8_t buf[1024];
    EXPECT_EQ(q.take(buf, sizeof buf), -1);
    q.push(Bytes(1032, 0xAA));
    q.push(Bytes(24, 0x55));
    EXPECT_EQ(q.take(buf, sizeof buf), -1);
    EXPECT_EQ(q.take(buf, sizeof buf), 24);
    EXPECT_EQ(buf[0], 0x55);
    EXPECT_EQ(q.take(buf, sizeof buf), -1);
    // A message exactly the capacity fits.
    q.push(Bytes(1024, 1));
    EXPECT_EQ(q.take(buf, sizeof buf), 1024);
}

TEST(MessageQueue, KeepsTheNewestWhenNobodyReads) {
    korvel::test::LogCapture log;
    MessageQueue q;
    for (uint32_t i = 0; i < MessageQueue::kMaxMessages + 10; ++i)
        q.push(Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
    EXPECT_EQ(q.size(), MessageQueue::kMaxMessages);
    uint8_t buf[4];
    ASSERT_EQ(q.take(buf, sizeof buf), 2);
    EXPECT_EQ(buf[0] | (buf[1] << 8), 10);
}
