/*
 * Sends typed operations to the camera. Protocol paths check that the row has a wire command for
 * the target's protocol version, then queue or send the request through the CommandTarget and turn
 * any failure into -1 with a log line named after the operation. Extension-unit writes build a
 * block and pass it to uvcExtSet.
 */
#include "korvel/commands/call_paths.h"

#include "korvel/log/log.h"
#include "korvel/protocol/dev_msg.h"
#include "korvel/protocol/wire_tables.h"

namespace korvel {

void logOperationError(const char* name, int code) {
    KLOGE("error occurred in %s, ret_val = %d", name, code);
}

bool hasWireCommand(CommandTarget& target, const CommandRow& row) {
    const bool v3 = static_cast<uint32_t>(target.protoVer()) == kProtoV3;
    // The tables answer 255 for a command set and a negative id for a command that the version
    // lacks; both must be present.
    if (wireCmdSet(v3, row.cmdSet) != 255 && wireCmdId(v3, row.cmdSet, row.cmdId) >= 0) return true;
    // Framed anyway it would carry the id field's all-ones value, which no camera answers.
    KLOGE("%s has no command in protocol version %d", row.name, target.protoVer());
    return false;
}

int protocolSet(CommandTarget& target, const CommandRow& row, std::vector<uint8_t> payload) {
    if (!hasWireCommand(target, row)) return -1;
    const int rc = target.sendMsgAsync(CommandRequest{row, std::move(payload)}, false);
    if (rc < 0) {
        logOperationError(row.name, rc);
        return -1;
    }
    return 0;
}

int protocolSetOrDirect(CommandTarget& target, const CommandRequest& request, bool needAck) {
    if (!hasWireCommand(target, request.row)) return -1;
    const int rc =
        target.upgradePaused() ? target.sendMsgAsyncDirectly(request) : target.sendMsgAsync(request, needAck);
    if (rc < 0) {
        logOperationError(request.row.name, rc);
        return -1;
    }
    return 0;
}

int protocolGet(CommandTarget& target, const CommandRow& row, const AnswerReader& read,
                std::vector<uint8_t> payload) {
    if (!hasWireCommand(target, row)) return -1;
    uint8_t answer[kAnswerBufferSize] = {};
    const uint8_t result = target.sendMsgSync(CommandRequest{row, std::move(payload)}, answer, 1);
    // A set high bit marks an error, logged as its signed value (0xFF logs -1); otherwise the byte
    // is the answer's length.
    if (result & 0x80) {
        logOperationError(row.name, static_cast<int8_t>(result));
        return -1;
    }
    read(Answer(answer, result));
    return 0;
}

int getMessage(CommandTarget& target, const CommandRow& row,
               const std::function<bool(const Answer&)>& decode) {
    // Starts true so that only a decoder that ran and returned false counts as a parse failure.
    bool decoded = true;
    if (protocolGet(target, row, [&](const Answer& a) { decoded = decode(a); }) != 0) return -1;
    if (!decoded) {
        KLOGE("parse message failed");
        return -1;
    }
    return 0;
}

platform::XuBlock xuBlock(uint8_t code, std::initializer_list<uint8_t> args) {
    platform::XuBlock block{};
    block[0] = code;
    // Example: code 0x0A with {3} gives 0A 01 03 followed by zeros.
    block[1] = static_cast<uint8_t>(args.size());
    size_t at = 2;
    for (uint8_t arg : args)
        block[at++] = arg;
    return block;
}

int extensionUnitSet(CommandTarget& target, const char* name, const platform::XuBlock& block, int control) {
    if (target.uvcExtSet(control, block.data(), static_cast<int>(block.size())) != 0) {
        KLOGE("%s %d failed", name, block[0]);
        return -1;
    }
    KLOGD("%s %d successfully", name, block[0]);
    return 0;
}

} // namespace korvel
