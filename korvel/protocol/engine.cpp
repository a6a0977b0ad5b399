/*
 * Builds, queues, writes and reads frames for one device. Senders encode on their own thread:
 * queueAsync and sendMsgSync push a PendingMsg keyed by sequence number and notify the wake
 * signal, while sendMsgAsyncDirectly writes at once. The loop thread paces itself with nextDue and
 * writeDue, writes with txMsg and reads with rxMsg. checkMessage decodes each buffer, and
 * deliverResponse matches a response to its entry by seq, signalling a sync waiter or calling the
 * user callback. The queue's recursive mutex guards the entries; lastWrite_ and lastAnswer_ are
 * atomics shared by callers and the loop.
 */
#include "korvel/protocol/engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "korvel/log/log.h"
#include "korvel/protocol/frame_codec.h"

namespace korvel {
namespace {

// A message's len counts this header before its payload; a decoded one also counts the result byte.
constexpr uint16_t kMsgHeaderLen = 12;

constexpr const char* kUsbTooLong = "data len %d > uvc max payload len %d";
constexpr const char* kUsbTooLongDirect = "Data len %d > uvc max payload len %d";

// What a synchronous sender's waiter holds when no answer came.
constexpr int kWaitTimedOut = -3;
// A synchronous wait is never longer than this.
constexpr auto kMaxSyncWait = std::chrono::hours(24 * 10);

// Received messages handled in one receive step at most, so that a flood cannot hold back the writes.
constexpr int kReadsPerStep = 64;

// The response payload of a decoded message, without the result byte.
size_t payloadLength(const DevMsg& msg) {
    // For example, len 20 gives 20 - 12 - 1 = 7 bytes. Any len of 13 or less gives 0, and the
    // result is capped at 1023, so it always fits after the result byte.
    const size_t len = msg.len > kMsgHeaderLen + 1 ? msg.len - kMsgHeaderLen - 1 : 0;
    return std::min(len, sizeof(msg.payload) - 1);
}

Clock::duration syncWaitLimit(int timeoutSec) {
    // A negative timeout counts as 0 s, and anything over ten days is cut to ten days.
    const auto wanted = std::chrono::seconds(std::max(timeoutSec, 0));
    return std::min<Clock::duration>(wanted, kMaxSyncWait);
}

} // namespace

Engine::Engine(EngineHost& host, Links& links) : host_(host), links_(links) {}

// Only the header is counted. The sender is the USB host node on every link, and encodeV3 rewrites
// it by link mode.
DevMsg Engine::message(uint8_t cmdSet, uint16_t cmdId, uint8_t receiver) const {
    DevMsg msg;
    msg.len = kMsgHeaderLen;
    msg.frameType = kFrameRequest;
    msg.receiver = receiver;
    msg.sender = kNodeHostUsb;
    msg.cmdSet = cmdSet;
    msg.cmdId = cmdId;
    msg.protoVer = host_.protoVer();
    msg.linkMode = host_.devMode();
    return msg;
}

int Engine::usbPrecheck(const DevMsg& msg, int tooLongLevel, const char* tooLongFormat) {
    // Other links skip both checks. Their length is never checked here.
    if (host_.devMode() != kLinkUsbVideo) return 0;
    if (!links_.usb.isOpen()) {
        KLOGW("uvc device: %s not open yet!", links_.usb.narrowPath().c_str());
        return kSendNotOpen;
    }
    // len includes the 12-byte header, so a payload of 49 bytes (len 61) is refused before
    // encoding.
    if (msg.len > kUsbMaxFrame) {
        logPrint(tooLongLevel, tooLongFormat, static_cast<int>(msg.len), static_cast<int>(kUsbMaxFrame));
        return kSendTooLong;
    }
    return 0;
}

int Engine::encode(DevMsg* msg, uint8_t* frame, size_t& frameLen, int tooLongLevel,
                   const char* tooLongFormat) {
    // Every encode takes a new number, even when the frame is then refused. The uint16_t counter
    // wraps from 65535 to 0.
    msg->seq = nextSeq();
    frameLen = encodeFrame(*msg, frame);
    // A V3 message of 57-60 bytes frames to 61-64 bytes; cut to one transfer it would fail the camera's
    // payload check, so it is refused like any other message that does not fit.
    if (host_.devMode() == kLinkUsbVideo && frameLen > kUsbMaxFrame) {
        logPrint(tooLongLevel, tooLongFormat, static_cast<int>(frameLen), static_cast<int>(kUsbMaxFrame));
        return kSendTooLong;
    }
    return 0;
}

int Engine::queueAsync(DevMsg* msg, int tooLongLevel, PendingMsg entry) {
    if (const int rc = usbPrecheck(*msg, tooLongLevel, kUsbTooLong); rc != 0) return rc;
    uint8_t frame[kFrameBufferSize];
    size_t frameLen = 0;
    if (const int rc = encode(msg, frame, frameLen, tooLongLevel, kUsbTooLong); rc != 0) return rc;
    // The entry owns a copy because `frame` is a stack buffer that ends with this call.
    entry.ownedFrame.assign(frame, frame + frameLen);
    entry.frameLen = frameLen;
    entry.seq = msg->seq;
    queue_.push(std::move(entry));
    wake_.notify();
    return kSendOk;
}

int Engine::sendMsgAsync(DevMsg* msg, bool needAck) {
    msg->frameType = needAck ? kFrameRequest : kFrameOneWay;
    return queueAsync(msg, kLogError, PendingMsg{});
}

int Engine::sendMsgAsyncCallback(DevMsg* msg, UserCallback userFn, void* userCtx, ParseCallback parseFn) {
    PendingMsg entry;
    entry.userFn = std::move(userFn);
    entry.parseFn = std::move(parseFn);
    entry.userCtx = userCtx;
    return queueAsync(msg, kLogError, std::move(entry));
}

uint8_t Engine::sendMsgSync(DevMsg* msg, uint8_t* respBuf, size_t respCap, int timeoutSec) {
    if (const int rc = usbPrecheck(*msg, kLogWarning, kUsbTooLong); rc != 0)
        return rc == kSendNotOpen ? kSyncNotOpen : kSyncTooLong;
    KLOGD("sendMsgSync, cmd_id = %d; cmd_set = %d", msg->cmdId, msg->cmdSet);
    uint8_t frame[kFrameBufferSize];
    size_t frameLen = 0;
    if (encode(msg, frame, frameLen, kLogWarning, kUsbTooLong) != 0) return kSyncTooLong;

    SyncWaiter waiter;
    const uint16_t seq = msg->seq;
    PendingMsg entry;
    // Borrowed, not copied: the sender removes the entry before `frame` goes out of scope.
    entry.borrowedFrame = frame;
    entry.frameLen = frameLen;
    entry.seq = seq;
    entry.respBuf = respBuf;
    entry.respCap = respBuf ? respCap : 0;
    entry.waiter = &waiter;
    queue_.push(std::move(entry));
    wake_.notify();

    const Clock::duration limit = syncWaitLimit(timeoutSec);
    int result = kWaitTimedOut;
    bool answered = waiter.waitUntil(Clock::now() + limit, result);
    // On a time-out the same entry is marked unsent, so the loop writes it again under the same
    // seq and a late answer to the first write still matches.
    if (!answered) {
        {
            std::lock_guard<std::recursive_mutex> lock(queue_.mutex());
            if (PendingMsg* pending = queue_.find(seq)) {
                KLOGD("try to resend packet: seq = %d, flag = %d", seq, pending->sent ? 1 : 0);
                pending->sent = false;
            }
        }
        wake_.notify();
        answered = waiter.waitUntil(Clock::now() + limit, result);
    }
    // The loop touches the entry (and so `frame`, `respBuf` and `waiter`) only under the queue mutex.
    queue_.remove(seq);

    // clearQueue wakes waiters with kWaitTimedOut, so a close during the wait also reports
    // kSyncTimeout.
    if (!answered || result == kWaitTimedOut) return kSyncTimeout;
    if (result < 0) return kSyncDeviceError;
    // The value signalled by deliverResponse, which is the response's result byte.
    return static_cast<uint8_t>(result);
}

int Engine::usbWrite(const uint8_t* frame, size_t len) {
    // The frame is zero-padded to one full 60-byte transfer. On the USB link, encode has already
    // refused anything longer.
    uint8_t block[kUsbMaxFrame] = {};
    std::memcpy(block, frame, std::min(len, sizeof(block)));
    return links_.usb.xuSet(kXuMessage, block);
}

int Engine::sendMsgAsyncDirectly(DevMsg* msg) {
    if (const int rc = usbPrecheck(*msg, kLogWarning, kUsbTooLongDirect); rc != 0) return rc;
    // No answer is awaited on either frame type.
    msg->frameType = msg->protoVer == kProtoV3 ? kFrameOneWay : kFrameRequest;
    uint8_t frame[kFrameBufferSize];
    size_t frameLen = 0;
    if (const int rc = encode(msg, frame, frameLen, kLogWarning, kUsbTooLongDirect); rc != 0) return rc;

    const uint32_t mode = host_.devMode();
    int written = 0;
    switch (mode) {
    case kLinkUsbVideo:
        written = usbWrite(frame, frameLen);
        break;
    case kLinkNetwork:
        if (!links_.net.isOpen()) return kSendWriteFailed;
        // A partial send counts as a failure.
        written = links_.net.send(frame, frameLen) == static_cast<int>(frameLen) ? 0 : -1;
        break;
    case kLinkMtp:
        if (!links_.mtp.isOpen()) return kSendWriteFailed;
        written = links_.mtp.send(frame, frameLen);
        break;
    default:
        KLOGE("unsupported mode at present: %d", mode);
        return kSendUnsupportedMode;
    }
    // A direct write counts for the pacing of the queued ones.
    noteWrite(Clock::now());
    if (written != 0) {
        KLOGE("message send failed in sendMsgAsyncDirectly");
        return kSendWriteFailed;
    }
    return kSendOk;
}

void Engine::txMsg(Clock::time_point now) {
    uint8_t frame[kFrameBufferSize];
    size_t frameLen = 0;
    // Stamped with the later of the step time and the real time. Returns without noting a write
    // when nothing is unsent.
    if (!queue_.takeNextToSend(frame, sizeof(frame), frameLen, std::max(now, Clock::now()))) return;
    // The next write waits from the end of this one, which may come well after the step's time.
    struct NoteWhenDone {
        Engine& engine;
        Clock::time_point now;
        // Runs on every path out of the switch, failed writes and closed links included.
        ~NoteWhenDone() { engine.noteWrite(std::max(now, Clock::now())); }
    } noteWhenDone{*this, now};

    const uint32_t mode = host_.devMode();
    switch (mode) {
    case kLinkUsbVideo:
        if (usbWrite(frame, frameLen) != 0) KLOGW("UVS_SET failed in txMsg");
        break;
    case kLinkNetwork:
        // A closed network link skips the write silently but still counts for pacing.
        if (links_.net.isOpen()) {
            const int sent = links_.net.send(frame, frameLen);
            if (sent != static_cast<int>(frameLen))
                KLOGW("netSend failed, expected len %d != sent len %d", static_cast<int>(frameLen), sent);
        }
        break;
    case kLinkMtp:
        if (links_.mtp.send(frame, frameLen) != 0) KLOGW("mtpSend failed in txMsg");
        break;
    default:
        KLOGE("unsupported device mode: %d", mode);
        break;
    }
}

QueueOutlook Engine::reviewQueue(Clock::time_point now) {
    std::lock_guard<std::recursive_mutex> lock(queue_.mutex());
    std::vector<PendingMsg> expired;
    // Callbacks of expired entries run with the queue mutex still held. The mutex is recursive, so
    // a callback may queue again.
    const QueueOutlook outlook = queue_.review(now, kCallbackTimeout, expired);
    // A full zeroed block, as on any other result: callbacks read their record without looking first.
    uint8_t timedOut[1 + kParsedRecordCapacity] = {kSyncTimeout};
    for (PendingMsg& entry : expired)
        entry.userFn(entry.userCtx, timedOut);
    return outlook;
}

Clock::time_point Engine::usbReadDue(const QueueOutlook& outlook) const {
    // With no answer awaited, a read is never due.
    if (!outlook.awaitedSince) return Clock::time_point::max();
    // The camera needs a moment to answer; reading at once would only return an empty block.
    return std::max(*outlook.awaitedSince, lastUsbRead_) + kUsbReadInterval;
}

bool Engine::writeDue(Clock::time_point now) {
    // The cheap atomic check comes first, so an early call never takes the lock.
    if (now < lastWrite() + kWriteInterval) return false;
    std::lock_guard<std::recursive_mutex> lock(queue_.mutex());
    return queue_.hasUnsent();
}

Clock::time_point Engine::nextDue(Clock::time_point now) {
    const QueueOutlook outlook = reviewQueue(now);
    Clock::time_point due = Clock::time_point::max();
    // For example, with the last write at 100 ms: at now = 110 the write is due at 120, and at now
    // = 130 it is due at once.
    if (outlook.unsent) due = std::max(now, lastWrite() + kWriteInterval);
    if (outlook.nextExpiry) due = std::min(due, *outlook.nextExpiry);
    if (host_.devMode() == kLinkUsbVideo) due = std::min(due, usbReadDue(outlook));
    return due;
}

void Engine::rxMsg(Clock::time_point now) {
    const QueueOutlook outlook = reviewQueue(now);

    const uint32_t mode = host_.devMode();
    switch (mode) {
    case kLinkUsbVideo: {
        // An idle read would only return an empty block; the camera is asked only when an answer is due.
        if (now < usbReadDue(outlook)) return;
        uint8_t block[kUsbMaxFrame];
        const int rc = links_.usb.xuGet(kXuMessage, block);
        // The next read waits from the end of this one.
        lastUsbRead_ = std::max(now, Clock::now());
        if (rc != 0) {
            KLOGW("uvcExtGet failed in rxMsg");
            return;
        }
        checkMessage(block, sizeof(block));
        return;
    }
    case kLinkNetwork: {
        uint8_t buf[kFrameBufferSize];
        // At most 64 datagrams per step. A negative count is an error, and zero means nothing is
        // waiting.
        for (int read = 0; read < kReadsPerStep; ++read) {
            const int got = links_.net.receive(buf, sizeof(buf));
            if (got < 0) {
                KLOGW("netReceive failed in rxMsg, %d", got);
                return;
            }
            if (got == 0) return;
            checkMessage(buf, static_cast<size_t>(got));
        }
        return;
    }
    case kLinkMtp: {
        uint8_t buf[kFrameBufferSize];
        for (int read = 0; read < kReadsPerStep; ++read) {
            const int got = links_.mtp.receive(buf, sizeof(buf));
            // MTP errors end the step without a log line.
            if (got <= 0) return;
            checkMessage(buf, static_cast<size_t>(got));
        }
        return;
    }
    default:
        KLOGE("unsupported device mode: %d", mode);
        return;
    }
}

Received Engine::checkMessage(uint8_t* buf, size_t len) {
    const uint32_t mode = host_.devMode();
    const uint32_t protoVer = host_.protoVer();
    DevMsg msg;
    // Set before decoding because both decoders read it.
    msg.linkMode = mode;
    const int rc = decodeFrame(protoVer, buf, len, &msg);
    if (rc != kFrameOk) {
        // A bad start or a short header is dropped silently, as idle USB reads return such
        // buffers.
        if (rc != kFrameBadStart && rc != kFrameHeaderTooShort) KLOGE("msg check failed, ret_val = %d", rc);
        return Received::kDropped;
    }
    if (!isAddressedToHost(msg, protoVer, mode)) {
        KLOGW("invalid receiver(v3): %d", msg.receiver);
        return Received::kDropped;
    }
    switch (msg.frameType) {
    case kFrameResponse:
        return deliverResponse(msg);
    case kFrameOneWay: {
        std::lock_guard<std::recursive_mutex> lock(queue_.mutex());
        host_.onUnsolicited(msg);
        return Received::kUnsolicited;
    }
    case kFrameRequest:
        KLOGW("req frame is not supported at present, %d", msg.cmdId);
        return Received::kDropped;
    default:
        return Received::kDropped;
    }
}

Received Engine::deliverResponse(const DevMsg& msg) {
    std::lock_guard<std::recursive_mutex> lock(queue_.mutex());
    PendingMsg* pending = queue_.find(msg.seq);
    if (!pending) return Received::kDropped;
    // Only answers to entries marked as written move lastAnswer_.
    if (pending->sent) lastAnswer_.store(Clock::now().time_since_epoch().count());

    const uint8_t result = msg.result();
    const uint8_t* payload = msg.payload + 1;
    const size_t payloadLen = payloadLength(msg);
    // The copy is cut at respCap.
    if (pending->respBuf) std::memcpy(pending->respBuf, payload, std::min(payloadLen, pending->respCap));
    if (pending->waiter) {
        // The synchronous sender removes its own entry.
        pending->answered = true;
        pending->waiter->signal(result);
        return Received::kResponse;
    }
    // An entry with neither waiter nor callback stays queued after its answer.
    if (!pending->userFn) return Received::kResponse;

    PendingMsg entry;
    // Removed before the callback runs, so each answer reaches userFn only once.
    queue_.take(msg.seq, entry);
    uint8_t block[1 + kParsedRecordCapacity] = {};
    block[0] = result;
    // Without a parser, the raw payload follows the result byte. With one, only results below 0x80
    // are parsed; other results give the result byte followed by zeros.
    if (!entry.parseFn) {
        std::memcpy(block + 1, payload, payloadLen);
    } else if (result < 0x80) {
        // Parsed into aligned storage: the record's place in the block, right after the result byte, is not.
        alignas(std::max_align_t) uint8_t record[kParsedRecordCapacity] = {};
        entry.parseFn(payload, record, result);
        std::memcpy(block + 1, record, sizeof(record));
    }
    entry.userFn(entry.userCtx, block);
    return Received::kResponse;
}

void Engine::clearQueue() {
    // Waiters are signalled under the queue mutex: their senders cannot return (and free them) before.
    std::lock_guard<std::recursive_mutex> lock(queue_.mutex());
    // Async callbacks of drained entries are never called; only waiters are woken.
    for (PendingMsg& entry : queue_.drain()) {
        if (entry.waiter) entry.waiter->signal(kWaitTimedOut);
    }
}

} // namespace korvel
