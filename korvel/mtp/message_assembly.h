#pragma once
// Messages from an MTP camera arrive as vendor events of three 32-bit parameters each: a first part, any
// number of middle parts and a last part. The assembler joins them in a bounded buffer; the queue holds the
// finished messages until the receive loop takes them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace korvel::mtp {

class MessageAssembler {
public:
    static constexpr size_t kCapacity = 4096;
    static constexpr size_t kPartSize = 12;

    // Takes one event; true when it completed a message, which is then in `message`. Events of other codes,
    // and parts that arrive without a first part, are ignored; a message that outgrows the buffer is dropped
    // whole at its last part.
    bool onEvent(uint16_t code, const std::array<uint32_t, 3>& params, std::vector<uint8_t>& message);

private:
    void append(const std::array<uint32_t, 3>& params);

    std::array<uint8_t, kCapacity> buffer_{};
    size_t length_ = 0;
    bool assembling_ = false;
    bool overflowed_ = false;
};

class MessageQueue {
public:
    // Messages beyond this many are dropped oldest first, so that a camera nobody reads cannot grow the queue
    // without bound.
    static constexpr size_t kMaxMessages = 256;

    void push(std::vector<uint8_t> message);
    // The oldest message into the buffer: its length; -1 when the queue is empty, and -1 for a message longer
    // than the capacity, which is dropped so that the messages behind it still arrive.
    int take(uint8_t* buffer, size_t capacity);
    size_t size() const { return messages_.size(); }

private:
    std::deque<std::vector<uint8_t>> messages_;
};

} // namespace korvel::mtp
