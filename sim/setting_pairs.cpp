/*
 * Pairs each getter that the camera answers from stored state with the setter whose payload it
 * repeats, plus an optional conversion into the getter's layout. pairForGetter finds the row used
 * to answer a getter, and isPairedSetter tells whether a setter's payload feeds some getter. Both
 * scan the same constant table and return on the first match.
 */
#include "sim/setting_pairs.h"

#include <array>

namespace camsim {
namespace {

// A one-byte setting answered as a 32-bit value.
std::vector<uint8_t> widenByte(const std::vector<uint8_t>& p) {
    // Puts the stored byte first and pads with three zero bytes, so the answer reads as a 32-bit
    // value with its low byte first: {1} becomes {1,0,0,0}. An empty payload answers zero instead
    // of reading past the end.
    return {p.empty() ? uint8_t{0} : p[0], 0, 0, 0};
}

// Names need not match: SelectedAudioSourceGet answers from AudioSourceSet. Setters without a row
// here, such as ZoomStop, are repeated by no getter. A getter listed twice would only ever use its
// first row.
constexpr std::array kPairs = {
    SettingPair{Command::WdrGet, Command::WdrSet, nullptr},
    SettingPair{Command::MirrorFlipGet, Command::MirrorFlipSet, nullptr},
    SettingPair{Command::RotationGet, Command::RotationSet, nullptr},
    SettingPair{Command::WhiteBalanceGet, Command::WhiteBalanceSet, nullptr},
    SettingPair{Command::IsoLimitGet, Command::IsoLimitSet, nullptr},
    SettingPair{Command::AeLockGet, Command::AeLockSet, nullptr},
    SettingPair{Command::FaceAeGet, Command::FaceAeSet, nullptr},
    SettingPair{Command::PaeEvBiasGet, Command::PaeEvBiasSet, nullptr},
    SettingPair{Command::SaeShutterGet, Command::SaeShutterSet, nullptr},
    SettingPair{Command::AaeEvBiasGet, Command::AaeEvBiasSet, nullptr},
    SettingPair{Command::ExposureModeGet, Command::ExposureModeSet, nullptr},
    SettingPair{Command::MaeShutterGet, Command::MaeShutterSet, nullptr},
    SettingPair{Command::MaeIsoGet, Command::MaeIsoSet, nullptr},
    SettingPair{Command::AutoFocusModeGet, Command::AutoFocusModeSet, nullptr},
    SettingPair{Command::FocusPosGet, Command::FocusPosSet, nullptr},
    // The setter sends one byte (V2) or the flag widened to four bytes; the getter answers one byte.
    SettingPair{
        Command::FaceFocusGet, Command::FaceFocusSet,
        [](const std::vector<uint8_t>& p) { return std::vector<uint8_t>{p.empty() ? uint8_t{0} : p[0]}; }},
    // The setter's mode byte and denominator are the getter's layout.
    SettingPair{Command::ExposureAbsoluteGet, Command::ExposureAbsoluteSet, nullptr},
    SettingPair{Command::AudioVolumeGet, Command::AudioVolumeSet, nullptr},
    SettingPair{Command::AudioVqeGet, Command::AudioVqeSet, widenByte},
    SettingPair{Command::AudioAgcGet, Command::AudioAgcSet, nullptr},
    SettingPair{Command::AudioNoiseReduceGet, Command::AudioNoiseReduceSet, nullptr},
    SettingPair{Command::AudioAuxInputGet, Command::AudioAuxInputSet, widenByte},
    SettingPair{Command::AudioSourceMuteGet, Command::AudioSourceMuteSet, nullptr},
    SettingPair{Command::SelectedAudioSourceGet, Command::AudioSourceSet, nullptr},
    SettingPair{Command::RecordSplitSizeGet, Command::RecordSplitSizeSet, nullptr},
    SettingPair{Command::MainEncoderFormatGet, Command::MainEncoderFormatSet, nullptr},
    SettingPair{Command::MainBitrateLevelGet, Command::MainBitrateLevelSet, nullptr},
    SettingPair{Command::NdiRtspBitrateLevelGet, Command::NdiRtspBitrateLevelSet, nullptr},
    SettingPair{Command::NdiRtspEncoderFormatGet, Command::NdiRtspEncoderFormatSet, nullptr},
    SettingPair{Command::NdiOrRtspGet, Command::NdiOrRtspSet, nullptr},
    SettingPair{Command::HdmiInfoGet, Command::HdmiInfoSet, nullptr},
    SettingPair{Command::WatermarkGet, Command::WatermarkSet, nullptr},
    // The flag widened to four bytes and three values: the getter reads the flag's low byte.
    SettingPair{Command::BootStatusGet, Command::BootStatusSet, nullptr},
    SettingPair{Command::UsbModeGet, Command::UsbModeSet, nullptr},
    SettingPair{Command::SystemTimeGet, Command::SystemTimeSet, nullptr},
    SettingPair{Command::AutoSleepTimeGet, Command::AutoSleepTimeSet, nullptr},
    SettingPair{Command::UsbPlugGet, Command::UsbPlugSet, nullptr},
    SettingPair{Command::ScheduledSleepGet, Command::ScheduledSleepSet, nullptr},
    SettingPair{Command::ScheduledResumeGet, Command::ScheduledResumeSet, nullptr},
    SettingPair{Command::WifiModeGet, Command::WifiModeSet, nullptr},
    // Both carry the same 40-byte block: length, seven zero bytes, the name from byte 8.
    SettingPair{Command::DeviceNameGet, Command::DeviceNameSet, nullptr},
    SettingPair{Command::LedBrightnessGet, Command::LedBrightnessSet, nullptr},
    SettingPair{Command::LedEnabledGet, Command::LedEnabledSet, nullptr},
};

} // namespace

// The pointer refers into the static table, so it stays valid for the whole program. Null means
// the getter has no paired setter and must be answered some other way.
const SettingPair* pairForGetter(Command getter) {
    for (const SettingPair& pair : kPairs) {
        if (pair.getter == getter) return &pair;
    }
    return nullptr;
}

// Scans the setter column; true as soon as any row names this command as its setter.
bool isPairedSetter(Command command) {
    for (const SettingPair& pair : kPairs) {
        if (pair.setter == command) return true;
    }
    return false;
}

} // namespace camsim
