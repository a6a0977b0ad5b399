// The extension-unit switches of the USB products: one control block each on control 6.
#include "korvel/commands/call_paths.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {
// Keeps only the low 8 bits; for example, 300 becomes 44.
uint8_t low(int value) {
    return static_cast<uint8_t>(value);
}
// The name and its terminating zero must fit behind the code and count bytes.
constexpr size_t kMaxNameLength = platform::kXuBlockSize - 3;
} // namespace

// Each setter passes its one-byte code and its value bytes to extensionUnitSet. Because values go
// through low, anything above 255 is cut down to its low byte.
int CameraCommands::cameraSetMediaModeU(MediaMode mode) {
    return extensionUnitSet(t_, __func__, 0x00, {low(mode)});
}
int CameraCommands::cameraSetFovU(FovType fov) {
    return extensionUnitSet(t_, __func__, 0x04, {low(fov)});
}
int CameraCommands::cameraSetBgModeU(MediaBgMode mode) {
    return extensionUnitSet(t_, __func__, 0x05, {low(mode)});
}
int CameraCommands::cameraSetMaskLevelU(int level) {
    // The level is clamped before it is cut to a byte, so 150 is sent as 100 and -5 as 0.
    return extensionUnitSet(t_, __func__, 0x06, {low(std::clamp(level, 0, 100))});
}
int CameraCommands::cameraSetButtonModeU(int mode) {
    return extensionUnitSet(t_, __func__, 0x07, {low(mode)});
}
int CameraCommands::cameraSetCustomizeButtonActionU(ButtonAction action) {
    return extensionUnitSet(t_, __func__, 0x08, {action.button, action.trigger, action.action});
}
int CameraCommands::cameraSetSuspendTimeU(int time) {
    // Two bytes with the low byte first: 600 is sent as 0x58 then 0x02. Bits above 16 are dropped.
    return extensionUnitSet(t_, __func__, 0x0B, {low(time), low(time >> 8)});
}
int CameraCommands::cameraSetVerticalModeU(int mode) {
    return extensionUnitSet(t_, __func__, 0x0C, {low(mode)});
}
int CameraCommands::cameraSetAutoFramingModeU(AutoFramingType first, AutoFramingType second) {
    return extensionUnitSet(t_, __func__, 0x0D, {low(first), low(second)});
}
int CameraCommands::cameraSetResourceActionU(int first, int second) {
    return extensionUnitSet(t_, __func__, 0x0E, {low(first), low(second)});
}
int CameraCommands::cameraSetBgColorU(MediaBgModeColorType color) {
    return extensionUnitSet(t_, __func__, 0x10, {low(color)});
}
int CameraCommands::cameraSetBgEnableU(bool enable) {
    // This flag is inverted: enable=true sends 0.
    return extensionUnitSet(t_, __func__, 0x11, {static_cast<uint8_t>(enable ? 0 : 1)});
}
int CameraCommands::cameraSetDisableSleepWithoutStreamU(bool disable) {
    return extensionUnitSet(t_, __func__, 0x12, {static_cast<uint8_t>(disable ? 1 : 0)});
}
int CameraCommands::cameraSetMicrophoneDuringSleepU(int value) {
    return extensionUnitSet(t_, __func__, 0x13, {low(value)});
}
int CameraCommands::cameraSetImageFlipHorizonU(int value) {
    return extensionUnitSet(t_, __func__, 0x14, {low(value)});
}
int CameraCommands::cameraSetAudioCtrlStateU(AudioCtrlCmdType command, int value) {
    return extensionUnitSet(t_, __func__, 0x15, {low(command), low(value)});
}
int CameraCommands::cameraSetAiModeU(AiWorkModeType mode, int second) {
    return extensionUnitSet(t_, __func__, 0x16, {low(mode), low(second)});
}
int CameraCommands::cameraSetAudioAutoGainU(int value) {
    return extensionUnitSet(t_, __func__, 0x17, {low(value)});
}
int CameraCommands::cameraSetLedCtrlU(int value) {
    return extensionUnitSet(t_, __func__, 0x18, {low(value)});
}
int CameraCommands::cameraSetBootModeU(AiWorkModeType mode, AiSubModeType subMode) {
    // The mode goes in the high nibble and the sub-mode in the low nibble, so mode 2 with sub-mode
    // 3 gives 0x23. Bits above the fourth of each are masked away.
    return extensionUnitSet(t_, __func__, 0x19,
                            {static_cast<uint8_t>(((mode & 0x0F) << 4) | (subMode & 0x0F))});
}
int CameraCommands::cameraSetAudioDistanceU(unsigned char distance) {
    return extensionUnitSet(t_, __func__, 0x1B, {distance});
}
int CameraCommands::cameraSetAudioMicDisabledU(bool disabled) {
    // This flag is inverted: disabled=true sends 0.
    return extensionUnitSet(t_, __func__, 0x1C, {static_cast<uint8_t>(disabled ? 0 : 1)});
}

// The block is built here in full. Byte 0 holds the code and byte 1 the length, and the name
// starts at byte 2; the zero-filled rest supplies the terminator.
int CameraCommands::cameraDevRenameU(const std::string& name) {
    // A name of exactly kMaxNameLength still fits: the two header bytes, the name and one zero add
    // up to the whole block.
    if (name.size() > kMaxNameLength) {
        KLOGE("%s: name of %zu characters is longer than %zu", __func__, name.size(), kMaxNameLength);
        return -1;
    }
    platform::XuBlock block{};
    block[0] = 0x1D;
    block[1] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), block.begin() + 2);
    return extensionUnitSet(t_, __func__, block);
}

} // namespace korvel
