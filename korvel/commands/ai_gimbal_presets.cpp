// Gimbal presets: list, add, update, delete, query, names and recall. Product types 0 and 1 keep them behind
// extension-unit control 7; the others take them as protocol requests in the form of the link.
#include <cstring>

#include "korvel/base/base64.h"
#include "korvel/commands/ai_answers.h"
#include "korvel/commands/ai_commands.h"
#include "korvel/commands/call_paths.h"
#include "korvel/commands/preset_codecs.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {
// Limit on the raw name in bytes, checked before any Base64 encoding.
constexpr size_t kGimbalPresetNameMax = 48;
// Written into both box fields and boxSize of every gimbal preset add or update.
constexpr float kDefaultFraming = 2.0f;
} // namespace

int AiCommands::aiGetGimbalPresetListR(DevDataArray* list, Callback callback, void* context,
                                       GetMethod method) {
    // Product type 3 lists with command 49, every other type with 48.
    const uint16_t cmdId = t_.productType() == 3 ? 49 : 48;
    CallbackGetRow<DevDataArray> row{
        aiRow(__func__, cmdId), {}, parseByteList, nullptr, [](const DevDataArray& l) {
            KLOGD("Gimbal Preset num: %d", l.count);
        }};
    return callbackGet(t_, row, list, std::move(callback), context, method);
}

int AiCommands::sendGimbalPreset(const char* name, uint16_t cmdId, PresetPosInfo& info) {
    // The camera frames a preset with these; the caller's record shows what was sent.
    info.box1 = info.box2 = info.boxSize = kDefaultFraming;
    return protocolSet(t_, aiRow(name, cmdId), encodePresetForLink(info, t_.devMode(), t_.productType()));
}

int AiCommands::aiAddGimbalPresetR(PresetPosInfo* info) {
    // A null record is refused before either path, so nothing is sent.
    if (!info) return -1;
    if (presetsOnExtensionUnit()) {
        platform::XuBlock block;
        // When the name does not fit the block, nothing is sent and the caller gets -1.
        if (!presetAddBlock(*info, block)) {
            KLOGE("%s: name length %d does not fit the block", __func__, info->nameLen);
            return -1;
        }
        return extensionUnitSet(t_, "cameraAddGimbalPresetU", block, kPresetControl);
    }
    // Any nonzero result from the add becomes -1, and the name is then not sent.
    if (sendGimbalPreset(__func__, 50, *info) != 0) return -1;
    // The network form carries the name; the other links name the preset in a request of its own.
    if (t_.devMode() != kModeUsb && t_.devMode() != kModeMtp) return 0;
    // strnlen stops at the array's end, so a name with no terminating zero is still cut to the
    // array; the naming result replaces the add's, so a failed naming reports failure after a
    // successful add.
    return aiSetGimbalPresetNameWithIdR(std::string(info->name, strnlen(info->name, sizeof info->name)),
                                        info->id);
}

int AiCommands::aiUpdGimbalPresetR(PresetPosInfo* info) {
    if (!info) return -1;
    return sendGimbalPreset(__func__, 52, *info);
}

int AiCommands::aiDelGimbalPresetR(int id) {
    // Product types 0 and 1 delete through the extension unit on every link; others send the id as
    // a 32-bit value with command 51.
    if (presetsOnExtensionUnit())
        return extensionUnitSet(t_, "cameraDelGimbalPresetU", presetDeleteBlock(id), kPresetControl);
    return protocolSet(t_, aiRow(__func__, 51), i32Payload(id));
}

int AiCommands::queryPresetOnExtensionUnit(PresetPosInfo& info, int id) {
    const platform::XuBlock query = presetQueryBlock(id);
    // The read below is tried only after this write succeeds.
    if (t_.uvcExtSet(kPresetControl, query.data(), static_cast<int>(query.size())) != 0) {
        KLOGE("query gimbal preset failed");
        return -1;
    }
    // Starts all zero before the read fills it.
    platform::XuBlock answer{};
    if (t_.uvcExtGet(kPresetControl, answer.data(), static_cast<int>(answer.size())) != 0) {
        KLOGE("get gimbal preset failed");
        return -1;
    }
    return parsePresetQueryBlock(answer, info);
}

int AiCommands::aiGetGimbalPresetInfoWithIdR(PresetPosInfo* info, int id, Callback callback, void* context,
                                             GetMethod method) {
    const int mode = t_.devMode();
    // Only USB with product type 0 or 1 takes the direct path; on other links those products use
    // command 53 like the rest.
    if (mode == kModeUsb && presetsOnExtensionUnit()) {
        // The result arrives synchronously through info; context and method go unused on this
        // path.
        callback = nullptr; // never called on this path
        return info ? queryPresetOnExtensionUnit(*info, id) : -1;
    }
    auto parse = parsePresetNetwork;
    // On USB, product type 2 answers in float form and others in compact form; every other link
    // mode, MTP included, uses the network parser.
    if (mode == kModeUsb) parse = t_.productType() == 2 ? parsePresetFloat : parsePresetCompact;
    CallbackGetRow<PresetPosInfo> row{
        aiRow(__func__, 53), i32Payload(id), parse, nullptr, [](const PresetPosInfo& p) {
            KLOGD("Gimbal Preset info: %d %f %f %f %f %f", p.id, p.pos1, p.pos2, p.pos3, p.pos4, p.pos5);
        }};
    return callbackGet(t_, row, info, std::move(callback), context, method);
}

int AiCommands::aiGetGimbalPresetNameWithIdR(DevDataArray* name, int id, Callback callback, void* context,
                                             GetMethod method) {
    // Product type 3 reads names with command 55, every other type with 54.
    const uint16_t cmdId = t_.productType() == 3 ? 55 : 54;
    // Names travel as Base64 text on the network link only.
    CallbackGetRow<DevDataArray> row{aiRow(__func__, cmdId),
                                     i32Payload(id),
                                     t_.devMode() == kModeNet ? parseNameBase64 : parseNameRaw,
                                     nullptr,
                                     {}};
    // No log step is given for names.
    return callbackGet(t_, row, name, std::move(callback), context, method);
}

int AiCommands::aiSetGimbalPresetNameWithIdR(const std::string& name, int id) {
    if (name.size() > kGimbalPresetNameMax) return -1;
    ByteWriter w(4 + name.size() * 2);
    w.le32(static_cast<uint32_t>(id));
    if (t_.devMode() == kModeNet) {
        const std::string text = base64Encode(name);
        // The network link sends the Base64 text and a zero byte, so a 3-byte name becomes 4
        // characters and, with the id, 9 bytes; other links send the raw bytes unterminated.
        w.bytes(text.data(), text.size()).u8(0);
    } else {
        w.bytes(name.data(), name.size());
    }
    return protocolSet(t_, aiRow(__func__, 56), w.take());
}

int AiCommands::aiTrgGimbalPresetR(int id) {
    // Recall uses command 57 on every product type, 0 and 1 included.
    return protocolSet(t_, aiRow(__func__, 57), i32Payload(id));
}

} // namespace korvel
