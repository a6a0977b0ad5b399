#pragma once
// The request/response engine of one device: the send operations callers use, and the receive and transmit
// steps the loop thread runs. Frames are encoded on the caller's thread and queued; the loop writes at most
// one and reads at most one per round and matches responses to queued requests by sequence number.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "korvel/link/links.h"
#include "korvel/protocol/dev_msg.h"
#include "korvel/protocol/engine_host.h"
#include "korvel/protocol/pending_queue.h"
#include "korvel/protocol/wake_signal.h"

namespace korvel {

// Results of sendMsgAsync, sendMsgAsyncCallback and sendMsgAsyncDirectly.
constexpr int kSendOk = 0;
constexpr int kSendWriteFailed = -4;
constexpr int kSendTooLong = -5;
constexpr int kSendNotOpen = -6;
constexpr int kSendUnsupportedMode = -7;

// Results of sendMsgSync with bit 7 set; 0-127 is the answer's payload length.
constexpr uint8_t kSyncNotOpen = 250;
constexpr uint8_t kSyncTooLong = 251;
constexpr uint8_t kSyncTimeout = 253;
constexpr uint8_t kSyncDeviceError = 254;

// One USB extension-unit transfer carries a whole frame or nothing.
constexpr size_t kUsbMaxFrame = 60;
// Callback requests without an answer give up this long after they were written.
constexpr auto kCallbackTimeout = std::chrono::milliseconds(1000);
// Cameras wedge when frames come faster than one per this interval.
constexpr auto kWriteInterval = std::chrono::milliseconds(20);
// While an answer is awaited on the USB link, the message channel is read no more often than this.
constexpr auto kUsbReadInterval = std::chrono::milliseconds(5);
// The parsed record a ParseCallback writes may use this many bytes (suitably aligned for any type).
constexpr size_t kParsedRecordCapacity = kMaxPayload;

// Before anything the loop did; far enough from the minimum that adding an interval does not overflow.
constexpr Clock::time_point kLongAgo{Clock::duration::min() / 2};

// What the message check made of one received buffer.
enum class Received { kDropped, kResponse, kUnsolicited };

class Engine {
public:
    Engine(EngineHost& host, Links& links);

    // A request prefilled for this device: no payload, sender the host node, its link mode and version.
    DevMsg message(uint8_t cmdSet, uint16_t cmdId, uint8_t receiver) const;

    // Queues the frame; nothing waits for an answer. 0, kSendNotOpen or kSendTooLong.
    int sendMsgAsync(DevMsg* msg, bool needAck);
    // Queues the frame; the answer (or [253] kCallbackTimeout after it was written) reaches userFn on the
    // loop thread. The callbacks are released uncalled when the frame cannot be queued.
    int sendMsgAsyncCallback(DevMsg* msg, UserCallback userFn, void* userCtx, ParseCallback parseFn);
    // Queues the frame and waits up to timeoutSec for the answer, then resends once and waits again. The
    // answer's payload is copied to respBuf (at most respCap bytes). Returns the payload length modulo 128,
    // or kSyncNotOpen, kSyncTooLong, kSyncTimeout, kSyncDeviceError.
    uint8_t sendMsgSync(DevMsg* msg, uint8_t* respBuf, size_t respCap, int timeoutSec);
    // Writes the frame at once on the caller's thread, bypassing the queue; no answer is awaited.
    // 0, kSendWriteFailed, kSendTooLong, kSendNotOpen or kSendUnsupportedMode.
    int sendMsgAsyncDirectly(DevMsg* msg);

    // One receive step and one transmit step (loop thread), as of `now`. The receive step gives up callback
    // requests that waited too long, then reads what the link has: every waiting datagram on the network
    // link and every queued MTP message; on the USB link one block, and only while an answer is awaited, at
    // least kUsbReadInterval after the request was written and after the previous read. The transmit step
    // writes the next queued frame; pacing the writes is the caller's (writeDue).
    void rxMsg() { rxMsg(Clock::now()); }
    void rxMsg(Clock::time_point now);
    void txMsg() { txMsg(Clock::now()); }
    void txMsg(Clock::time_point now);

    // Whether a frame waits to be written and kWriteInterval has passed since the last write (queued or
    // direct).
    bool writeDue(Clock::time_point now);
    // The next time the engine has work for the loop (a paced write, a USB read, a callback time-out); the
    // max time point when it has none. Gives up expired callback requests on the way.
    Clock::time_point nextDue(Clock::time_point now);
    // Notified whenever the loop has new work: a frame queued or to be written again.
    WakeSignal& wakeSignal() { return wake_; }
    // Decodes one received buffer (modified in place) and hands it on.
    Received checkMessage(uint8_t* buf, size_t len);
    // When the camera last answered one of the queued requests (kLongAgo before the first answer).
    Clock::time_point lastAnswer() const { return Clock::time_point(Clock::duration(lastAnswer_.load())); }

    // Empties the queue; synchronous senders still waiting are woken with a time-out.
    void clearQueue();

    PendingQueue& queue() { return queue_; }
    Links& links() { return links_; }
    EngineHost& host() { return host_; }

private:
    uint16_t nextSeq() { return seq_.fetch_add(1); }
    // The USB link's checks before a send: kSendNotOpen or kSendTooLong (logged), else 0.
    int usbPrecheck(const DevMsg& msg, int tooLongLevel, const char* tooLongFormat);
    // Assigns the sequence number and encodes. On the USB link a frame longer than one transfer is refused
    // with kSendTooLong rather than cut.
    int encode(DevMsg* msg, uint8_t* frame, size_t& frameLen, int tooLongLevel, const char* tooLongFormat);
    int queueAsync(DevMsg* msg, int tooLongLevel, PendingMsg entry);
    // One frame in one 60-byte extension-unit transfer: 0 or -1.
    int usbWrite(const uint8_t* frame, size_t len);
    Received deliverResponse(const DevMsg& msg);
    // Gives up the callback requests written kCallbackTimeout or longer before `now` and sums up the rest.
    QueueOutlook reviewQueue(Clock::time_point now);
    Clock::time_point usbReadDue(const QueueOutlook& outlook) const;
    void noteWrite(Clock::time_point now) { lastWrite_.store(now.time_since_epoch().count()); }
    Clock::time_point lastWrite() const { return Clock::time_point(Clock::duration(lastWrite_.load())); }

    EngineHost& host_;
    Links& links_;
    PendingQueue queue_;
    std::atomic<uint16_t> seq_{0};
    WakeSignal wake_;
    // Library time of the last frame written, queued or direct (a count of Clock::duration ticks).
    std::atomic<Clock::duration::rep> lastWrite_{kLongAgo.time_since_epoch().count()};
    std::atomic<Clock::duration::rep> lastAnswer_{kLongAgo.time_since_epoch().count()};
    Clock::time_point lastUsbRead_ = kLongAgo; // the receive step's (loop thread)
};

} // namespace korvel
