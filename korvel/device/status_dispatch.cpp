/*
 * Routes unsolicited camera messages and the event-query answer to DeviceState.
 * onUnsolicitedMessage translates the wire set and id to logical values, skips the result byte,
 * derives the payload length and calls dispatchUnsolicited, which switches on the set and then on
 * the id. Camera handlers decode their payload and call notify or a setter; AI messages set the AI
 * status, the AI report or posChanged; route messages drive the heartbeat counter through the
 * optional callback. handleEventQueryAnswer reuses the event, warning and error handlers for the
 * answer the status poll requests. Unknown pairs are dropped, and decode failures are logged and
 * dropped.
 */
#include "korvel/device/status_dispatch.h"

#include <algorithm>

#include "korvel/base/bytes.h"
#include "korvel/commands/system_records.h"
#include "korvel/device/event_tables.h"
#include "korvel/device/status_decoders.h"
#include "korvel/log/log.h"
#include "korvel/protocol/wire_tables.h"

namespace korvel {

namespace {

using namespace unsolicited;

void onCameraEvent(DeviceState& state, uint32_t event, const uint8_t* data, size_t dataLen) {
    KLOGD("camera event: %d", static_cast<int>(event));
    // Events without a notice are dropped; an event passes its own gated flag and data length,
    // while warnings and errors always pass true and no length.
    if (const auto notice = cameraEventNotice(event, data, dataLen))
        state.notify(notice->code, data, notice->gated);
}

void onCameraWarning(DeviceState& state, uint32_t warning, const uint8_t* data) {
    KLOGD("camera warn: %d", static_cast<int>(warning));
    if (const auto code = cameraWarningCode(warning)) state.notify(*code, data, true);
}

void onCameraError(DeviceState& state, uint32_t error, const uint8_t* data) {
    KLOGD("camera error: %d", static_cast<int>(error));
    if (const auto code = cameraErrorCode(error)) state.notify(*code, data, true);
}

// Events, warnings and errors carry a u32 first; shorter messages say nothing.
void onCodedMessage(DeviceState& state, int id, const uint8_t* payload, size_t len) {
    if (len < 4) return;
    const uint32_t code = getLe32(payload);
    const uint8_t* data = payload + 4;
    // Only the event, warning and error ids reach this function, so the last branch handles
    // errors; only events get the data length after the 4-byte code.
    if (id == kEvent)
        onCameraEvent(state, code, data, len - 4);
    else if (id == kWarning)
        onCameraWarning(state, code, data);
    else
        onCameraError(state, code, data);
}

void onApStatus(DeviceState& state, const uint8_t* payload, size_t len) {
    WifiInfo info;
    if (!decodeWifiInfo(payload, len, info)) {
        // A block too short to hold the access-point record is a message that failed to decode.
        KLOGE("parse message failed");
        return;
    }
    KLOGD("ap status notify: %s", info.apText1.c_str());
    // info is a local, so the pointer passed to notify lives only until this handler returns.
    state.notify(2007, &info, true);
}

void onNewFile(DeviceState& state, const uint8_t* payload, size_t len) {
    // Zero-initialized so that fields missing from the bytes read as zero.
    korvel_NewFileNotice notice{};
    if (!decodeNewFileNotice(payload, len, notice)) {
        KLOGE("parse message failed");
        return;
    }
    KLOGD("camera new file generated: %s", notice.file_name);
    // New-file notices are delivered as code 2006 with gated false.
    DevNewFileInfo info{notice.file_name, notice.value, notice.flag1, notice.flag2};
    state.notify(2006, &info, false);
}

void onLiveStream(DeviceState& state, const uint8_t* payload, size_t len) {
    korvel_LiveStreamReport report{};
    if (!decodeLiveStreamReport(payload, len, report)) {
        KLOGE("parse message failed");
        return;
    }
    // The live-stream report's code is turned into a class before it is stored.
    state.setLiveStream(report.status, report.text, liveStreamClass(report.code));
}

void onStatus(const DispatchTarget& target, const uint8_t* payload, size_t len) {
    korvel_StatusReport report{};
    if (!decodeStatusReport(payload, len, report)) {
        KLOGE("parse message failed");
        return;
    }
    // Only the status report needs the product type, so this handler takes the whole target.
    target.state.applyStatusReport(report, target.productType);
}

void onAiStatus(DeviceState& state, const uint8_t* payload, size_t len) {
    AiStatus status;
    // A notice that fails to parse is dropped without logging, unlike the protocol-buffer
    // messages.
    if (parseAiStatusNotice(payload, len, status)) state.setAiStatus(status, aiModeClass(status.aiModeType));
}

void onAiReport(DeviceState& state, const uint8_t* payload, size_t len) {
    AiReport report;
    if (!parseAiReport(payload, len, report)) return;
    // The report is stamped with monotonic time on receipt.
    report.updateTimeNs = monotonicNs();
    state.setAiReport(report);
}

void dispatchCamera(const DispatchTarget& target, int id, const uint8_t* payload, size_t len) {
    switch (id) {
    case kApStatus:
        return onApStatus(target.state, payload, len);
    case kNewFile:
        return onNewFile(target.state, payload, len);
    case kLiveStream:
        return onLiveStream(target.state, payload, len);
    case kStatus:
        return onStatus(target, payload, len);
    case kEvent:
    case kWarning:
    case kError:
        return onCodedMessage(target.state, id, payload, len);
    default:
        return;
    }
}

void dispatchAi(DeviceState& state, int id, const uint8_t* payload, size_t len) {
    switch (id) {
    case kAiReport:
        return onAiReport(state, payload, len);
    case kAiStatus:
        return onAiStatus(state, payload, len);
    case kPositionChanged:
    case kPositionChangedToo:
        // Both position ids only set the flag; their payload is not read.
        state.posChanged = true;
        return;
    default:
        return;
    }
}

void dispatchRoute(const DispatchTarget& target, int id, const uint8_t* payload, size_t len) {
    switch (id) {
    case kDisconnect:
        KLOGI("net device disconnect: %s", target.serialNumber.c_str());
        // A disconnect sets the counter to the lost value and a heartbeat reply resets it to 0;
        // with an empty callback both do nothing.
        if (target.setHeartbeatTicks) target.setHeartbeatTicks(kHeartbeatTicksLost);
        return;
    case kHeartbeatReply:
        if (target.setHeartbeatTicks) target.setHeartbeatTicks(0);
        return;
    case kConnectionEvent:
        // Only logged, and only when the first byte exists.
        if (len >= 1) KLOGI("net device conn event: %d", payload[0]);
        return;
    default:
        return;
    }
}

} // namespace

void dispatchUnsolicited(const DispatchTarget& target, int logicalSet, int logicalId, const uint8_t* payload,
                         size_t len) {
    // A null payload is treated as empty, so the handlers that check length reject it.
    if (payload == nullptr) len = 0;
    switch (logicalSet) {
    case kSetCamera:
        return dispatchCamera(target, logicalId, payload, len);
    case kSetAi:
        return dispatchAi(target.state, logicalId, payload, len);
    case kSetRoute:
        return dispatchRoute(target, logicalId, payload, len);
    default:
        return;
    }
}

void onUnsolicitedMessage(const DispatchTarget& target, const DevMsg& msg) {
    const bool v3 = msg.protoVer == kProtoV3;
    const int set = logicalCmdSet(v3, msg.cmdSet);
    const int id = logicalCmdId(v3, set, msg.cmdId);
    // Decoded records hold the payload length + 13 in len, the result byte first in payload. The handlers
    // are chosen by set and id alone; the engine has checked the addressee already.
    const size_t len = std::min<size_t>(msg.len > 13 ? msg.len - 13u : 0u, kMaxPayload - 1);
    dispatchUnsolicited(target, set, id, msg.payload + 1, len);
}

void handleEventQueryAnswer(DeviceState& state, const uint8_t* block) {
    const uint8_t result = block[0];
    if (result & 0x80) return; // time-out or camera-reported failure: nothing to handle
    // Results from 0 to 5 are too short for an event record and are logged and dropped.
    if (result <= 5) {
        KLOGE("event error len = %d", result);
        return;
    }
    const uint8_t* payload = block + 1;
    // The result is capped before use; an event's data length is the capped value less the data
    // offset.
    const size_t used = std::min<size_t>(result, kEventQueryMaxUsed);
    const uint8_t kind = payload[kEventQueryKindOffset];
    const uint32_t code = getLe32(payload + kEventQueryCodeOffset);
    const uint8_t* data = payload + kEventQueryDataOffset;
    switch (static_cast<EventQueryKind>(kind)) {
    case EventQueryKind::Error:
        return onCameraError(state, code, data);
    case EventQueryKind::Warning:
        return onCameraWarning(state, code, data);
    case EventQueryKind::Event:
        return onCameraEvent(state, code, data, used - kEventQueryDataOffset);
    default:
        // Unknown kinds are logged and dropped.
        KLOGW("unknown evnet type %d", kind);
        return;
    }
}

} // namespace korvel
