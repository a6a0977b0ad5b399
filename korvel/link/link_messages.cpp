/*
 * Builds and sends the link-management, upgrade and factory messages. Each operation fills a
 * payload with ByteWriter and wraps it in an engine message through request(). Registration is the
 * only synchronous exchange. The others go through the engine's async queue, or are written
 * directly while the loop is paused for an upgrade. Every result passes through outcome(), which
 * turns a negative engine result into a logged -1. The log download sends nothing and only records
 * the path for the loop's transfer step.
 */
#include "korvel/link/link_messages.h"

#include <cstring>
#include <vector>

#include "korvel/base/bytes.h"
#include "korvel/log/log.h"
#include "korvel/protocol/device_connection.h"
#include "korvel/protocol/wire_tables.h"

namespace korvel {
namespace {

// Logical command sets, ids and nodes of these messages.
constexpr uint8_t kSetRoute = 6;
constexpr uint16_t kIdRegisterClient = 0;
constexpr uint16_t kIdKeepAlive = 2;
constexpr uint8_t kNodeLinkManager = 12;

constexpr uint8_t kSetUpgrade = 5;
constexpr uint16_t kIdPrepareLog = 10;
constexpr uint16_t kIdShellCmd = 11;
constexpr uint8_t kNodeIdentity = 7;

constexpr uint8_t kSetFactory = 11;
constexpr uint16_t kIdFtpCfg = 0;
constexpr uint16_t kIdCopyFile = 1;
constexpr uint8_t kNodeCamera = 1;

constexpr int kSyncTimeoutSec = 1;

DevMsg request(DeviceConnection& conn, uint8_t cmdSet, uint16_t cmdId, uint8_t receiver,
               const std::vector<uint8_t>& payload) {
    DevMsg msg = conn.engine().message(cmdSet, cmdId, receiver);
    // A payload longer than the message's payload field is cut to fit, and len grows from the
    // value message() set by the bytes actually copied.
    const size_t n = std::min(payload.size(), sizeof(msg.payload));
    std::memcpy(msg.payload, payload.data(), n);
    msg.len = static_cast<uint16_t>(msg.len + n);
    return msg;
}

// The host's address as the route messages carry it: IPv4 first octet most significant, then the port.
ByteWriter& putLocalAddress(ByteWriter& w, DeviceConnection& conn) {
    // Both values come from the network link's last successful open; before any open they read 0.
    return w.le32(conn.links().net.localAddress()).le16(conn.links().net.localPort());
}

// One-way, or written at once while the loop is paused for an upgrade.
int sendOneWay(DeviceConnection& conn, DevMsg& msg) {
    return conn.loop().upgradePaused() ? conn.engine().sendMsgAsyncDirectly(&msg)
                                       : conn.engine().sendMsgAsync(&msg, false);
}

// Engine results below zero fail the operation, logged under its name.
int outcome(const char* operation, int ret) {
    // Any non-negative result maps to 0, so callers only ever see 0 or -1.
    if (ret >= 0) return 0;
    KLOGE("error occurred in %s, ret_val = %d", operation, ret);
    return -1;
}

} // namespace

int routeSetRegisterClient(DeviceConnection& conn) {
    // A negative node from wireNode is sent as 255 instead.
    const int hostNode = wireNode(true, kNodeHostNetwork);
    ByteWriter w;
    // Payload: node, 1, 0, then the address and port from putLocalAddress, 3 + 4 + 2 = 9 bytes.
    w.u8(static_cast<uint8_t>(hostNode < 0 ? 255 : hostNode)).u8(1).u8(0);
    DevMsg msg =
        request(conn, kSetRoute, kIdRegisterClient, kNodeLinkManager, putLocalAddress(w, conn).data());
    uint8_t answer[kMaxPayload] = {};
    // Blocks up to kSyncTimeoutSec for the camera's answer; only the result byte decides the
    // outcome.
    const uint8_t ret = conn.engine().sendMsgSync(&msg, answer, sizeof(answer), kSyncTimeoutSec);
    // A result with bit 7 set is a failure code; as a signed byte it is negative.
    return outcome("routeSetRegisterClient", static_cast<int8_t>(ret));
}

int routeSetKeepAlive(DeviceConnection& conn, bool direct) {
    ByteWriter w;
    w.u8(1).u8(0);
    DevMsg msg = request(conn, kSetRoute, kIdKeepAlive, kNodeLinkManager, putLocalAddress(w, conn).data());
    // With `direct` the frame skips the engine's queue and is written at once.
    const int ret =
        direct ? conn.engine().sendMsgAsyncDirectly(&msg) : conn.engine().sendMsgAsync(&msg, false);
    return outcome("routeSetKeepAlive", ret);
}

int ugRequirePrepareLog(DeviceConnection& conn) {
    DevMsg msg = request(conn, kSetUpgrade, kIdPrepareLog, kNodeIdentity, {});
    const int ret = sendOneWay(conn, msg);
    return outcome("ugRequirePrepareLog", ret);
}

int ugRunShellCmd(DeviceConnection& conn, const std::string& command) {
    // A command of exactly kMaxShellCommandLen bytes is still accepted. Its text travels without a
    // terminating zero.
    if (command.size() > kMaxShellCommandLen) return -1;
    DevMsg msg = request(conn, kSetUpgrade, kIdShellCmd, kNodeIdentity,
                         std::vector<uint8_t>(command.begin(), command.end()));
    const int ret = sendOneWay(conn, msg);
    return outcome("ugRunShellCmd", ret);
}

int factorySetFtpCfg(DeviceConnection& conn, bool first, bool second, uint8_t value) {
    ByteWriter w;
    w.u8(first ? 1 : 0).u8(second ? 1 : 0).u8(value);
    DevMsg msg = request(conn, kSetFactory, kIdFtpCfg, kNodeCamera, w.data());
    const int ret = conn.engine().sendMsgAsync(&msg, false);
    return outcome("factorySetFtpCfg", ret);
}

int factorySetCopyFile(DeviceConnection& conn, const std::string& src, const std::string& dst,
                       uint8_t value) {
    // A path as long as the field is refused so the terminating zero fits: a 63-byte path passes,
    // a 64-byte one fails.
    if (src.size() >= kCopyPathField) {
        KLOGE("src file name is too long: %s", src.c_str());
        return -1;
    }
    if (dst.size() >= kCopyPathField) {
        KLOGE("dst file name is too long: %s", dst.c_str());
        return -1;
    }
    ByteWriter w;
    // The two path fields of kCopyPathField bytes each come first, then the value byte.
    w.fixedText(src, kCopyPathField).fixedText(dst, kCopyPathField).u8(value);
    DevMsg msg = request(conn, kSetFactory, kIdCopyFile, kNodeCamera, w.data());
    const int ret = conn.engine().sendMsgAsync(&msg, false);
    return outcome("factorySetCopyFile", ret);
}

int downloadLogFromDevice(DeviceConnection& conn, const std::string& path) {
    // Always 0, even with no link open. A second request before the transfer starts replaces this
    // path.
    conn.logDownload().request(path);
    return 0;
}

} // namespace korvel
