/*
 * A scripted CommandTarget for tests. Each send appends a Sent entry naming its route and returns
 * engineResult, except sendMsgSync, which takes the next scripted Reply. Extension-unit reads take
 * their blocks from xuReads and writes are copied into xuWrites. The callback route keeps its
 * callback and parser so the test can invoke them. Tests set the public fields before running an
 * operation and inspect them afterwards.
 */
#pragma once
// A CommandTarget that records what an operation sends and answers from a script.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "korvel/commands/command_cache.h"
#include "korvel/commands/command_target.h"
#include "korvel/commands/uvc_protocol.h"
#include "support/log_capture.h"

namespace korvel::test {

class FakeTarget : public CommandTarget {
public:
    struct Sent {
        std::string how; // "async", "sync", "callback", "direct"
        CommandRequest request;
        bool needAck = false;
    };
    // One scripted synchronous answer: result is returned as it is, and payload is copied into the
    // caller's buffer.
    struct Reply {
        uint8_t result = 0;
        std::vector<uint8_t> payload;
    };

    int mode = kModeUsb;
    int product = 2;
    int version = 3;
    bool paused = false;
    int engineResult = 0;      // for the asynchronous sends
    std::deque<Reply> replies; // for sendMsgSync, in order; none: time-out (253)
    int xuResult = 0;
    int xuReadResult = 0;
    std::deque<platform::XuBlock> xuReads; // for uvcExtGet, in order; none: a zeroed block
    std::vector<Sent> sent;
    std::vector<std::pair<int, platform::XuBlock>> xuWrites;
    std::vector<int> xuReadControls;
    std::string pendingUpload;
    int pendingUploads = 0;
    // Kept until the next callback send replaces it, so the operation's copy stays alive until
    // then.
    UserCallback heldCallback;
    ParseCallback heldParse;
    size_t heldRecordSize = 0;
    UvcProtocol uvcProtocol;
    CommandCache cache;
    std::array<uint8_t, 61> status{};

    int devMode() const override { return mode; }
    int productType() override { return product; }
    int protoVer() const override { return version; }
    bool upgradePaused() const override { return paused; }
    int sendMsgAsync(const CommandRequest& request, bool needAck) override {
        sent.push_back({"async", request, needAck});
        return engineResult;
    }
    // The buffer-size argument is ignored and the whole scripted payload is copied, so a payload
    // must fit the caller's buffer. With nothing queued it returns 253 and leaves answer
    // untouched.
    uint8_t sendMsgSync(const CommandRequest& request, uint8_t* answer, int) override {
        sent.push_back({"sync", request});
        if (replies.empty()) return 253;
        Reply reply = replies.front();
        replies.pop_front();
        std::memcpy(answer, reply.payload.data(), reply.payload.size());
        return reply.result;
    }
    int sendMsgAsyncCallback(const CommandRequest& request, UserCallback callback, void*, ParseCallback parse,
                             size_t recordSize) override {
        sent.push_back({"callback", request});
        heldCallback = std::move(callback);
        heldParse = std::move(parse);
        heldRecordSize = recordSize;
        return engineResult;
    }
    int sendMsgAsyncDirectly(const CommandRequest& request) override {
        sent.push_back({"direct", request});
        return engineResult;
    }
    // The control is recorded even when no block is queued. At most length bytes are copied, so a
    // short request gets a prefix of the block. The return value is xuReadResult whatever was
    // read.
    int uvcExtGet(int control, uint8_t* block, int length) override {
        xuReadControls.push_back(control);
        platform::XuBlock read{};
        if (!xuReads.empty()) {
            read = xuReads.front();
            xuReads.pop_front();
        }
        std::memcpy(block, read.data(), std::min<size_t>(read.size(), static_cast<size_t>(length)));
        return xuReadResult;
    }
    // At most one XuBlock is copied: a longer length is cut, and a shorter one leaves the rest of
    // the copy zero.
    int uvcExtSet(int control, const uint8_t* block, int length) override {
        platform::XuBlock copy{};
        std::memcpy(copy.data(), block, std::min<size_t>(copy.size(), static_cast<size_t>(length)));
        xuWrites.emplace_back(control, copy);
        return xuResult;
    }
    UvcProtocol& uvc() override { return uvcProtocol; }
    // This returns a copy, so changes stick only through editCommandCache, which edits the stored
    // cache in place.
    CommandCache commandCache() const override { return cache; }
    void editCommandCache(const std::function<void(CommandCache&)>& edit) override { edit(cache); }
    // Indexes past the 61 status bytes read as 0.
    uint8_t cameraStatusByte(size_t index) const override {
        return index < status.size() ? status[index] : 0;
    }
    // Every call is counted, so setting the same path twice still shows as a second upload.
    void setPendingUpload(std::string path) override {
        pendingUpload = std::move(path);
        ++pendingUploads;
    }
};

} // namespace korvel::test
