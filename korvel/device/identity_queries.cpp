/*
 * Asks the camera the start-up identity questions: firmware version, UUID, serial number, device
 * information and upgrade program version. Each question goes through syncQuery with logical set 5
 * and receiver node 7. The answer bytes come back in a buffer, and `result` holds their length.
 * Each question checks that length before decoding with the identity helpers, logs a mismatch, and
 * returns an empty or zero value.
 */
#include "korvel/device/identity_queries.h"

#include <cstring>

#include "korvel/base/bytes.h"
#include "korvel/device/sync_query.h"
#include "korvel/log/log.h"

namespace korvel {

namespace {

constexpr uint8_t kSetIdentity = 5;
constexpr uint8_t kNodeIdentity = 7;
constexpr uint16_t kIdVersion = 1;
constexpr uint16_t kIdUuid = 2;
constexpr uint16_t kIdDevInfo = 5;
constexpr uint16_t kIdSerial = 6;
constexpr uint16_t kIdUgProgramVersion = 9;

bool ask(Engine& engine, uint16_t cmdId, const char* operation, uint8_t (&answer)[kMaxPayload],
         uint8_t& result) {
    // The operation text is passed through for syncQuery's own reporting.
    return syncQuery(engine, kSetIdentity, cmdId, kNodeIdentity, operation, answer, result);
}

// A version is four bytes; a shorter answer would be read from the zeroed rest of the buffer as "0.0.0.0".
bool askVersion(Engine& engine, uint16_t cmdId, const char* operation, uint32_t& version) {
    uint8_t answer[kMaxPayload];
    uint8_t result;
    if (!ask(engine, cmdId, operation, answer, result)) return false;
    if (result < 4) {
        KLOGE("%s: version length error, received length is %d", operation, result);
        return false;
    }
    // Only the first four bytes are read, as a little-endian value. Longer answers are accepted.
    version = getLe32(answer);
    return true;
}

} // namespace

std::string getDevVersionR(Engine& engine) {
    uint32_t version = 0;
    if (!askVersion(engine, kIdVersion, "getDevVersionR", version)) return {};
    return versionText(version);
}

Uuid getDevUuidR(Engine& engine) {
    uint8_t answer[kMaxPayload];
    uint8_t result;
    Uuid uuid{};
    if (!ask(engine, kIdUuid, "getDevUuidR", answer, result)) return uuid;
    // Only an answer of exactly 24 bytes is copied. Every other case returns the all-zero UUID,
    // which isZeroUuid recognises.
    if (result != kUuidSize) {
        KLOGE("dev uuid length error, received length is %d", result);
        return uuid;
    }
    std::memcpy(uuid.data(), answer, kUuidSize);
    return uuid;
}

std::string getDevSnR(Engine& engine) {
    uint8_t answer[kMaxPayload];
    uint8_t result;
    if (!ask(engine, kIdSerial, "getDevSnR", answer, result)) return {};
    if (result != kSerialNumberSize) {
        KLOGE("Wrong sn length = %zu, %d", kMaxPayload, result);
        return {};
    }
    // A zero inside the fourteen bytes ends the text.
    const auto* text = reinterpret_cast<const char*>(answer);
    // strnlen stops at fourteen bytes, so an answer without a zero still gives exactly fourteen
    // characters.
    std::string sn(text, strnlen(text, kSerialNumberSize));
    KLOGD("dev sn = %s", sn.c_str());
    return sn;
}

Device::DevInfo getDevInfoR(Engine& engine) {
    uint8_t answer[kMaxPayload];
    uint8_t result;
    Device::DevInfo info;
    if (!ask(engine, kIdDevInfo, "getDevInfoR", answer, result)) return info;
    // The serial number is asked for only after the record parses, so a failed parse costs a
    // single query.
    if (!parseDevInfo(answer, result, info)) return info;
    info.serialNumber = getDevSnR(engine);
    // When the serial query fails, the serial falls back to the last 14 digits of the information
    // text. That text is also empty when it is 34 digits or shorter.
    if (info.serialNumber.empty()) info.serialNumber = serialFromInfoText(info.infoText);
    return info;
}

uint32_t getUgProgramVer(Engine& engine) {
    uint32_t version = 0;
    // A failed query returns 0.
    if (!askVersion(engine, kIdUgProgramVersion, "getUgProgramVer", version)) return 0;
    return version;
}

} // namespace korvel
