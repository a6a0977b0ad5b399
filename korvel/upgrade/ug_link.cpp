/*
 * Maps each UgLink request onto a get or set of one extension-unit selector of a DeviceConnection,
 * and lays out the 60-byte records those requests carry: little-endian integers, a CRC-16 over
 * each upload packet, NUL-padded text. Each free request function makes one UgLink call and turns
 * its int result into bool; most log a failure through named(). ugLinkFor() hands out a
 * ConnectionUgLink that keeps only a reference to the connection.
 */
#include "korvel/upgrade/ug_link.h"

#include <cstring>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "korvel/link/usb_link.h"
#include "korvel/link/xu_operations.h"
#include "korvel/log/log.h"
#include "korvel/protocol/device_connection.h"
#include "korvel/protocol/engine.h"

namespace korvel {
namespace {

constexpr uint8_t kShellMarker = 20;
constexpr size_t kShellPayloadLen = 48;
constexpr uint8_t kShellCmdSet = 1;
constexpr uint16_t kShellCmdId = 0;
constexpr uint8_t kShellReceiver = 1;
constexpr size_t kPacketHeader = 8;

class ConnectionUgLink final : public UgLink {
public:
    explicit ConnectionUgLink(DeviceConnection& conn) : conn_(conn) {}
    int transFileStart(const UgBlock& b) override { return uvcExtSet(conn_, kXuFileTransState, b.data()); }
    int transFileTransStateGet(UgBlock& b) override { return uvcExtGet(conn_, kXuFileTransState, b.data()); }
    int ugSyscall(const UgBlock& b) override { return uvcExtSet(conn_, kXuUpload, b.data()); }
    int ugUpCmd(const UgBlock& b) override { return uvcExtSet(conn_, kXuUpgradeCmd, b.data()); }
    int ugUpCmdState(UgBlock& b) override { return uvcExtGet(conn_, kXuUpgradeCmd, b.data()); }
    int transFileMagicGet(UgBlock& b) override { return uvcExtGet(conn_, kXuControl, b.data()); }
    int transFileTrans(const UgBlock& b) override { return uvcExtSet(conn_, kXuControl, b.data()); }
    int ugGetProgramVer(UgBlock& b) override { return uvcExtGet(conn_, kXuPreset, b.data()); }
    // Starts from engine.message() for command set 1, id 0, receiver 1, then addresses it as a
    // request from the USB host over the video link. len grows by the 48 payload bytes on top of
    // what message() set.
    int sendShellPayload(const uint8_t* payload48) override {
        DevMsg msg = conn_.engine().message(kShellCmdSet, kShellCmdId, kShellReceiver);
        msg.frameType = kFrameRequest;
        msg.seq = 0;
        msg.receiverIdx = 0;
        msg.sender = kNodeHostUsb;
        msg.senderIdx = 0;
        msg.linkMode = kLinkUsbVideo;
        std::memcpy(msg.payload, payload48, kShellPayloadLen);
        msg.len = static_cast<uint16_t>(msg.len + kShellPayloadLen);
        // Any non-negative send result counts as success.
        return conn_.engine().sendMsgAsyncDirectly(&msg) >= 0 ? 0 : -1;
    }

private:
    DeviceConnection& conn_;
};

// Logs only on a nonzero result and returns whether the result was zero.
bool named(const char* name, int ret) {
    if (ret != 0) KLOGE("%s failed", name);
    return ret == 0;
}

} // namespace

std::unique_ptr<UgLink> ugLinkFor(DeviceConnection& conn) {
    return std::make_unique<ConnectionUgLink>(conn);
}

// Layout: byte 0 mode, bytes 1-4 file length, bytes 5-6 the packet data size 52, path from byte 7.
// A 51-character path ends at byte 57, leaving zero bytes after it.
bool encodeTransStart(UgBlock& block, uint8_t mode, uint32_t fileLen, const std::string& cameraPath) {
    if (cameraPath.size() > kUploadPathMax) return false;
    block.fill(0);
    block[0] = mode;
    putLe32(&block[1], fileLen);
    putLe16(&block[5], static_cast<uint16_t>(kUploadPacketData));
    std::memcpy(&block[7], cameraPath.data(), cameraPath.size());
    return true;
}

// Layout: bytes 0-3 seq, 4-5 CRC, 6-7 data length, data from byte 8 (8 + 52 = 60). The CRC is
// computed last, over the header with its CRC field still zero plus the data; longer input is cut
// to 52 bytes.
void encodeTransPacket(UgBlock& block, uint32_t seq, const uint8_t* data, size_t len) {
    if (len > kUploadPacketData) len = kUploadPacketData;
    block.fill(0);
    putLe32(&block[0], seq);
    putLe16(&block[6], static_cast<uint16_t>(len));
    if (len > 0) std::memcpy(&block[kPacketHeader], data, len);
    putLe16(&block[4], crc16Usb(block.data(), kPacketHeader + len));
}

// Byte 0 state, 1-4 done sequence, 5-8 file length, 9-10 packet length, name from byte 11. strnlen
// stops at the block's end when the name has no NUL.
TransState decodeTransState(const UgBlock& block) {
    TransState s;
    s.state = block[0];
    s.doneSeq = getLe32(&block[1]);
    s.fileLen = getLe32(&block[5]);
    s.packetLen = getLe16(&block[9]);
    const auto* name = reinterpret_cast<const char*>(&block[11]);
    s.name.assign(name, strnlen(name, block.size() - 11));
    return s;
}

// At most 46 text bytes sit at 1..46, so byte 47 stays zero.
bool encodeShellPayload(uint8_t* payload48, const std::string& text) {
    if (text.size() > kShellTextMax) return false;
    std::memset(payload48, 0, kShellPayloadLen);
    payload48[0] = kShellMarker;
    std::memcpy(payload48 + 1, text.data(), text.size());
    return true;
}

bool transFileStart(UgLink& link, const UgBlock& block) {
    return named("transFileStart", link.transFileStart(block));
}

bool transFileTransStateGet(UgLink& link, TransState& out) {
    UgBlock block{};
    if (!named("transFileTransStateGet", link.transFileTransStateGet(block))) return false;
    out = decodeTransState(block);
    return true;
}

// Unlike the other requests, logs nothing on failure.
bool transFileTrans(UgLink& link, const UgBlock& block) {
    return link.transFileTrans(block) == 0;
}

bool ugSyscall(UgLink& link, const std::string& command) {
    UgBlock block{};
    // A command of 59 characters still leaves the last block byte zero.
    if (command.size() >= block.size()) {
        KLOGE("ugSyscall failed");
        return false;
    }
    std::memcpy(block.data(), command.data(), command.size());
    return named("ugSyscall", link.ugSyscall(block));
}

bool ugUpCmd(UgLink& link, uint8_t code, const uint8_t* args, size_t argsLen) {
    UgBlock block{};
    if (argsLen >= block.size()) {
        KLOGE("ugUpCmd failed");
        return false;
    }
    block[0] = code;
    if (argsLen > 0) std::memcpy(&block[1], args, argsLen);
    return named("ugUpCmd", link.ugUpCmd(block));
}

// Cleared first, so a failed read leaves no bytes of an earlier state.
bool ugUpCmdState(UgLink& link, uint8_t code, UgBlock& state) {
    state.fill(0);
    if (!named("ugUpCmdState", link.ugUpCmdState(state))) return false;
    if (state[0] != code) {
        KLOGE("ugUpCmdState: cmd mismatch %d, %d", state[0], code);
        return false;
    }
    return true;
}

std::string transFileMagicGet(UgLink& link) {
    UgBlock block{};
    if (!named("transFileMagicGet", link.transFileMagicGet(block))) return {};
    const auto* text = reinterpret_cast<const char*>(block.data());
    // strnlen bounds the text to 60 bytes when the block holds no NUL.
    return std::string(text, strnlen(text, block.size()));
}

uint32_t ugGetProgramVer(UgLink& link) {
    UgBlock block{};
    if (!named("ugGetProgramVer", link.ugGetProgramVer(block))) return 0;
    // A version read as 0 cannot be told apart from a failed request.
    return getLe32(block.data());
}

bool sendShellMessage(UgLink& link, const std::string& text) {
    uint8_t payload[kShellPayloadLen];
    if (!encodeShellPayload(payload, text)) {
        KLOGE("shell command too long: %s", text.c_str());
        return false;
    }
    return link.sendShellPayload(payload) == 0;
}

} // namespace korvel
