/*
 * Builds the DevMsg record the engine encodes from an operation's request, with the device's
 * protocol version and, unless the request names one, the device's link mode.
 */
#include "korvel/commands/command_message.h"

#include <cstring>

namespace korvel {

bool fillDevMsg(const CommandRequest& request, uint32_t protoVer, uint32_t deviceLinkMode, DevMsg& msg) {
    // Checked before msg is reset, so a refused payload leaves msg as it was; len adds 12, e.g. 5
    // payload bytes give len 17.
    if (request.payload.size() > kMaxPayload - 12) return false;
    msg = DevMsg{};
    msg.len = static_cast<uint16_t>(12 + request.payload.size());
    msg.frameType = kFrameRequest;
    msg.seq = 0;
    msg.receiver = request.row.receiver;
    msg.receiverIdx = 0;
    msg.sender = kNodeHostUsb; // the encoder puts the network host's node in on that link
    msg.senderIdx = 0;
    msg.cmdId = request.row.cmdId;
    msg.cmdSet = request.row.cmdSet;
    msg.protoVer = protoVer;
    msg.linkMode = request.linkMode >= 0 ? static_cast<uint32_t>(request.linkMode) : deviceLinkMode;
    if (!request.payload.empty()) std::memcpy(msg.payload, request.payload.data(), request.payload.size());
    return true;
}

} // namespace korvel
