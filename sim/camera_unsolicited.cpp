// The messages a camera sends on its own: status reports, events, notices, link notices.
#include "sim/answer_layouts.h"
#include "sim/camera.h"

#include <random>

#include "korvel/base/bytes.h"

namespace camsim {
namespace {

// Lays out a 4-byte little-endian code followed by the data unchanged, the layout that event,
// warning and error messages share; for example, code 7 with data {0xAB} becomes 07 00 00 00 AB.
std::vector<uint8_t> codeWithData(uint32_t code, const std::vector<uint8_t>& data) {
    return korvel::ByteWriter(4 + data.size()).le32(code).bytes(data.data(), data.size()).take();
}

} // namespace

// Builds count malformed frames from one generator seeded with seed, so the same seed always
// yields the same frames, and queues all of them together with no delay.
void Camera::sendGarbage(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    auto randomBytes = [&](size_t n) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        return bytes;
    };
    std::vector<uint8_t> model;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The model is a heartbeat frame with 0 to 15 random payload bytes; when the heartbeat has
        // no wire key in this protocol version, set 1, id 1 is used, and a negative route node
        // becomes node 0.
        const WireKey key = wireKey(Command::RouteHeartbeat, v3()).value_or(WireKey{1, 1});
        model = oneWayFrame(key, static_cast<uint8_t>(std::max(wireNode(Node::Route, v3()), 0)),
                            randomBytes(rng() % 16));
    }
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> frame;
        // Picks one of six shapes per frame; the default case leaves the frame empty.
        switch (rng() % 6) {
        case 0: // noise
            frame = randomBytes(1 + rng() % 1500);
            break;
        case 1: { // one byte changed after the checks were made
            frame = model;
            // XOR with a value from 1 to 255 is never zero, so the chosen byte always really
            // changes.
            frame[rng() % frame.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            break;
        }
        case 2: // a wrong start byte
            frame = model;
            frame[0] ^= static_cast<uint8_t>(1 + rng() % 255);
            break;
        case 3: // cut short
            // Keeps between 0 and size-1 bytes of the model, so the result is always shorter than
            // the model and may be empty.
            frame.assign(model.begin(), model.begin() + static_cast<long>(rng() % model.size()));
            break;
        case 4: // far too long, with a start byte
            // Between 2000 and 3999 random bytes, carrying the model's first byte so that the
            // frame begins as a real one does.
            frame = randomBytes(2000 + rng() % 2000);
            frame[0] = model[0];
            break;
        default: // empty
            break;
        }
        frames.push_back(std::move(frame));
    }
    enqueue(std::move(frames), korvel::Clock::duration::zero());
}

// The sender is the wire node of the command's owner, or the camera's node when the key maps to no
// known command; a negative node becomes 0. The frame is built under the lock and queued after the
// lock is released.
void Camera::sendUnsolicited(int wireSet, int wireId, const std::vector<uint8_t>& payload) {
    const WireKey key{wireSet, wireId};
    std::vector<uint8_t> frame;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto command = commandAt(key, v3());
        const int sender = wireNode(command ? ownerNode(*command) : Node::Camera, v3());
        frame = oneWayFrame(key, static_cast<uint8_t>(sender < 0 ? 0 : sender), payload);
    }
    enqueue({std::move(frame)}, korvel::Clock::duration::zero());
}

// Builds the same frame that sendUnsolicited would, but returns it instead of queuing it; returns
// nullopt when the command has no wire key in this protocol version.
std::optional<std::vector<uint8_t>> Camera::unsolicitedFrame(Command command,
                                                             const std::vector<uint8_t>& payload) {
    const auto key = wireKey(command, v3());
    if (!key) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const int sender = wireNode(ownerNode(command), v3());
    return oneWayFrame(*key, static_cast<uint8_t>(sender < 0 ? 0 : sender), payload);
}

// Returns false and sends nothing when the command has no wire key in the camera's protocol
// version; otherwise delegates to the (set, id) overload, which looks up the sender again.
bool Camera::sendUnsolicited(Command command, const std::vector<uint8_t>& payload) {
    const auto key = wireKey(command, v3());
    if (!key) return false;
    sendUnsolicited(key->set, key->id, payload);
    return true;
}

bool Camera::sendStatus(const std::vector<uint8_t>& statusMessage) {
    return sendUnsolicited(Command::Status, statusMessage);
}

bool Camera::sendEvent(uint32_t event, const std::vector<uint8_t>& data) {
    return sendUnsolicited(Command::Event, codeWithData(event, data));
}

bool Camera::sendWarning(uint32_t warning, const std::vector<uint8_t>& data) {
    return sendUnsolicited(Command::Warning, codeWithData(warning, data));
}

bool Camera::sendError(uint32_t error, const std::vector<uint8_t>& data) {
    return sendUnsolicited(Command::Error, codeWithData(error, data));
}

bool Camera::sendNewFile(const NewFileNotice& notice) {
    const auto message = encodeNewFile(notice);
    // A message that encodeNewFile cannot encode makes this return false without sending anything.
    return message && sendUnsolicited(Command::NewFile, *message);
}

bool Camera::sendLiveStreamReport(const std::vector<uint8_t>& reportMessage) {
    return sendUnsolicited(Command::LiveStreamReport, reportMessage);
}

bool Camera::sendAiStatus(const std::vector<uint8_t>& payload) {
    return sendUnsolicited(Command::AiStatus, payload);
}

bool Camera::sendAiReport(const std::vector<uint8_t>& payload) {
    return sendUnsolicited(Command::AiReport, payload);
}

bool Camera::sendPositionChanged() {
    return sendUnsolicited(Command::PositionChanged, {});
}

bool Camera::sendApStatus() {
    // Sends the AP status held in the configuration.
    return sendApStatus(cfg_.apStatus);
}

bool Camera::sendApStatus(const ApStatus& ap) {
    return sendUnsolicited(Command::ApStatusNotify, apStatusBlock(ap));
}

bool Camera::sendNetDisconnect() {
    return sendUnsolicited(Command::RouteDisconnect, {});
}

bool Camera::sendHeartbeatReply() {
    return sendUnsolicited(Command::RouteHeartbeat, {});
}

bool Camera::sendConnEvent(uint8_t event) {
    // The payload is the single event byte.
    return sendUnsolicited(Command::RouteConnEvent, {event});
}

} // namespace camsim
