#include "sim/setting_pairs.h"

#include <array>

namespace camsim {
namespace {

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
    SettingPair{Command::WifiModeGet, Command::WifiModeSet, nullptr},
    // Both carry the same 40-byte block: length, seven zero bytes, the name from byte 8.
    SettingPair{Command::DeviceNameGet, Command::DeviceNameSet, nullptr},
};

} // namespace

const SettingPair* pairForGetter(Command getter) {
    for (const SettingPair& pair : kPairs) {
        if (pair.getter == getter) return &pair;
    }
    return nullptr;
}

bool isPairedSetter(Command command) {
    for (const SettingPair& pair : kPairs) {
        if (pair.setter == command) return true;
    }
    return false;
}

} // namespace camsim
