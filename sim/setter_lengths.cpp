/*
 * Answers how many payload bytes a setter takes on each protocol version, from one constant table.
 * setterPayloadLength walks kLengths, returns the v3 or v2 column of the first row whose command
 * matches, and returns an empty optional for any command that has no row.
 */
#include "sim/setter_lengths.h"

#include <array>

namespace camsim {
namespace {

// One row per fixed-length setter: v3 is the length returned when the newer protocol is asked for,
// and v2 the length returned otherwise.
struct LengthRow {
    Command command;
    size_t v3;
    size_t v2; // where V2 has a number for the command
};

// Width of a 32-bit integer payload, the most common setter form in the table.
constexpr size_t kI32 = 4;

// The search stops at the first matching row, so each command must appear only once or a later row
// is never seen. Rows with a v3 of 0, such as ZoomStop or PrepareLog, are setters that take no
// payload at all.
constexpr std::array kLengths = {
    LengthRow{Command::WdrSet, kI32, 0},
    LengthRow{Command::MirrorFlipSet, kI32, 0},
    LengthRow{Command::RotationSet, kI32, 0},
    LengthRow{Command::WhiteBalanceSet, 8, 0},
    LengthRow{Command::IsoLimitSet, 8, 0},
    LengthRow{Command::AeLockSet, 1, 0},
    LengthRow{Command::FaceAeSet, kI32, 0},
    LengthRow{Command::PaeEvBiasSet, kI32, 0},
    LengthRow{Command::SaeShutterSet, kI32, 0},
    LengthRow{Command::AaeEvBiasSet, kI32, 0},
    LengthRow{Command::ExposureModeSet, kI32, 0},
    LengthRow{Command::MaeShutterSet, kI32, 0},
    LengthRow{Command::MaeIsoSet, kI32, 0},
    LengthRow{Command::AutoFocusModeSet, kI32, 0},
    LengthRow{Command::FocusPosSet, kI32, 0},
    // The flag widened to four bytes; the oldest protocol takes the byte alone.
    LengthRow{Command::FaceFocusSet, kI32, 1},
    LengthRow{Command::ImageStyleSet, kI32, 0},
    LengthRow{Command::ImageBrightnessSet, kI32, 0},
    LengthRow{Command::ImageContrastSet, kI32, 0},
    LengthRow{Command::ImageHueSet, kI32, 0},
    LengthRow{Command::ImageSaturationSet, kI32, 0},
    LengthRow{Command::ImageSharpSet, kI32, 0},
    LengthRow{Command::AntiFlickSet, kI32, 0},
    LengthRow{Command::ExposureAbsoluteSet, 5, 0},
    LengthRow{Command::MaeApertureSet, kI32, 0},
    LengthRow{Command::AaeApertureSet, kI32, 0},
    LengthRow{Command::SaeEvBiasSet, kI32, 0},
    LengthRow{Command::ZoomWithSpeedAbsoluteSet, 8, 0},
    LengthRow{Command::ZoomWithSpeedRelativeSet, 10, 0},
    LengthRow{Command::ZoomStop, 0, 0},
    LengthRow{Command::RoiTargetSet, 24, 0},
    LengthRow{Command::AudioVolumeSet, 2, 0},
    LengthRow{Command::AudioVqeSet, 1, 0},
    LengthRow{Command::AudioAgcSet, 1, 0},
    LengthRow{Command::AudioNoiseReduceSet, 5, 0},
    LengthRow{Command::AudioAuxInputSet, 1, 0},
    LengthRow{Command::AudioSourceSet, 1, 0},
    LengthRow{Command::AudioSourceMuteSet, 1, 0},
    LengthRow{Command::TakePhotos, 8, 0},
    LengthRow{Command::VideoRecord, 8, 0},
    LengthRow{Command::TimelapseDelaySet, kI32, 0},
    LengthRow{Command::TimelapseCancel, 0, 0},
    LengthRow{Command::PhotoQualitySet, kI32, 0},
    LengthRow{Command::PhotoFormatSet, kI32, 0},
    LengthRow{Command::RecordResolutionSet, kI32, 0},
    LengthRow{Command::RecordSplitSizeSet, kI32, 0},
    LengthRow{Command::MainEncoderFormatSet, kI32, 0},
    LengthRow{Command::MainBitrateLevelSet, kI32, 0},
    LengthRow{Command::KcpPreviewResolutionSet, kI32, 0},
    LengthRow{Command::NdiRtspResolutionSet, kI32, 0},
    LengthRow{Command::NdiRtspBitrateLevelSet, kI32, 0},
    LengthRow{Command::NdiRtspEncoderFormatSet, kI32, 0},
    LengthRow{Command::NdiOrRtspSet, kI32, 0},
    LengthRow{Command::BootNdiSet, kI32, 0},
    LengthRow{Command::HdmiInfoSet, 20, 0},
    LengthRow{Command::WatermarkSet, kI32, 0},
    LengthRow{Command::SdCardFormat, 16, 0},
    // The run status (and, at the same number, the power-control action) as one i32; V2 sends 1 and the
    // status.
    LengthRow{Command::DevRunStatusSet, kI32, 2},
    LengthRow{Command::BootStatusSet, 16, 0},
    LengthRow{Command::UsbModeSet, kI32, 0},
    LengthRow{Command::SystemTimeSet, 12, 0},
    LengthRow{Command::AutoSleepTimeSet, kI32, 0},
    LengthRow{Command::UsbPlugSet, kI32, 0},
    LengthRow{Command::ScheduledSleepSet, 21, 0},
    LengthRow{Command::ScheduledResumeSet, 21, 0},
    LengthRow{Command::PrepareLog, 0, 0},
    LengthRow{Command::WifiModeSet, 1, 0},
    LengthRow{Command::LedBrightnessSet, 1, 0},
    LengthRow{Command::LedEnabledSet, 1, 0},
    LengthRow{Command::PrepareLogArchive, 0, 0},
    // Enable, second flag, purpose.
    LengthRow{Command::FtpService, 3, 0},
    // Source and destination, 64 bytes each, then the pack flag.
    LengthRow{Command::CopyFile, 129, 0},
};

} // namespace

// Linear scan of the table. For example, FaceFocusSet gives 4 when v3 is true and 1 when it is
// false, while a getter such as WdrGet has no row and gives nullopt.
std::optional<size_t> setterPayloadLength(Command command, bool v3) {
    for (const LengthRow& row : kLengths) {
        if (row.command == command) return v3 ? row.v3 : row.v2;
    }
    return std::nullopt;
}

} // namespace camsim
