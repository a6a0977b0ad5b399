#pragma once
// The per-device list of frames waiting to be written or answered, matched to responses by sequence number.
// One recursive mutex guards the list and every entry's fields: callbacks run with it held and may queue
// more.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "korvel/base/clock.h"

namespace korvel {

// Called on the loop thread with (user context, block): block[0] is the result byte, the parsed record or the
// raw payload follows it.
using UserCallback = std::function<void(void*, const void*)>;
// Converts a response payload into the caller's record: (payload, record, result byte).
using ParseCallback = std::function<void(const uint8_t*, void*, uint8_t)>;

// Where a synchronous sender waits for its answer.
class SyncWaiter {
public:
    // Stores the result and wakes the sender.
    void signal(int result);
    // Waits until signalled or the deadline passes; true with the result when signalled.
    bool waitUntil(Clock::time_point deadline, int& result);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int result_ = 0;
    bool ready_ = false;
};

struct PendingMsg {
    std::vector<uint8_t> ownedFrame;        // asynchronous sends own a copy of their frame
    const uint8_t* borrowedFrame = nullptr; // the synchronous sender's buffer, valid while it waits
    size_t frameLen = 0;
    uint16_t seq = 0;
    bool sent = false;
    bool answered = false;      // a synchronous sender's answer came; it removes the entry itself
    Clock::time_point sentAt{}; // when the loop last wrote it

    uint8_t* respBuf = nullptr;
    size_t respCap = 0;
    SyncWaiter* waiter = nullptr;

    UserCallback userFn;
    ParseCallback parseFn;
    void* userCtx = nullptr;

    // Entries without a response buffer, waiter or callback are one-way: nothing waits for an answer.
    const uint8_t* frame() const { return borrowedFrame ? borrowedFrame : ownedFrame.data(); }
    bool awaitsResponse() const { return respBuf || waiter || userFn; }
};

// What the queue asks of the loop after a receive step.
struct QueueOutlook {
    bool unsent = false; // a frame waits to be written
    // The earliest write among the entries still waiting for their answer.
    std::optional<Clock::time_point> awaitedSince;
    // When the oldest callback request gives up.
    std::optional<Clock::time_point> nextExpiry;
};

class PendingQueue {
public:
    std::recursive_mutex& mutex() { return mutex_; }

    void push(PendingMsg entry);
    // The first entry with this sequence number; the caller holds the mutex.
    PendingMsg* find(uint16_t seq);
    // Removes and returns the first entry with this sequence number; false when there is none.
    bool take(uint16_t seq, PendingMsg& out);
    bool remove(uint16_t seq);

    // Transmit step: copies the first unwritten frame (at most `capacity` bytes) and marks it written at
    // `now`; one-way entries leave the queue here. False when nothing waits to be written.
    bool takeNextToSend(uint8_t* out, size_t capacity, size_t& len, Clock::time_point now);

    // Receive step: callback entries written `callbackTimeout` or longer before `now` are moved to `expired`;
    // the rest is summed up for the loop's schedule.
    QueueOutlook review(Clock::time_point now, Clock::duration callbackTimeout,
                        std::vector<PendingMsg>& expired);

    // Whether a frame waits to be written; the caller holds the mutex.
    bool hasUnsent() const;

    std::vector<PendingMsg> drain();
    size_t size();

private:
    std::recursive_mutex mutex_;
    std::list<PendingMsg> entries_;
};

} // namespace korvel
