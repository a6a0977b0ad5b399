/*
 * Adapts a Camera to korvel::CommandTarget so that command code runs synchronously against it. The
 * private exchange method builds a DevMsg from the request using this target's protocol version
 * and link mode, stamps the frame type and a rising sequence number, encodes the frame and passes
 * the bytes to handleHostFrame. It decodes a reply only when exactly one frame came back. The
 * three send methods differ only in what they do with that reply: sendMsgAsync drops it,
 * sendMsgSync copies its payload out, and sendMsgAsyncCallback parses it and calls back before
 * returning. Extension-unit reads and writes skip frames entirely and go straight to the camera's
 * xuGet and xuSet, and only on a USB link.
 */
#pragma once
// The command API's target played straight against an in-process camsim camera: each request is encoded by
// the host's frame codec, handed to the camera, and its answer decoded by the host's decoder, all on the
// calling thread. Lets the typed operations meet the camera's side without a device, an engine or threads.
#include <cstring>
#include <string>

#include "korvel/commands/command_cache.h"
#include "korvel/commands/command_message.h"
#include "korvel/commands/command_target.h"
#include "korvel/commands/uvc_protocol.h"
#include "korvel/protocol/frame_codec.h"
#include "sim/camera.h"

namespace camsim::test {

class CamsimTarget : public korvel::CommandTarget {
public:
    explicit CamsimTarget(Camera& camera) : cam_(camera) {}

    // Maps the camera's link to the host's mode constants; -1 is reached only if the link holds a
    // value outside the three enumerators.
    int devMode() const override {
        switch (cam_.link()) {
        case Link::Usb:
            return korvel::kModeUsb;
        case Link::Network:
            return korvel::kModeNet;
        case Link::Mtp:
            return korvel::kModeMtp;
        }
        return -1;
    }
    int productType() override { return cam_.config().productType; }
    // A V3 camera reports 3; any other camera reports 0.
    int protoVer() const override { return cam_.v3() ? 3 : 0; }
    bool upgradePaused() const override { return false; }

    // needAck only chooses between a request frame and a one-way frame. Any answer the camera
    // produces is thrown away, and the result is 0 either way.
    int sendMsgAsync(const korvel::CommandRequest& request, bool needAck) override {
        exchange(request, needAck ? korvel::kFrameRequest : korvel::kFrameOneWay);
        return 0;
    }
    // Returns 253 when the request cannot be filled, or when the camera does not give exactly one
    // decodable answer. Otherwise it copies payloadLength(reply) bytes, starting one byte into
    // reply.payload, and returns the reply's result byte.
    uint8_t sendMsgSync(const korvel::CommandRequest& request, uint8_t* answer, int) override {
        korvel::DevMsg reply;
        if (!exchange(request, korvel::kFrameRequest, &reply)) return 253;
        std::memcpy(answer, reply.payload + 1, payloadLength(reply));
        return reply.result();
    }
    // If no single reply comes back, the callback is never called. The block passed to it holds
    // the result in byte 0, then the parsed data. parse runs only when the result is below 0x80,
    // so any result with the high bit set reaches the callback with a zeroed data area.
    int sendMsgAsyncCallback(const korvel::CommandRequest& request, UserCallback callback, void* context,
                             ParseCallback parse, size_t) override {
        korvel::DevMsg reply;
        if (!exchange(request, korvel::kFrameRequest, &reply)) return 0; // never answered
        alignas(std::max_align_t) uint8_t block[1 + korvel::kMaxPayload] = {};
        block[0] = reply.result();
        if (block[0] < 0x80) parse(reply.payload + 1, block + 1, block[0]);
        callback(context, block);
        return 0;
    }
    // Asks for an acknowledgement only from a camera that is not V3.
    int sendMsgAsyncDirectly(const korvel::CommandRequest& request) override {
        return sendMsgAsync(request, !cam_.v3());
    }
    // Off a USB link this returns -1 and leaves block untouched. On USB the whole XuBlock is
    // copied out whatever rc the camera returned.
    int uvcExtGet(int control, uint8_t* block, int) override {
        if (cam_.link() != Link::Usb) return -1;
        korvel::platform::XuBlock b{};
        const int rc = cam_.xuGet(static_cast<uint8_t>(control), b);
        std::memcpy(block, b.data(), b.size());
        return rc;
    }
    int uvcExtSet(int control, const uint8_t* block, int) override {
        if (cam_.link() != Link::Usb) return -1;
        korvel::platform::XuBlock b{};
        std::memcpy(b.data(), block, b.size());
        return cam_.xuSet(static_cast<uint8_t>(control), b);
    }
    korvel::UvcProtocol& uvc() override { return uvc_; }
    korvel::CommandCache& commandCache() override { return cache_; }
    uint8_t cameraStatusByte(size_t index) const override { return cam_.statusBlock().at(index); }
    // pendingUpload is public so that tests can read back the path handed over here.
    void setPendingUpload(std::string path) override { pendingUpload = std::move(path); }

    std::string pendingUpload;

private:
    // The payload length is len minus 13, clamped to zero. For example, len 17 gives 4, and len 13
    // or less gives 0.
    static size_t payloadLength(const korvel::DevMsg& m) { return m.len > 13 ? m.len - 13u : 0u; }

    uint32_t linkMode() const { return static_cast<uint32_t>(devMode()); }

    // Sends one frame; with `reply`, decodes the camera's only answer into it (false when none came).
    bool exchange(const korvel::CommandRequest& request, uint32_t frameType,
                  korvel::DevMsg* reply = nullptr) {
        korvel::DevMsg msg;
        // If the request cannot be filled into a DevMsg, nothing reaches the camera and the
        // exchange fails.
        if (!korvel::fillDevMsg(request, static_cast<uint32_t>(protoVer()), linkMode(), msg)) return false;
        msg.frameType = frameType;
        // The counter is incremented before use, so the first frame carries seq 1; as a uint16_t
        // it wraps from 65535 to 0.
        msg.seq = ++seq_;
        uint8_t frame[korvel::kFrameBufferSize];
        const size_t len = korvel::encodeFrame(msg, frame);
        auto replies = cam_.handleHostFrame(frame, len);
        // The camera has already handled the frame at this point. A one-way send, no answer, or
        // several answers (for example duplicated ones) all count as no reply.
        if (!reply || replies.size() != 1) return false;
        // The reply's linkMode is set before decoding, just as the frames test fills msg.linkMode
        // before it calls decodeFrame.
        reply->linkMode = linkMode();
        return korvel::decodeFrame(msg.protoVer, replies[0].data(), replies[0].size(), reply) ==
               korvel::kFrameOk;
    }

    Camera& cam_;
    uint16_t seq_ = 0;
    korvel::UvcProtocol uvc_;
    korvel::CommandCache cache_;
};

} // namespace camsim::test
