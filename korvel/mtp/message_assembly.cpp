/*
 * Joins three-parameter event parts into byte messages and keeps finished ones in a FIFO. The
 * assembler holds one message at a time, and its owner fills and drains the queue.
 */
#include "korvel/mtp/message_assembly.h"

#include <algorithm>

#include "korvel/base/bytes.h"
#include "korvel/log/log.h"
#include "korvel/mtp/ptp_codes.h"

namespace korvel::mtp {

void MessageAssembler::append(const std::array<uint32_t, 3>& params) {
    // Room for the whole 12-byte part is checked before any write, so 341 parts (4092 bytes) fit
    // and the 342nd sets overflowed_; the error is logged once per message.
    if (length_ + kPartSize > buffer_.size()) {
        if (!overflowed_)
            KLOGE("mtp message longer than %d bytes, dropped", static_cast<int>(buffer_.size()));
        overflowed_ = true;
        return;
    }
    for (const uint32_t p : params) {
        putLe32(buffer_.data() + length_, p);
        length_ += 4;
    }
}

bool MessageAssembler::onEvent(uint16_t code, const std::array<uint32_t, 3>& params,
                               std::vector<uint8_t>& message) {
    switch (code) {
    // A first part always restarts, discarding any unfinished message.
    case kEventMessageFirst:
        buffer_.fill(0);
        length_ = 0;
        overflowed_ = false;
        assembling_ = true;
        append(params);
        return false;
    case kEventMessageMiddle:
        if (assembling_) append(params);
        return false;
    case kEventMessageLast: {
        if (!assembling_) return false;
        append(params);
        assembling_ = false;
        if (overflowed_) return false;
        // The length is always a multiple of the 12-byte part size.
        message.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length_));
        return true;
    }
    default:
        return false;
    }
}

void MessageQueue::push(std::vector<uint8_t> message) {
    if (messages_.size() >= kMaxMessages) {
        KLOGW("mtp receive queue full, oldest message dropped");
        messages_.pop_front();
    }
    messages_.push_back(std::move(message));
}

int MessageQueue::take(uint8_t* buffer, size_t capacity) {
    if (messages_.empty()) return -1;
    // The head is popped before the size check, so an oversized head leaves the queue either way.
    std::vector<uint8_t> head = std::move(messages_.front());
    messages_.pop_front();
    if (head.size() > capacity) {
        KLOGW("mtp message of %d bytes does not fit %d, dropped", static_cast<int>(head.size()),
              static_cast<int>(capacity));
        return -1;
    }
    std::copy(head.begin(), head.end(), buffer);
    return static_cast<int>(head.size());
}

} // namespace korvel::mtp
