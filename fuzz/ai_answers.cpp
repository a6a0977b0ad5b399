// Feeds arbitrary bytes to the decoders of the AI, gimbal, preset and system answers: every preset parse, the
// extension-unit preset query block, the lists and names, the AI status by version and product, the gimbal
// state and attitude, the hand-tracking state, the device name, the access-point block and Base64 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/base64.h"
#include "korvel/commands/ai_answers.h"
#include "korvel/commands/preset_codecs.h"
#include "korvel/commands/system_records.h"

namespace {
void quietSink(int, const char*, va_list, void*) {}

void checkName(const DevDataArray& name) {
    if (name.count < 0 || name.count > 63 || name.text[name.count] != '\0') std::abort();
}
void checkPreset(const PresetPosInfo& preset) {
    if (preset.nameLen < 0 || preset.nameLen > 63 || preset.name[preset.nameLen] != '\0') std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvel;
    dev_set_log_handler(quietSink, nullptr);
    // An exact-size heap copy, so that the sanitizer sees any read past the received bytes. Answer payloads
    // are at most 127 bytes (the engine's result byte).
    const std::vector<uint8_t> buf(data, data + size);
    const auto length = static_cast<uint8_t>(size < 127 ? size : 127);

    PresetPosInfo preset;
    for (auto parse : {parsePresetNetwork, parsePresetFloat, parsePresetCompact, parsePresetMemoryOrder}) {
        parse(buf.data(), length, preset);
        checkPreset(preset);
    }
    platform::XuBlock block{};
    if (size > 0) std::memcpy(block.data(), buf.data(), size < block.size() ? size : block.size());
    if (parsePresetQueryBlock(block, preset) == 0) checkPreset(preset);

    DevDataArray array;
    for (auto parse : {parseByteList, parseI32List}) {
        parse(buf.data(), length, array);
        if (array.count < 0 || array.count > 16) std::abort();
    }
    for (auto parse : {parseNameRaw, parseNameBase64}) {
        parse(buf.data(), length, array);
        checkName(array);
    }

    AiStatus status;
    for (auto parse : {parseAiStatusV0, parseAiStatusType2, parseAiStatusOther})
        parse(buf.data(), length, status);
    AiGimbalStateInfo state;
    parseGimbalStateTenths(buf.data(), length, state);
    parseGimbalStateWords(buf.data(), length, state);
    GimbalAttitude attitude;
    parseAttitudeV0(buf.data(), length, attitude);
    parseAttitude(buf.data(), length, attitude);
    AiHandTrackStateInfo hand;
    parseHandTrackState(buf.data(), length, hand);

    if (decodeDeviceName(buf.data(), length).size() > length) std::abort();
    WifiInfo wifi;
    if (decodeWifiInfo(buf.data(), buf.size(), wifi) != (size >= kApBlockSize)) std::abort();

    const std::string_view text(reinterpret_cast<const char*>(buf.data()), buf.size());
    if (const auto decoded = base64Decode(text)) {
        if (base64Encode(decoded->data(), decoded->size()).size() != text.size()) std::abort();
    }
    ipv4FromText(text);
    return 0;
}
