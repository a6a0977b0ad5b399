// The camera's AI, gimbal and system-management side: its gimbal presets and boot position, AI status, gimbal
// state and attitude, buzzer, LED, device name checks and the answers around an upgrade. Tracking, zones and
// gimbal moves are AiTracking's; recalling a preset or the boot position turns its gimbal.
#include <algorithm>

#include "korvel/base/bytes.h"
#include "sim/answer_layouts.h"
#include "sim/camera.h"
#include "sim/frame_parser.h"

namespace camsim {
namespace {

// The block is 8 header bytes, at most 31 name bytes and a zero terminator, so the longest name's
// terminator lands on byte 39, the last of the 40.
constexpr size_t kDeviceNameBlock = 40;
constexpr size_t kDeviceNameMax = 31;
// Bytes 4–5 of an upgrade request must carry this port, little-endian, or the request is refused.
constexpr uint16_t kUpgradePort = 10086;
// Where the AI status answer carries the tracking flag.
constexpr size_t kStatusTrackingV3 = 3;
constexpr size_t kStatusTrackingV2 = 30;

// Only an exact four-byte payload gives an id, read as a little-endian signed value; any other
// length yields nullopt, which makes delete, recall and the preset queries refuse.
std::optional<int32_t> idOf(const std::vector<uint8_t>& payload) {
    if (payload.size() != 4) return std::nullopt;
    return static_cast<int32_t>(korvel::getLe32(payload.data()));
}

// Length, seven zero bytes, then exactly that many name bytes and a zero.
bool validDeviceName(const std::vector<uint8_t>& p) {
    // Capping p[0] at 31 keeps the terminator index 8 + p[0] inside the block. For example, the
    // name "cam" needs p[0] = 3, bytes 8–10 nonzero and p[11] zero; bytes after the terminator are
    // not checked.
    if (p.size() != kDeviceNameBlock || p[0] > kDeviceNameMax) return false;
    for (size_t i = 1; i < 8; ++i)
        if (p[i] != 0) return false;
    for (size_t i = 0; i < p[0]; ++i)
        if (p[8 + i] == 0) return false;
    return p[8 + p[0]] == 0;
}

// The address, the camera's upgrade port and the USB (0) or MTP (4) mode.
bool validUpgradeRequest(const std::vector<uint8_t>& p) {
    // Bytes 0–3 (the address) are not inspected; only the length, port and mode byte decide.
    return p.size() == 7 && korvel::getLe16(&p[4]) == kUpgradePort && (p[6] == 0 || p[6] == 4);
}

} // namespace

// True for the ten commands listed here and for whatever AiTracking::isSetting accepts.
bool Camera::isAiSystemSetting(Command command) {
    switch (command) {
    case Command::BuzzerEnable:
    case Command::BuzzerDisable:
    case Command::GimbalBootPosSet:
    case Command::GimbalPresetAdd:
    case Command::GimbalPresetUpdate:
    case Command::GimbalPresetDelete:
    case Command::GimbalPresetRecall:
    case Command::GimbalPresetNameSet:
    case Command::UpgradeRequest:
    case Command::ChangeIp:
        return true;
    default:
        return AiTracking::isSetting(command);
    }
}

// Each case validates the payload before touching state, so a refusal leaves everything unchanged.
// The LED, device name and ChangeIp cases only validate and store nothing. A command that neither
// this switch nor AiTracking handles is accepted without effect.
bool Camera::applyAiSystemSetting(Command command, const std::vector<uint8_t>& p) {
    switch (command) {
    case Command::BuzzerEnable:
    case Command::BuzzerDisable:
        if (!p.empty()) return false;
        buzzerEnabled_ = command == Command::BuzzerEnable;
        return true;
    case Command::LedBrightnessSet:
    case Command::LedEnabledSet:
        return p.size() == 1;
    case Command::DeviceNameSet:
        return validDeviceName(p);
    case Command::GimbalBootPosSet: {
        // Under V3 the byte layout depends on the link and product type; older protocol versions
        // always use MemoryOrder.
        auto preset = readPreset(v3() ? presetFormOf(link_, cfg_.productType) : PresetForm::MemoryOrder, p);
        if (!preset) return false;
        bootPosition_ = std::move(*preset);
        return true;
    }
    case Command::GimbalPresetAdd:
    case Command::GimbalPresetUpdate: {
        auto preset = readPreset(presetFormOf(link_, cfg_.productType), p);
        if (!preset) return false;
        // Add needs no existing entry and overwrites one with the same id, name included; update
        // refuses an unknown id.
        const auto existing = gimbalPresets_.find(preset->id);
        if (command == Command::GimbalPresetUpdate) {
            if (existing == gimbalPresets_.end()) return false;
            // Off the network the name travels in a request of its own; an update keeps it.
            if (link_ != Link::Network) preset->name = existing->second.name;
        }
        gimbalPresets_[preset->id] = std::move(*preset);
        return true;
    }
    case Command::GimbalPresetDelete: {
        const auto id = idOf(p);
        // erase returns the number removed, so deleting an id that is not stored is refused.
        return id && gimbalPresets_.erase(*id) == 1;
    }
    case Command::GimbalPresetRecall: {
        const auto id = idOf(p);
        const auto it = id ? gimbalPresets_.find(*id) : gimbalPresets_.end();
        if (it == gimbalPresets_.end()) return false;
        turnGimbalTo(it->second);
        return true;
    }
    case Command::GimbalPresetNameSet: {
        const auto name = readPresetName(link_, p);
        if (!name) return false;
        const auto it = gimbalPresets_.find(name->id);
        if (it == gimbalPresets_.end()) return false;
        it->second.name = name->name;
        return true;
    }
    case Command::UpgradeRequest:
        if (!validUpgradeRequest(p)) return false;
        // Kept for the upgrade-mode hook, which receives the mode byte (0 or 4) once the camera's
        // lock is released.
        pendingUpgradeMode_ = p[6];
        return true;
    case Command::ChangeIp:
        // Accepted only as five bytes ending in 2; no address is stored.
        return p.size() == 5 && p[4] == 2;
    case Command::GimbalBootPosTrigger:
        // AiTracking must accept the trigger first; if it refuses, the gimbal does not move. With
        // no boot position stored, the trigger is still accepted but the gimbal stays put.
        if (!ai_.apply(command, p, v3())) return false;
        if (bootPosition_) turnGimbalTo(*bootPosition_);
        return true;
    default:
        if (AiTracking::handles(command)) return ai_.apply(command, p, v3());
        return true;
    }
}

// Copies the preset's first three positions into gimbal elements 3 to 5; elements 0 to 2 keep
// their values.
void Camera::turnGimbalTo(const StoredPreset& preset) {
    auto& gimbal = ai_.state().gimbal;
    std::copy_n(preset.pos.begin(), 3, gimbal.begin() + 3);
}

// nullopt means neither this file nor AiTracking knows the command. An Answer with error set is a
// refusal, used here for unexpected payloads or unknown preset ids.
std::optional<Camera::Answer> Camera::aiSystemAnswer(Command command, const HostFrame& f) {
    const std::vector<uint8_t>& p = f.payload;
    switch (command) {
    case Command::BuzzerGet:
        return Answer{u32Payload(buzzerEnabled_ ? 1 : 0)};
    case Command::LedBrightnessGet:
        return Answer{{cfg_.ledBrightness}};
    case Command::LedEnabledGet:
        return Answer{{cfg_.ledEnabled}};
    case Command::AiStatusGet: {
        if (!p.empty()) return Answer{{}, true};
        // A configured answer is returned as is; its tracking flag is not patched.
        if (!cfg_.aiStatusAnswer.empty()) return Answer{cfg_.aiStatusAnswer};
        // The tracking flag follows the host's switch.
        std::vector<uint8_t> status = aiStatusAnswerOf(cfg_.productType);
        // Byte 3 under V3, byte 30 otherwise, holds 1 while the host has tracking switched on.
        status[v3() ? kStatusTrackingV3 : kStatusTrackingV2] = ai_.state().enabled ? 1 : 0;
        return Answer{std::move(status)};
    }
    case Command::GimbalStateGet:
        if (!p.empty()) return Answer{{}, true};
        return Answer{gimbalStateAnswer(link_, ai_.state().gimbal)};
    case Command::GimbalAttitudeGet:
        if (!p.empty()) return Answer{{}, true};
        return Answer{attitudeAnswer(v3(), ai_.state().gimbal)};
    case Command::GimbalBootPosGet: {
        const PresetForm form = v3() ? bootPositionFormOf(link_, cfg_.productType) : PresetForm::MemoryOrder;
        // With no boot position stored, a default StoredPreset is written in its place.
        return Answer{writePreset(form, bootPosition_.value_or(StoredPreset{}))};
    }
    case Command::GimbalPresetList:
    case Command::GimbalPresetListAlt: {
        // The map iterates in ascending id order, so the list is sorted. Each id is cut to one
        // byte; an id of 300 is listed as 44.
        std::vector<uint8_t> ids;
        for (const auto& [id, preset] : gimbalPresets_)
            ids.push_back(static_cast<uint8_t>(id));
        return Answer{std::move(ids)};
    }
    case Command::GimbalPresetInfo:
    case Command::GimbalPresetNameGet:
    case Command::GimbalPresetNameGetAlt: {
        const auto id = idOf(p);
        const auto it = id ? gimbalPresets_.find(*id) : gimbalPresets_.end();
        if (it == gimbalPresets_.end()) return Answer{{}, true};
        if (command == Command::GimbalPresetInfo)
            return Answer{writePreset(presetQueryFormOf(link_, cfg_.productType), it->second)};
        return Answer{writePresetName(link_, it->second.name)};
    }
    case Command::UpgradeIndication:
        // The payload must be exactly the single byte 1.
        if (p != std::vector<uint8_t>{1}) return Answer{{}, true};
        return Answer{{cfg_.upgradeIndicationAnswer}};
    case Command::UpgradeMode:
        if (p.size() != 1) return Answer{{}, true};
        // Any byte value is recorded and answered with the configured byte; only the payload
        // length is checked.
        requestedUpgradeMode_ = p[0];
        return Answer{{cfg_.upgradeModeAnswer}};
    default:
        if (AiTracking::handles(command)) {
            auto answer = ai_.answer(command, p);
            // An AiTracking command that AiTracking cannot answer becomes an error answer.
            if (!answer) return Answer{{}, true};
            return Answer{std::move(*answer)};
        }
        return std::nullopt;
    }
}

// These getters take the camera's lock and return copies, so callers see a consistent snapshot
// that later frames do not change.
AiTrackingState Camera::aiTracking() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ai_.state();
}

std::map<int32_t, StoredPreset> Camera::gimbalPresets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gimbalPresets_;
}

std::optional<StoredPreset> Camera::bootPosition() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bootPosition_;
}

bool Camera::buzzerEnabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return buzzerEnabled_;
}

std::optional<uint8_t> Camera::requestedUpgradeMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestedUpgradeMode_;
}

} // namespace camsim
