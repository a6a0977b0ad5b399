/*
 * Adapts the command API's CommandTarget calls to one device's private state. Each send first
 * turns the CommandRequest into a DevMsg through message(), using the device's protocol version
 * and mode. It then hands the message to the connection's request engine. A request that cannot be
 * framed gets a fixed error value and is not sent. Extension-unit transfers go to the USB link
 * only for full-frame blocks, while the cache, camera-status and upload calls forward to
 * DeviceState or the connection through the referenced DevicePrivate.
 */
#include "korvel/device/device_command_target.h"

#include "korvel/commands/command_message.h"
#include "korvel/device/device_private.h"
#include "korvel/link/xu_operations.h"
#include "korvel/log/log.h"

namespace korvel {

namespace {

// What the sends report for a request that cannot be framed.
constexpr int kRequestTooLong = -5;
// The same failure as kRequestTooLong, as seen through the uint8_t return of sendMsgSync: 256 - 5
// = 251.
constexpr uint8_t kSyncRequestTooLong = 251;

} // namespace

int DeviceCommandTarget::devMode() const {
    return d_.mode.load();
}

// Unlike reading the field directly, this can derive the type from the device information and
// store it while it is still unknown.
int DeviceCommandTarget::productType() {
    return d_.resolveProductType();
}

int DeviceCommandTarget::protoVer() const {
    return d_.protoVersion;
}

bool DeviceCommandTarget::upgradePaused() const {
    return d_.conn->loop().upgradePaused();
}

bool DeviceCommandTarget::message(const CommandRequest& request, DevMsg& msg) const {
    // The current protocol version and mode are read on each call. The failure is logged here
    // once, so each send only maps a false return to its own error value.
    if (fillDevMsg(request, d_.protoVer(), d_.devMode(), msg)) return true;
    KLOGE("%s: payload of %zu bytes does not fit a message", request.row.name, request.payload.size());
    return false;
}

int DeviceCommandTarget::sendMsgAsync(const CommandRequest& request, bool needAck) {
    DevMsg msg;
    return message(request, msg) ? d_.conn->engine().sendMsgAsync(&msg, needAck) : kRequestTooLong;
}

uint8_t DeviceCommandTarget::sendMsgSync(const CommandRequest& request, uint8_t* answer, int timeoutSec) {
    DevMsg msg;
    if (!message(request, msg)) return kSyncRequestTooLong;
    // The engine is told kAnswerBufferSize, not a size from the caller, so answer must hold at
    // least that many bytes.
    return d_.conn->engine().sendMsgSync(&msg, answer, kAnswerBufferSize, timeoutSec);
}

int DeviceCommandTarget::sendMsgAsyncCallback(const CommandRequest& request, UserCallback callback,
                                              void* context, ParseCallback parse, size_t recordSize) {
    DevMsg msg;
    // An oversized recordSize is refused with the same code as an unframeable request, before any
    // message is built.
    if (recordSize > kParsedRecordCapacity || !message(request, msg)) return kRequestTooLong;
    return d_.conn->engine().sendMsgAsyncCallback(&msg, std::move(callback), context, std::move(parse));
}

int DeviceCommandTarget::sendMsgAsyncDirectly(const CommandRequest& request) {
    DevMsg msg;
    return message(request, msg) ? d_.conn->engine().sendMsgAsyncDirectly(&msg) : kRequestTooLong;
}

int DeviceCommandTarget::uvcExtGet(int control, uint8_t* block, int length) {
    // Only a block of exactly kUsbMaxFrame bytes is accepted. Any other length returns -1 without
    // touching the link, and the control number is narrowed to uint8_t.
    if (length != static_cast<int>(kUsbMaxFrame)) return -1;
    return korvel::uvcExtGet(*d_.conn, static_cast<uint8_t>(control), block);
}

int DeviceCommandTarget::uvcExtSet(int control, const uint8_t* block, int length) {
    if (length != static_cast<int>(kUsbMaxFrame)) return -1;
    return korvel::uvcExtSet(*d_.conn, static_cast<uint8_t>(control), block);
}

UvcProtocol& DeviceCommandTarget::uvc() {
    return d_.uvc;
}

CommandCache DeviceCommandTarget::commandCache() const {
    return d_.state.commandCache();
}

void DeviceCommandTarget::editCommandCache(const std::function<void(CommandCache&)>& edit) {
    d_.state.editCommandCache(edit);
}

uint8_t DeviceCommandTarget::cameraStatusByte(size_t index) const {
    const CameraStatus status = d_.state.cameraStatus();
    // This works on a snapshot copy of the status. An index past status.data yields 0 instead of
    // reading out of range.
    return index < sizeof status.data ? status.data[index] : 0;
}

void DeviceCommandTarget::setPendingUpload(std::string path) {
    d_.conn->appSdUpload().request(std::move(path));
}

} // namespace korvel
