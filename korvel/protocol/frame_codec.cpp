/*
 * Picks the V3 or V2 encoder and decoder pair by protocol version, and checks whether a decoded
 * frame is addressed to the host. encodeFrame zeroes the whole buffer first, so bytes after the
 * frame are zero, and returns msg.len as the encoders left it.
 */
#include "korvel/protocol/frame_codec.h"

#include <cstring>

#include "korvel/protocol/wire_tables.h"

namespace korvel {

size_t encodeFrame(DevMsg& msg, uint8_t* frame) {
    std::memset(frame, 0, kFrameBufferSize);
    if (msg.protoVer == kProtoV3) {
        encodeV3(msg, frame);
        finishV3(frame);
    } else {
        encodeV2(msg, frame);
        finishV2(frame);
    }
    return msg.len;
}

int decodeFrame(uint32_t protoVer, uint8_t* buf, size_t len, DevMsg* out) {
    return protoVer == kProtoV3 ? decodeV3(buf, len, out) : decodeV2(buf, len, out);
}

bool isAddressedToHost(const DevMsg& decoded, uint32_t protoVer, uint32_t linkMode) {
    // On the network the host's V3 node id is expected whatever the frame version.
    const bool network = linkMode == kLinkNetwork || linkMode == kLinkNetworkIdx1;
    // Off the network, the expected node id depends on whether the frame version is V3.
    const int host =
        network ? wireNode(true, kNodeHostNetwork) : wireNode(protoVer == kProtoV3, kNodeHostUsb);
    return decoded.receiver == host;
}

} // namespace korvel
