/*
 * Maps each Command to its wire key (set, id) in the V3 and V2 protocols, to a printable name and
 * to the node that owns it, and maps node kinds to their numbers in each version. kRows holds one
 * Row per command: lookups by command index it by enum value, and lookups by key scan it linearly
 * (commandAt, setIsComplete). kNodes serves wireNode and isCameraNode the same way by scanning. A
 * version without a number is marked kNone, and wireKey turns that into nullopt. The command sets
 * in kRows and the node numbers in kNodes are separate numberings.
 */
#include "sim/wire_commands.h"

#include <array>

namespace camsim {
namespace {

// Marks a number that a protocol version lacks, in Row keys and in NodeRow numbers alike.
constexpr int kNone = -1;

// One command's entry. Every row has a real key in at least one of v3 and v2.
struct Row {
    // Kept in the row so that commandAt can return it after a scan. Lookups by command never read
    // it.
    Command command;
    // Returned by commandName. It is spelled as the enumerator.
    const char* name;
    // Returned by ownerNode, and it does not follow from the set. UpgradeIndication has set 8 but
    // owner Camera, and the gimbal preset and boot-position commands sit in AI set 4 with owner
    // Ai, while GimbalAttitudeGet in set 3 is owned by Gimbal.
    Node owner;
    // The key in V3 frames, or kNoV3 where V3 has no number for the command.
    WireKey v3;
    // Five commands have a V2 key but kNoV3: TargetRelease, TargetSelect, GestureIndividual,
    // ButtonSwitch and YawReverseOld.
    WireKey v2; // set kNone: the V2 protocol has no number for it
};

// V3: identity and device set 8, route set 1, camera set 2, gimbal set 3, AI set 4, system management set 13.
// V2 knows the identity and device ids, the five oldest camera ids (set 1): shell command, factory settings,
// run status and face focus, a few gimbal ids (set 2) and the oldest AI ids (set 3).
constexpr WireKey kNoV2{kNone, kNone};
// This has the same value as kNoV2 and is named apart so that each column shows which version
// lacks the number. wireKey tests only the set, so a set of kNone alone means no number.
constexpr WireKey kNoV3{kNone, kNone};
// Rows must stand in the Command enum's order, because rowOf picks a row by enum value and the
// static_assert below checks only the count. The scans in commandAt and setIsComplete go through
// the rows in this order, so if two rows shared a key in one column, the earlier row would win.
// For example, ShellCommand is {2, 681} in V3 and {1, 461} in V2, TargetRelease exists only in V2
// at {3, 102}, and V3 {4, 238} scans to PositionChanged.
constexpr std::array kRows = {
    Row{Command::DevVersion, "DevVersion", Node::Device, {8, 16}, {8, 16}},
    Row{Command::DevUuid, "DevUuid", Node::Device, {8, 96}, {8, 96}},
    Row{Command::DevInfo, "DevInfo", Node::Device, {8, 101}, {8, 101}},
    Row{Command::DevSerial, "DevSerial", Node::Device, {8, 99}, {8, 99}},
    Row{Command::UgProgramVer, "UgProgramVer", Node::Device, {8, 105}, {8, 105}},
    Row{Command::RouteRegister, "RouteRegister", Node::Route, {1, 32}, kNoV2},
    Row{Command::RouteDisconnect, "RouteDisconnect", Node::Route, {1, 33}, kNoV2},
    Row{Command::RouteKeepAlive, "RouteKeepAlive", Node::Route, {1, 34}, kNoV2},
    Row{Command::RouteHeartbeat, "RouteHeartbeat", Node::Route, {1, 35}, kNoV2},
    Row{Command::RouteConnEvent, "RouteConnEvent", Node::Route, {1, 39}, kNoV2},
    Row{Command::ApStatusNotify, "ApStatusNotify", Node::Camera, {2, 7}, kNoV2},
    Row{Command::NewFile, "NewFile", Node::Camera, {2, 6}, kNoV2},
    Row{Command::LiveStreamReport, "LiveStreamReport", Node::Camera, {2, 80}, kNoV2},
    Row{Command::Status, "Status", Node::Camera, {2, 112}, kNoV2},
    Row{Command::Event, "Event", Node::Camera, {2, 113}, kNoV2},
    Row{Command::Warning, "Warning", Node::Camera, {2, 114}, kNoV2},
    Row{Command::Error, "Error", Node::Camera, {2, 115}, kNoV2},
    Row{Command::EventQuery, "EventQuery", Node::Camera, {2, 116}, kNoV2},
    Row{Command::ImageParamRanges, "ImageParamRanges", Node::Camera, {2, 188}, kNoV2},
    Row{Command::WdrList, "WdrList", Node::Camera, {2, 13}, kNoV2},
    Row{Command::WhiteBalanceList, "WhiteBalanceList", Node::Camera, {2, 131}, kNoV2},
    Row{Command::WdrGet, "WdrGet", Node::Camera, {2, 11}, kNoV2},
    Row{Command::WdrSet, "WdrSet", Node::Camera, {2, 12}, kNoV2},
    Row{Command::MirrorFlipGet, "MirrorFlipGet", Node::Camera, {2, 96}, kNoV2},
    Row{Command::MirrorFlipSet, "MirrorFlipSet", Node::Camera, {2, 97}, kNoV2},
    Row{Command::RotationGet, "RotationGet", Node::Camera, {2, 98}, kNoV2},
    Row{Command::RotationSet, "RotationSet", Node::Camera, {2, 99}, kNoV2},
    Row{Command::WhiteBalanceGet, "WhiteBalanceGet", Node::Camera, {2, 129}, kNoV2},
    Row{Command::WhiteBalanceSet, "WhiteBalanceSet", Node::Camera, {2, 130}, kNoV2},
    Row{Command::IsoLimitGet, "IsoLimitGet", Node::Camera, {2, 133}, kNoV2},
    Row{Command::IsoLimitSet, "IsoLimitSet", Node::Camera, {2, 134}, kNoV2},
    Row{Command::AeLockGet, "AeLockGet", Node::Camera, {2, 135}, kNoV2},
    Row{Command::AeLockSet, "AeLockSet", Node::Camera, {2, 136}, kNoV2},
    Row{Command::FaceAeGet, "FaceAeGet", Node::Camera, {2, 137}, kNoV2},
    Row{Command::FaceAeSet, "FaceAeSet", Node::Camera, {2, 138}, kNoV2},
    Row{Command::PaeEvBiasGet, "PaeEvBiasGet", Node::Camera, {2, 147}, kNoV2},
    Row{Command::PaeEvBiasSet, "PaeEvBiasSet", Node::Camera, {2, 148}, kNoV2},
    Row{Command::SaeShutterGet, "SaeShutterGet", Node::Camera, {2, 151}, kNoV2},
    Row{Command::SaeShutterSet, "SaeShutterSet", Node::Camera, {2, 152}, kNoV2},
    Row{Command::AaeEvBiasGet, "AaeEvBiasGet", Node::Camera, {2, 153}, kNoV2},
    Row{Command::AaeEvBiasSet, "AaeEvBiasSet", Node::Camera, {2, 154}, kNoV2},
    Row{Command::ExposureModeGet, "ExposureModeGet", Node::Camera, {2, 144}, kNoV2},
    Row{Command::ExposureModeSet, "ExposureModeSet", Node::Camera, {2, 145}, kNoV2},
    Row{Command::MaeShutterGet, "MaeShutterGet", Node::Camera, {2, 157}, kNoV2},
    Row{Command::MaeShutterSet, "MaeShutterSet", Node::Camera, {2, 158}, kNoV2},
    Row{Command::MaeIsoGet, "MaeIsoGet", Node::Camera, {2, 161}, kNoV2},
    Row{Command::MaeIsoSet, "MaeIsoSet", Node::Camera, {2, 162}, kNoV2},
    Row{Command::AutoFocusModeGet, "AutoFocusModeGet", Node::Camera, {2, 208}, kNoV2},
    Row{Command::AutoFocusModeSet, "AutoFocusModeSet", Node::Camera, {2, 209}, kNoV2},
    Row{Command::FocusPosGet, "FocusPosGet", Node::Camera, {2, 211}, kNoV2},
    Row{Command::FocusPosSet, "FocusPosSet", Node::Camera, {2, 212}, kNoV2},
    Row{Command::FaceFocusGet, "FaceFocusGet", Node::Camera, {2, 215}, {1, 466}},
    Row{Command::FaceFocusSet, "FaceFocusSet", Node::Camera, {2, 216}, {1, 978}},
    // V3 wire 216 also carries the AFC track mode, wire 643 the power-control action and wire 7 (the
    // access-point notice) the time-lapse delay query: one handler each.
    Row{Command::ImageStyleSet, "ImageStyleSet", Node::Camera, {2, 187}, kNoV2},
    Row{Command::ImageBrightnessSet, "ImageBrightnessSet", Node::Camera, {2, 177}, kNoV2},
    Row{Command::ImageContrastSet, "ImageContrastSet", Node::Camera, {2, 179}, kNoV2},
    Row{Command::ImageHueSet, "ImageHueSet", Node::Camera, {2, 181}, kNoV2},
    Row{Command::ImageSaturationSet, "ImageSaturationSet", Node::Camera, {2, 183}, kNoV2},
    Row{Command::ImageSharpSet, "ImageSharpSet", Node::Camera, {2, 185}, kNoV2},
    Row{Command::AntiFlickSet, "AntiFlickSet", Node::Camera, {2, 164}, kNoV2},
    Row{Command::ExposureAbsoluteSet, "ExposureAbsoluteSet", Node::Camera, {2, 166}, kNoV2},
    Row{Command::ExposureAbsoluteGet, "ExposureAbsoluteGet", Node::Camera, {2, 165}, kNoV2},
    Row{Command::ExposureRangeGet, "ExposureRangeGet", Node::Camera, {2, 167}, kNoV2},
    Row{Command::MaeApertureSet, "MaeApertureSet", Node::Camera, {2, 160}, kNoV2},
    Row{Command::AaeApertureSet, "AaeApertureSet", Node::Camera, {2, 156}, kNoV2},
    Row{Command::SaeEvBiasSet, "SaeEvBiasSet", Node::Camera, {2, 150}, kNoV2},
    Row{Command::ZoomGet, "ZoomGet", Node::Camera, {2, 100}, kNoV2},
    Row{Command::ZoomWithSpeedAbsoluteSet, "ZoomWithSpeedAbsoluteSet", Node::Camera, {2, 101}, kNoV2},
    Row{Command::ZoomWithSpeedRelativeSet, "ZoomWithSpeedRelativeSet", Node::Camera, {2, 102}, kNoV2},
    Row{Command::ZoomStop, "ZoomStop", Node::Camera, {2, 103}, kNoV2},
    Row{Command::RoiTargetSet, "RoiTargetSet", Node::Camera, {2, 104}, kNoV2},
    Row{Command::AudioVolumeGet, "AudioVolumeGet", Node::Camera, {2, 515}, kNoV2},
    Row{Command::AudioVolumeSet, "AudioVolumeSet", Node::Camera, {2, 516}, kNoV2},
    Row{Command::AudioVqeGet, "AudioVqeGet", Node::Camera, {2, 517}, kNoV2},
    Row{Command::AudioVqeSet, "AudioVqeSet", Node::Camera, {2, 518}, kNoV2},
    Row{Command::AudioAgcSet, "AudioAgcSet", Node::Camera, {2, 520}, kNoV2},
    Row{Command::AudioAgcGet, "AudioAgcGet", Node::Camera, {2, 521}, kNoV2},
    Row{Command::AudioNoiseReduceGet, "AudioNoiseReduceGet", Node::Camera, {2, 523}, kNoV2},
    Row{Command::AudioNoiseReduceSet, "AudioNoiseReduceSet", Node::Camera, {2, 524}, kNoV2},
    Row{Command::AudioAuxInputGet, "AudioAuxInputGet", Node::Camera, {2, 544}, kNoV2},
    Row{Command::AudioAuxInputSet, "AudioAuxInputSet", Node::Camera, {2, 545}, kNoV2},
    Row{Command::AudioSourceSet, "AudioSourceSet", Node::Camera, {2, 549}, kNoV2},
    Row{Command::AudioSourceGet, "AudioSourceGet", Node::Camera, {2, 550}, kNoV2},
    Row{Command::AudioSourceMuteGet, "AudioSourceMuteGet", Node::Camera, {2, 551}, kNoV2},
    Row{Command::AudioSourceMuteSet, "AudioSourceMuteSet", Node::Camera, {2, 552}, kNoV2},
    Row{Command::SelectedAudioSourceGet, "SelectedAudioSourceGet", Node::Camera, {2, 553}, kNoV2},
    Row{Command::TakePhotos, "TakePhotos", Node::Camera, {2, 4}, kNoV2},
    Row{Command::VideoRecord, "VideoRecord", Node::Camera, {2, 5}, kNoV2},
    Row{Command::TimelapseDelaySet, "TimelapseDelaySet", Node::Camera, {2, 8}, kNoV2},
    Row{Command::TimelapseCancel, "TimelapseCancel", Node::Camera, {2, 10}, kNoV2},
    Row{Command::PhotoQualitySet, "PhotoQualitySet", Node::Camera, {2, 23}, kNoV2},
    Row{Command::PhotoFormatSet, "PhotoFormatSet", Node::Camera, {2, 25}, kNoV2},
    Row{Command::RecordResolutionSet, "RecordResolutionSet", Node::Camera, {2, 33}, kNoV2},
    Row{Command::RecordSplitSizeGet, "RecordSplitSizeGet", Node::Camera, {2, 40}, kNoV2},
    Row{Command::RecordSplitSizeSet, "RecordSplitSizeSet", Node::Camera, {2, 41}, kNoV2},
    Row{Command::MainEncoderFormatGet, "MainEncoderFormatGet", Node::Camera, {2, 46}, kNoV2},
    Row{Command::MainEncoderFormatSet, "MainEncoderFormatSet", Node::Camera, {2, 47}, kNoV2},
    Row{Command::MainBitrateLevelGet, "MainBitrateLevelGet", Node::Camera, {2, 49}, kNoV2},
    Row{Command::MainBitrateLevelSet, "MainBitrateLevelSet", Node::Camera, {2, 50}, kNoV2},
    Row{Command::ModuleActiveGet, "ModuleActiveGet", Node::Camera, {2, 57}, kNoV2},
    Row{Command::KcpPreviewResolutionSet, "KcpPreviewResolutionSet", Node::Camera, {2, 65}, kNoV2},
    Row{Command::NdiRtspResolutionSet, "NdiRtspResolutionSet", Node::Camera, {2, 68}, kNoV2},
    Row{Command::NdiRtspBitrateLevelGet, "NdiRtspBitrateLevelGet", Node::Camera, {2, 70}, kNoV2},
    Row{Command::NdiRtspBitrateLevelSet, "NdiRtspBitrateLevelSet", Node::Camera, {2, 71}, kNoV2},
    Row{Command::NdiRtspEncoderFormatGet, "NdiRtspEncoderFormatGet", Node::Camera, {2, 73}, kNoV2},
    Row{Command::NdiRtspEncoderFormatSet, "NdiRtspEncoderFormatSet", Node::Camera, {2, 74}, kNoV2},
    Row{Command::NdiOrRtspGet, "NdiOrRtspGet", Node::Camera, {2, 76}, kNoV2},
    Row{Command::NdiOrRtspSet, "NdiOrRtspSet", Node::Camera, {2, 77}, kNoV2},
    Row{Command::BootNdiSet, "BootNdiSet", Node::Camera, {2, 79}, kNoV2},
    Row{Command::HdmiInfoGet, "HdmiInfoGet", Node::Camera, {2, 107}, kNoV2},
    Row{Command::HdmiInfoSet, "HdmiInfoSet", Node::Camera, {2, 108}, kNoV2},
    Row{Command::WatermarkSet, "WatermarkSet", Node::Camera, {2, 110}, kNoV2},
    Row{Command::WatermarkGet, "WatermarkGet", Node::Camera, {2, 111}, kNoV2},
    Row{Command::SdCardFormat, "SdCardFormat", Node::Camera, {2, 401}, kNoV2},
    Row{Command::ShellCommand, "ShellCommand", Node::Camera, {2, 681}, {1, 461}},
    Row{Command::FactorySettings, "FactorySettings", Node::Camera, {2, 672}, {1, 964}},
    Row{Command::DevRunStatusSet, "DevRunStatusSet", Node::Camera, {2, 643}, {1, 962}},
    Row{Command::BootStatusGet, "BootStatusGet", Node::Camera, {2, 14}, kNoV2},
    Row{Command::BootStatusSet, "BootStatusSet", Node::Camera, {2, 15}, kNoV2},
    Row{Command::UsbModeGet, "UsbModeGet", Node::Camera, {2, 385}, kNoV2},
    Row{Command::UsbModeSet, "UsbModeSet", Node::Camera, {2, 386}, kNoV2},
    Row{Command::SystemTimeGet, "SystemTimeGet", Node::Camera, {2, 641}, kNoV2},
    Row{Command::SystemTimeSet, "SystemTimeSet", Node::Camera, {2, 642}, kNoV2},
    Row{Command::AutoSleepTimeGet, "AutoSleepTimeGet", Node::Camera, {2, 646}, kNoV2},
    Row{Command::AutoSleepTimeSet, "AutoSleepTimeSet", Node::Camera, {2, 647}, kNoV2},
    Row{Command::UsbPlugGet, "UsbPlugGet", Node::Camera, {2, 652}, kNoV2},
    Row{Command::UsbPlugSet, "UsbPlugSet", Node::Camera, {2, 653}, kNoV2},
    Row{Command::ScheduledSleepGet, "ScheduledSleepGet", Node::Camera, {2, 654}, kNoV2},
    Row{Command::ScheduledSleepSet, "ScheduledSleepSet", Node::Camera, {2, 655}, kNoV2},
    Row{Command::ScheduledResumeGet, "ScheduledResumeGet", Node::Camera, {2, 656}, kNoV2},
    Row{Command::ScheduledResumeSet, "ScheduledResumeSet", Node::Camera, {2, 657}, kNoV2},
    Row{Command::PrepareLog, "PrepareLog", Node::Camera, {2, 680}, kNoV2},
    Row{Command::AiReport, "AiReport", Node::Ai, {4, 409}, kNoV2},
    Row{Command::AiStatus, "AiStatus", Node::Ai, {4, 5}, kNoV2},
    Row{Command::PositionChanged, "PositionChanged", Node::Ai, {4, 238}, kNoV2},
    Row{Command::PositionChangedAlt, "PositionChangedAlt", Node::Ai, {4, 239}, kNoV2},
    Row{Command::WifiModeSet, "WifiModeSet", Node::SystemManagement, {13, 65}, kNoV2},
    Row{Command::WifiModeGet, "WifiModeGet", Node::SystemManagement, {13, 66}, kNoV2},
    Row{Command::ApStatusGet, "ApStatusGet", Node::SystemManagement, {13, 97}, kNoV2},
    Row{Command::DeviceNameSet, "DeviceNameSet", Node::SystemManagement, {13, 17}, kNoV2},
    Row{Command::DeviceNameGet, "DeviceNameGet", Node::SystemManagement, {13, 18}, kNoV2},
    Row{Command::BuzzerEnable, "BuzzerEnable", Node::SystemManagement, {13, 458}, kNoV2},
    Row{Command::BuzzerDisable, "BuzzerDisable", Node::SystemManagement, {13, 459}, kNoV2},
    Row{Command::BuzzerGet, "BuzzerGet", Node::SystemManagement, {13, 460}, kNoV2},
    Row{Command::LedBrightnessSet, "LedBrightnessSet", Node::SystemManagement, {13, 468}, kNoV2},
    Row{Command::LedBrightnessGet, "LedBrightnessGet", Node::SystemManagement, {13, 469}, kNoV2},
    Row{Command::LedEnabledGet, "LedEnabledGet", Node::SystemManagement, {13, 470}, kNoV2},
    Row{Command::LedEnabledSet, "LedEnabledSet", Node::SystemManagement, {13, 471}, kNoV2},
    Row{Command::AiStatusGet, "AiStatusGet", Node::Ai, {4, 4}, {3, 146}},
    Row{Command::GimbalStateGet, "GimbalStateGet", Node::Ai, {4, 408}, kNoV2},
    Row{Command::GimbalAttitudeGet, "GimbalAttitudeGet", Node::Gimbal, {3, 1}, {2, 1}},
    Row{Command::GimbalBootPosSet, "GimbalBootPosSet", Node::Ai, {4, 225}, {3, 53}},
    Row{Command::GimbalBootPosGet, "GimbalBootPosGet", Node::Ai, {4, 226}, {3, 54}},
    Row{Command::GimbalPresetList, "GimbalPresetList", Node::Ai, {4, 237}, kNoV2},
    Row{Command::GimbalPresetListAlt, "GimbalPresetListAlt", Node::Ai, {4, 244}, kNoV2},
    Row{Command::GimbalPresetAdd, "GimbalPresetAdd", Node::Ai, {4, 229}, kNoV2},
    Row{Command::GimbalPresetDelete, "GimbalPresetDelete", Node::Ai, {4, 230}, kNoV2},
    Row{Command::GimbalPresetRecall, "GimbalPresetRecall", Node::Ai, {4, 231}, kNoV2},
    Row{Command::GimbalPresetUpdate, "GimbalPresetUpdate", Node::Ai, {4, 232}, kNoV2},
    Row{Command::GimbalPresetInfo, "GimbalPresetInfo", Node::Ai, {4, 233}, kNoV2},
    Row{Command::GimbalPresetNameSet, "GimbalPresetNameSet", Node::Ai, {4, 234}, kNoV2},
    Row{Command::GimbalPresetNameGet, "GimbalPresetNameGet", Node::Ai, {4, 236}, kNoV2},
    Row{Command::GimbalPresetNameGetAlt, "GimbalPresetNameGetAlt", Node::Ai, {4, 243}, kNoV2},
    Row{Command::UpgradeIndication, "UpgradeIndication", Node::Camera, {8, 1}, {8, 1}},
    Row{Command::UpgradeRequest, "UpgradeRequest", Node::Device, {8, 97}, {8, 97}},
    Row{Command::ChangeIp, "ChangeIp", Node::Device, {8, 100}, {8, 100}},
    Row{Command::UpgradeMode, "UpgradeMode", Node::Device, {8, 102}, {8, 102}},
    Row{Command::PrepareLogArchive, "PrepareLogArchive", Node::Device, {8, 106}, {8, 106}},
    Row{Command::UpgradeShellText, "UpgradeShellText", Node::Device, {8, 107}, {8, 107}},
    // Maintenance set 9 exists on V3 only.
    Row{Command::FtpService, "FtpService", Node::Camera, {9, 102}, kNoV2},
    Row{Command::CopyFile, "CopyFile", Node::Camera, {9, 103}, kNoV2},
    // AI set 4 (V2: 3) and gimbal set 3 (V2: 2). V2 carries the AI switch (byte 0: 0 tracking, 5 gestures),
    // target selection and single gestures at ids V3 has none for; V3 has no number for the button switch.
    // V3 wire 238 (the yaw direction of product types 0 to 2) is the position notice's number: a host frame
    // there is the yaw setting.
    Row{Command::GimbalSpeedCtrl, "GimbalSpeedCtrl", Node::Ai, {4, 402}, {3, 35}},
    Row{Command::GimbalMotorAngle, "GimbalMotorAngle", Node::Ai, {4, 401}, kNoV2},
    Row{Command::GimbalBootPosReset, "GimbalBootPosReset", Node::Ai, {4, 227}, kNoV2},
    Row{Command::GimbalBootPosTrigger, "GimbalBootPosTrigger", Node::Ai, {4, 228}, {3, 58}},
    Row{Command::GimbalStop, "GimbalStop", Node::Ai, {4, 412}, kNoV2},
    Row{Command::AiEnable, "AiEnable", Node::Ai, {4, 9}, {3, 81}},
    Row{Command::TargetRelease, "TargetRelease", Node::Ai, kNoV3, {3, 102}},
    Row{Command::TargetSelect, "TargetSelect", Node::Ai, kNoV3, {3, 103}},
    Row{Command::GestureIndividual, "GestureIndividual", Node::Ai, kNoV3, {3, 144}},
    Row{Command::TrackingMode, "TrackingMode", Node::Ai, {4, 51}, {3, 145}},
    Row{Command::GestureZoomFactor, "GestureZoomFactor", Node::Ai, {4, 201}, {3, 147}},
    Row{Command::ButtonSwitch, "ButtonSwitch", Node::Ai, kNoV3, {3, 148}},
    Row{Command::ZonePresetList, "ZonePresetList", Node::Ai, {4, 77}, kNoV2},
    Row{Command::ZonePresetAdd, "ZonePresetAdd", Node::Ai, {4, 78}, kNoV2},
    Row{Command::ZonePresetDelete, "ZonePresetDelete", Node::Ai, {4, 79}, kNoV2},
    Row{Command::ZonePresetUpdate, "ZonePresetUpdate", Node::Ai, {4, 80}, kNoV2},
    Row{Command::ZonePresetInfo, "ZonePresetInfo", Node::Ai, {4, 81}, kNoV2},
    Row{Command::ZonePresetNameGet, "ZonePresetNameGet", Node::Ai, {4, 84}, kNoV2},
    Row{Command::ZonePresetNameSet, "ZonePresetNameSet", Node::Ai, {4, 85}, kNoV2},
    Row{Command::ZonePresetTrigger, "ZonePresetTrigger", Node::Ai, {4, 88}, kNoV2},
    Row{Command::ZoneTrackGimbalEnable, "ZoneTrackGimbalEnable", Node::Ai, {4, 33}, kNoV2},
    Row{Command::LimitedYawMinSet, "LimitedYawMinSet", Node::Ai, {4, 304}, kNoV2},
    Row{Command::LimitedYawMinGet, "LimitedYawMinGet", Node::Ai, {4, 305}, kNoV2},
    Row{Command::LimitedYawMaxSet, "LimitedYawMaxSet", Node::Ai, {4, 306}, kNoV2},
    Row{Command::LimitedYawMaxGet, "LimitedYawMaxGet", Node::Ai, {4, 307}, kNoV2},
    Row{Command::LimitedPitchMinSet, "LimitedPitchMinSet", Node::Ai, {4, 308}, kNoV2},
    Row{Command::LimitedPitchMinGet, "LimitedPitchMinGet", Node::Ai, {4, 309}, kNoV2},
    Row{Command::LimitedPitchMaxSet, "LimitedPitchMaxSet", Node::Ai, {4, 310}, kNoV2},
    Row{Command::LimitedPitchMaxGet, "LimitedPitchMaxGet", Node::Ai, {4, 311}, kNoV2},
    Row{Command::LimitedAutoSelectSet, "LimitedAutoSelectSet", Node::Ai, {4, 312}, kNoV2},
    Row{Command::LimitedAutoSelectGet, "LimitedAutoSelectGet", Node::Ai, {4, 313}, kNoV2},
    Row{Command::LimitedInitPosSet, "LimitedInitPosSet", Node::Ai, {4, 314}, kNoV2},
    Row{Command::LimitedInitPosGet, "LimitedInitPosGet", Node::Ai, {4, 315}, kNoV2},
    Row{Command::LimitedInitPosReset, "LimitedInitPosReset", Node::Ai, {4, 316}, kNoV2},
    Row{Command::LimitedInitPosTrigger, "LimitedInitPosTrigger", Node::Ai, {4, 317}, kNoV2},
    Row{Command::LimitedYawMinReset, "LimitedYawMinReset", Node::Ai, {4, 318}, kNoV2},
    Row{Command::LimitedYawMaxReset, "LimitedYawMaxReset", Node::Ai, {4, 319}, kNoV2},
    Row{Command::LimitedPitchMinReset, "LimitedPitchMinReset", Node::Ai, {4, 320}, kNoV2},
    Row{Command::LimitedPitchMaxReset, "LimitedPitchMaxReset", Node::Ai, {4, 321}, kNoV2},
    Row{Command::LimitedEnabledSet, "LimitedEnabledSet", Node::Ai, {4, 322}, kNoV2},
    Row{Command::LimitedEnabledGet, "LimitedEnabledGet", Node::Ai, {4, 323}, kNoV2},
    Row{Command::HandTrackMode, "HandTrackMode", Node::Ai, {4, 137}, kNoV2},
    Row{Command::HandTrackStateGet, "HandTrackStateGet", Node::Ai, {4, 128}, kNoV2},
    Row{Command::HandInitPosSet, "HandInitPosSet", Node::Ai, {4, 147}, kNoV2},
    Row{Command::HandInitPosGet, "HandInitPosGet", Node::Ai, {4, 148}, kNoV2},
    Row{Command::HandInitPosReset, "HandInitPosReset", Node::Ai, {4, 149}, kNoV2},
    Row{Command::HandInitPosTrigger, "HandInitPosTrigger", Node::Ai, {4, 150}, kNoV2},
    Row{Command::HandYawMinSet, "HandYawMinSet", Node::Ai, {4, 129}, kNoV2},
    Row{Command::HandYawMaxSet, "HandYawMaxSet", Node::Ai, {4, 131}, kNoV2},
    Row{Command::HandPitchMinSet, "HandPitchMinSet", Node::Ai, {4, 133}, kNoV2},
    Row{Command::HandPitchMaxSet, "HandPitchMaxSet", Node::Ai, {4, 135}, kNoV2},
    Row{Command::HandYawMaxReset, "HandYawMaxReset", Node::Ai, {4, 151}, kNoV2},
    Row{Command::HandYawMinReset, "HandYawMinReset", Node::Ai, {4, 152}, kNoV2},
    Row{Command::HandPitchMaxReset, "HandPitchMaxReset", Node::Ai, {4, 153}, kNoV2},
    Row{Command::HandPitchMinReset, "HandPitchMinReset", Node::Ai, {4, 154}, kNoV2},
    Row{Command::HandTrackGimbalEnable, "HandTrackGimbalEnable", Node::Ai, {4, 155}, kNoV2},
    Row{Command::GestureTargetSelect, "GestureTargetSelect", Node::Ai, {4, 195}, kNoV2},
    Row{Command::GestureZoom, "GestureZoom", Node::Ai, {4, 197}, kNoV2},
    Row{Command::GestureRecord, "GestureRecord", Node::Ai, {4, 199}, kNoV2},
    Row{Command::GestureDynamicZoom, "GestureDynamicZoom", Node::Ai, {4, 205}, kNoV2},
    Row{Command::DynamicZoomMirror, "DynamicZoomMirror", Node::Ai, {4, 207}, kNoV2},
    Row{Command::ZoneTrackState, "ZoneTrackState", Node::Ai, {4, 35}, kNoV2},
    Row{Command::AutoZoom, "AutoZoom", Node::Ai, {4, 41}, kNoV2},
    Row{Command::YawReverseOld, "YawReverseOld", Node::Ai, kNoV3, {3, 238}},
    Row{Command::YawReverse, "YawReverse", Node::Ai, {4, 240}, kNoV2},
    Row{Command::TrackSpeedType, "TrackSpeedType", Node::Ai, {4, 37}, kNoV2},
    Row{Command::SelectByPos, "SelectByPos", Node::Ai, {4, 16}, kNoV2},
    Row{Command::SelectByBox, "SelectByBox", Node::Ai, {4, 17}, kNoV2},
    Row{Command::SelectBiggest, "SelectBiggest", Node::Ai, {4, 18}, kNoV2},
    Row{Command::SelectCentral, "SelectCentral", Node::Ai, {4, 19}, kNoV2},
    Row{Command::SelectedTargetDelete, "SelectedTargetDelete", Node::Ai, {4, 20}, kNoV2},
    Row{Command::TrackModeEnable, "TrackModeEnable", Node::Ai, {4, 22}, kNoV2},
    Row{Command::AutoGroupMode, "AutoGroupMode", Node::Ai, {4, 24}, kNoV2},
    Row{Command::AutoGroupModeDelete, "AutoGroupModeDelete", Node::Ai, {4, 25}, kNoV2},
    Row{Command::GimbalResetPos, "GimbalResetPos", Node::Gimbal, {3, 3}, {2, 35}},
    Row{Command::GimbalSpeed, "GimbalSpeed", Node::Gimbal, {3, 4}, {2, 4}},
    Row{Command::GimbalSpeedPosition, "GimbalSpeedPosition", Node::Gimbal, {3, 6}, {2, 6}},
    Row{Command::ResetConnection, "ResetConnection", Node::SystemManagement, {13, 6}, kNoV2},
};
// This catches an added or dropped command or row, but not two rows swapped. A swap would make
// rowOf return another command's keys, name and owner, while commandAt, which reads row.command,
// would still answer by key correctly.
static_assert(kRows.size() == static_cast<size_t>(Command::Count), "one row per command");

// No bounds check is made, so callers must pass a value below Command::Count; wireKey, commandName
// and ownerNode test that first.
const Row& rowOf(Command command) {
    // The enum value is the index, so the first enumerator (value 0) must be the command of the
    // first row, DevVersion.
    return kRows[static_cast<size_t>(command)];
}

// A node kind's number in each version.
struct NodeRow {
    Node node;
    // The node number in V3 frames.
    int v3;
    // The node number in V2 frames, or kNone where V2 has none (SystemManagement).
    int v2;
};
// Node numbers differ from the command sets in kRows. Device commands carry set 8 in both
// versions, but wireNode(Node::Device, true) is 13, while false gives 8. SystemManagement commands
// use set 13, but that node is 18 in V3. A number can also mean different nodes across versions: 1
// is Route in V3 but Camera in V2. isCameraNode skips the two Host rows.
constexpr std::array kNodes = {
    NodeRow{Node::Camera, 2, 1},
    NodeRow{Node::Gimbal, 3, 2},
    NodeRow{Node::Ai, 4, 3},
    NodeRow{Node::Device, 13, 8},
    NodeRow{Node::Route, 1, 15},
    NodeRow{Node::SystemManagement, 18, kNone},
    NodeRow{Node::HostUsb, 10, 14},
    // The host accepts network answers only at 12, whatever the frame version.
    NodeRow{Node::HostNetwork, 12, 12},
};

} // namespace

// The version picks the column, and an out-of-range command or a kNone column gives nullopt. For
// example, wireKey(TargetRelease, true) is nullopt, wireKey(TargetRelease, false) is {3, 102}, and
// wireKey(FaceFocusSet, false) is {1, 978}.
std::optional<WireKey> wireKey(Command command, bool v3) {
    if (command >= Command::Count) return std::nullopt;
    const WireKey key = v3 ? rowOf(command).v3 : rowOf(command).v2;
    // Only the set is tested, because both parts of kNoV2 and kNoV3 are kNone.
    if (key.set == kNone) return std::nullopt;
    return key;
}

// The reverse of wireKey, found by a linear scan over every row in table order. The version
// matters: {1, 461} gives ShellCommand for V2 but nothing for V3, whose set 1 holds only route ids
// between 32 and 39.
std::optional<Command> commandAt(WireKey key, bool v3) {
    for (const Row& row : kRows) {
        // Set and id must both match. V3 {4, 4} finds AiStatusGet, not AiStatus at {4, 5}.
        if ((v3 ? row.v3 : row.v2) == key) return row.command;
    }
    // An unknown key gives nullopt. A V3 key that carries several meanings still maps to its one
    // row here, so {2, 216} gives FaceFocusSet.
    return std::nullopt;
}

// Gives "?" for an out-of-range value instead of indexing past kRows.
const char* commandName(Command command) {
    return command < Command::Count ? rowOf(command).name : "?";
}

// The sets holding AiStatusGet, GimbalSpeed and DeviceNameGet count as complete outright: V3 sets
// 4, 3 and 13, and V2 sets 3 and 2. DeviceNameGet has no V2 key, so it adds nothing in V2. Any
// other set used by at least one row in the version's column is incomplete, and a set that no row
// uses is complete.
bool setIsComplete(int wireSet, bool v3) {
    for (Command command : {Command::AiStatusGet, Command::GimbalSpeed, Command::DeviceNameGet}) {
        // For example, setIsComplete(4, true) returns true here at once, because AiStatusGet's V3
        // key is {4, 4}.
        if (const auto key = wireKey(command, v3); key && key->set == wireSet) return true;
    }
    for (const Row& row : kRows) {
        // For example, setIsComplete(2, true) finds the camera rows of set 2 and returns false,
        // and setIsComplete(8, false) finds the device rows of V2 set 8.
        if ((v3 ? row.v3 : row.v2).set == wireSet) return false;
    }
    // Reached only when no row uses the set, such as set 7 in V3.
    return true;
}

// A linear lookup in kNodes. SystemManagement gives kNone in V2 through its own row.
int wireNode(Node node, bool v3) {
    for (const NodeRow& row : kNodes) {
        if (row.node == node) return v3 ? row.v3 : row.v2;
    }
    // Reached only for a node kind that has no row in kNodes.
    return kNone;
}

Node ownerNode(Command command) {
    // Falls back to Node::Camera for an out-of-range command instead of indexing past kRows.
    return command < Command::Count ? rowOf(command).owner : Node::Camera;
}

// True when node is the number of any non-host node kind in that version. isCameraNode(1, true) is
// true through Route, and isCameraNode(1, false) is true through Camera. The host numbers 10 in
// V3, 14 in V2 and 12 in both give false.
bool isCameraNode(int node, bool v3) {
    for (const NodeRow& row : kNodes) {
        if (row.node != Node::HostUsb && row.node != Node::HostNetwork && (v3 ? row.v3 : row.v2) == node)
            return true;
    }
    // Reached by host numbers and by numbers no row holds.
    return false;
}

} // namespace camsim
