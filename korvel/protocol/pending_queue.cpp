/*
 * Keeps frames waiting to be written or answered, found by sequence number and guarded by a
 * recursive mutex. The loop's writer takes the first unsent frame. One that awaits no response
 * leaves the queue once written; the others stay until taken, removed, expired by review or
 * drained. SyncWaiter passes one result from signal to a blocked waitUntil.
 */
#include "korvel/protocol/pending_queue.h"

#include <algorithm>
#include <cstring>

namespace korvel {

void SyncWaiter::signal(int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The result is set under the lock together with ready_, so a waiter that sees ready_ also
    // sees the result.
    result_ = result;
    ready_ = true;
    cv_.notify_all();
}

bool SyncWaiter::waitUntil(Clock::time_point deadline, int& result) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate keeps a spurious wake-up from passing for an answer, and an answer that came before the
    // wait began from being missed.
    if (!Clock::waitUntil(cv_, lock, deadline, [this] { return ready_; })) return false;
    result = result_;
    return true;
}

void PendingQueue::push(PendingMsg entry) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

PendingMsg* PendingQueue::find(uint16_t seq) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [seq](const PendingMsg& e) { return e.seq == seq; });
    return it == entries_.end() ? nullptr : &*it;
}

// Only the first entry with this seq is taken; a duplicate stays queued.
bool PendingQueue::take(uint16_t seq, PendingMsg& out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [seq](const PendingMsg& e) { return e.seq == seq; });
    if (it == entries_.end()) return false;
    out = std::move(*it);
    entries_.erase(it);
    return true;
}

bool PendingQueue::remove(uint16_t seq) {
    PendingMsg removed;
    return take(seq, removed);
}

bool PendingQueue::takeNextToSend(uint8_t* out, size_t capacity, size_t& len, Clock::time_point now) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [](const PendingMsg& e) { return !e.sent; });
    if (it == entries_.end()) return false;
    // A frame longer than `capacity` is copied cut short, and `len` reports the copied size.
    len = std::min(it->frameLen, capacity);
    std::memcpy(out, it->frame(), len);
    it->sent = true;
    // The callback time-out in review counts from this write time.
    it->sentAt = now;
    if (!it->awaitsResponse()) entries_.erase(it);
    return true;
}

QueueOutlook PendingQueue::review(Clock::time_point now, Clock::duration callbackTimeout,
                                  std::vector<PendingMsg>& expired) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    QueueOutlook outlook;
    // An unsent entry only marks that work is waiting; time-outs apply to sent entries alone.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->sent) {
            outlook.unsent = true;
            ++it;
            continue;
        }
        if (it->userFn) {
            const Clock::time_point expiry = it->sentAt + callbackTimeout;
            // Expiry is inclusive. Example: sent at 100 ms with a 500 ms time-out, it expires at a
            // review at 600 ms or later; earlier reviews report 600 ms as nextExpiry.
            if (expiry <= now) {
                expired.push_back(std::move(*it));
                it = entries_.erase(it);
                continue;
            }
            if (!outlook.nextExpiry || expiry < *outlook.nextExpiry) outlook.nextExpiry = expiry;
        }
        // awaitedSince is the oldest write time among unanswered frames that await a response.
        if (it->awaitsResponse() && !it->answered &&
            (!outlook.awaitedSince || it->sentAt < *outlook.awaitedSince))
            outlook.awaitedSince = it->sentAt;
        ++it;
    }
    return outlook;
}

bool PendingQueue::hasUnsent() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const PendingMsg& e) { return !e.sent; });
}

// Hands back every entry in queue order and leaves the queue empty.
std::vector<PendingMsg> PendingQueue::drain() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<PendingMsg> all;
    all.reserve(entries_.size());
    for (PendingMsg& e : entries_)
        all.push_back(std::move(e));
    entries_.clear();
    return all;
}

size_t PendingQueue::size() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return entries_.size();
}

} // namespace korvel
