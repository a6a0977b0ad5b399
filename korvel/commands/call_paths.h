#pragma once
// The five paths every typed operation takes: protocol setter, protocol getter, callback getter, extension-
// unit block and standard control (the last is a plain UvcProtocol call). Each logs with the operation's own
// name, taken from its row.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <type_traits>

#include "korvel/CommandTypes.h"
#include "korvel/base/bytes.h"
#include "korvel/commands/command_cache.h"
#include "korvel/commands/command_target.h"
#include "korvel/platform/platform.h"

namespace korvel {

// A getter's view of the answer: little-endian reads at fixed offsets. Bytes past the answer's length read as
// zero, as they do in the zeroed answer buffer, so a short answer never reads beyond what arrived.
class Answer {
public:
    Answer(const uint8_t* data, uint8_t length) : data_(data), length_(length) {}
    const uint8_t* data() const { return data_; }
    uint8_t length() const { return length_; }
    uint8_t u8(size_t at) const { return at < length_ ? data_[at] : 0; }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
    int16_t i16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(size_t at) const { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); }
    int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
    float f32(size_t at) const {
        const uint32_t bits = u32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* data_;
    uint8_t length_;
};

using AnswerReader = std::function<void(const Answer&)>;

// Logs "error occurred in <name>, ret_val = <code>".
void logOperationError(const char* name, int code);
// False (logged) when the camera's protocol version has no wire number for the row: such a request is
// refused instead of going out with an id no camera understands.
bool hasWireCommand(CommandTarget& target, const CommandRow& row);

// Path 1: one-way request. 0 when queued, -1 (logged) when the engine refused it.
int protocolSet(CommandTarget& target, const CommandRow& row, std::vector<uint8_t> payload = {});
// As path 1, but written at once while the device's loop is paused for an upgrade.
int protocolSetOrDirect(CommandTarget& target, const CommandRequest& request, bool needAck = false);
// Path 2: request and wait up to one second (the engine resends once); the reader runs on success.
int protocolGet(CommandTarget& target, const CommandRow& row, const AnswerReader& read,
                std::vector<uint8_t> payload = {});

// Path 2 for a protocol-buffer answer: "parse message failed" and -1 when it does not decode.
int getMessage(CommandTarget& target, const CommandRow& row,
               const std::function<bool(const Answer&)>& decode);

// "cached on net": the network link answers from the status cache.
inline bool cachedOnNet(CommandTarget& target) {
    return target.devMode() == kModeNet;
}

// Payloads of one argument.
inline std::vector<uint8_t> i32Payload(int32_t value) {
    return ByteWriter(4).le32(static_cast<uint32_t>(value)).take();
}
inline std::vector<uint8_t> u8Payload(uint8_t value) {
    return {value};
}
inline std::vector<uint8_t> flagPayload(bool on) {
    return {static_cast<uint8_t>(on ? 1 : 0)};
}
inline std::vector<uint8_t> f32Payload(float value) {
    return ByteWriter(4).f32le(value).take();
}

// Path 2 for a 32-bit value at offset 0 of the answer.
template <class T>
int getI32(CommandTarget& target, const CommandRow& row, T& out, std::vector<uint8_t> payload = {}) {
    return protocolGet(
        target, row, [&out](const Answer& a) { out = static_cast<T>(a.i32(0)); }, std::move(payload));
}
// The same, answered from the status cache on the network link.
template <class T> int getI32CachedOnNet(CommandTarget& target, const CommandRow& row, T& out, T cached) {
    if (cachedOnNet(target)) {
        out = cached;
        return 0;
    }
    return getI32(target, row, out);
}
// Path 2 for a flag byte at offset 0 (non-zero: set).
inline int getFlag(CommandTarget& target, const CommandRow& row, bool& out) {
    return protocolGet(target, row, [&out](const Answer& a) { out = a.u8(0) != 0; });
}

// Path 4: a zeroed 60-byte block with the code, the argument count and the arguments.
platform::XuBlock xuBlock(uint8_t code, std::initializer_list<uint8_t> args);
// Writes the block to extension-unit control 6 (or 7) with the operation's success and failure texts.
int extensionUnitSet(CommandTarget& target, const char* name, const platform::XuBlock& block,
                     int control = 6);
inline int extensionUnitSet(CommandTarget& target, const char* name, uint8_t code,
                            std::initializer_list<uint8_t> args) {
    return extensionUnitSet(target, name, xuBlock(code, args));
}

// Path 3: a getter taking a record pointer, a callback, its context and a GetMethod.
template <class Record> struct CallbackGetRow {
    CommandRow row;
    std::vector<uint8_t> payload;
    // The answer layout chosen for this call (protocol version, product, link).
    void (*parse)(const uint8_t* payload, uint8_t length, Record& out);
    // Where the network and MTP links answer a synchronous call from; null when the row keeps no cache.
    const Record* cached = nullptr;
    // After a synchronous parse: cache update and the row's debug line.
    std::function<void(const Record&)> parsed;
};

template <class Record>
int callbackGet(CommandTarget& target, const CallbackGetRow<Record>& row, Record* out,
                CommandTarget::UserCallback callback, void* context, int method) {
    static_assert(std::is_trivially_copyable_v<Record>);
    // The callback is ours: it is moved into the engine or destroyed on return, never called here.
    const int mode = target.devMode();
    if (method != GetMethodAsync && row.cached && (mode == kModeNet || mode == kModeMtp)) {
        if (!out) return -1;
        *out = *row.cached;
        return 0;
    }
    if (!hasWireCommand(target, row.row)) return -1;
    CommandRequest request{row.row, row.payload};
    if (method == GetMethodAsync) {
        auto parse = row.parse;
        auto parseInto = [parse](const uint8_t* payload, void* record, uint8_t result) {
            Record parsed{};
            parse(payload, result, parsed);
            std::memcpy(record, &parsed, sizeof parsed);
        };
        return target.sendMsgAsyncCallback(request, std::move(callback), context, parseInto, sizeof(Record));
    }
    if (!out) return -1;
    *out = Record{};
    uint8_t answer[kAnswerBufferSize] = {};
    const uint8_t result = target.sendMsgSync(request, answer, 1);
    if (result & 0x80) {
        logOperationError(row.row.name, static_cast<int8_t>(result));
        return -1;
    }
    row.parse(answer, result, *out);
    if (row.parsed) row.parsed(*out);
    return 0;
}

} // namespace korvel
