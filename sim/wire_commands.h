#pragma once
// The commands this camera understands, by the wire numbers it sees on each protocol version. The camera
// never thinks in the host's logical numbers: these rows are the camera's own view, so a host that translates
// a logical command wrongly reaches no handler here.
#include <compare>
#include <optional>

namespace camsim {

// A wire command set and id as carried in a frame.
struct WireKey {
    int set = 0;
    int id = 0;
    auto operator<=>(const WireKey&) const = default;
};

enum class Command {
    // device identity and upgrade helpers
    DevVersion,
    DevUuid,
    DevInfo,
    DevSerial,
    UgProgramVer,
    // link management on the network
    RouteRegister,
    RouteDisconnect,
    RouteKeepAlive,
    RouteHeartbeat,
    RouteConnEvent,
    // camera functions
    ApStatusNotify,
    NewFile,
    LiveStreamReport,
    Status,
    Event,
    Warning,
    Error,
    EventQuery,
    ImageParamRanges,
    WdrList,
    WhiteBalanceList,
    WdrGet,
    WdrSet,
    MirrorFlipGet,
    MirrorFlipSet,
    RotationGet,
    RotationSet,
    WhiteBalanceGet,
    WhiteBalanceSet,
    IsoLimitGet,
    IsoLimitSet,
    AeLockGet,
    AeLockSet,
    FaceAeGet,
    FaceAeSet,
    PaeEvBiasGet,
    PaeEvBiasSet,
    SaeShutterGet,
    SaeShutterSet,
    AaeEvBiasGet,
    AaeEvBiasSet,
    ExposureModeGet,
    ExposureModeSet,
    MaeShutterGet,
    MaeShutterSet,
    MaeIsoGet,
    MaeIsoSet,
    AutoFocusModeGet,
    AutoFocusModeSet,
    FocusPosGet,
    FocusPosSet,
    FaceFocusGet,
    FaceFocusSet,
    // camera settings, actions and clocks added with the device's camera operations
    ImageStyleSet,
    ImageBrightnessSet,
    ImageContrastSet,
    ImageHueSet,
    ImageSaturationSet,
    ImageSharpSet,
    AntiFlickSet,
    ExposureAbsoluteSet,
    ExposureAbsoluteGet,
    ExposureRangeGet,
    MaeApertureSet,
    AaeApertureSet,
    SaeEvBiasSet,
    ZoomGet,
    ZoomWithSpeedAbsoluteSet,
    ZoomWithSpeedRelativeSet,
    ZoomStop,
    RoiTargetSet,
    AudioVolumeGet,
    AudioVolumeSet,
    AudioVqeGet,
    AudioVqeSet,
    AudioAgcSet,
    AudioAgcGet,
    AudioNoiseReduceGet,
    AudioNoiseReduceSet,
    AudioAuxInputGet,
    AudioAuxInputSet,
    AudioSourceSet,
    AudioSourceGet,
    AudioSourceMuteGet,
    AudioSourceMuteSet,
    SelectedAudioSourceGet,
    TakePhotos,
    VideoRecord,
    TimelapseDelaySet,
    TimelapseCancel,
    PhotoQualitySet,
    PhotoFormatSet,
    RecordResolutionSet,
    RecordSplitSizeGet,
    RecordSplitSizeSet,
    MainEncoderFormatGet,
    MainEncoderFormatSet,
    MainBitrateLevelGet,
    MainBitrateLevelSet,
    ModuleActiveGet,
    KcpPreviewResolutionSet,
    NdiRtspResolutionSet,
    NdiRtspBitrateLevelGet,
    NdiRtspBitrateLevelSet,
    NdiRtspEncoderFormatGet,
    NdiRtspEncoderFormatSet,
    NdiOrRtspGet,
    NdiOrRtspSet,
    BootNdiSet,
    HdmiInfoGet,
    HdmiInfoSet,
    WatermarkSet,
    WatermarkGet,
    SdCardFormat,
    ShellCommand,
    FactorySettings,
    DevRunStatusSet,
    BootStatusGet,
    BootStatusSet,
    UsbModeGet,
    UsbModeSet,
    SystemTimeGet,
    SystemTimeSet,
    AutoSleepTimeGet,
    AutoSleepTimeSet,
    UsbPlugGet,
    UsbPlugSet,
    ScheduledSleepGet,
    ScheduledSleepSet,
    ScheduledResumeGet,
    ScheduledResumeSet,
    PrepareLog,
    // AI reports
    AiReport,
    AiStatus,
    PositionChanged,
    PositionChangedAlt,
    // system management
    WifiModeSet,
    WifiModeGet,
    ApStatusGet,
    DeviceNameSet,
    DeviceNameGet,
    BuzzerEnable,
    BuzzerDisable,
    BuzzerGet,
    LedBrightnessSet,
    LedBrightnessGet,
    LedEnabledGet,
    LedEnabledSet,
    // AI and gimbal: state, boot position and gimbal presets
    AiStatusGet,
    GimbalStateGet,
    GimbalAttitudeGet,
    GimbalBootPosSet,
    GimbalBootPosGet,
    GimbalPresetList,
    GimbalPresetListAlt,
    GimbalPresetAdd,
    GimbalPresetDelete,
    GimbalPresetRecall,
    GimbalPresetUpdate,
    GimbalPresetInfo,
    GimbalPresetNameSet,
    GimbalPresetNameGet,
    GimbalPresetNameGetAlt,
    // device requests around an upgrade
    UpgradeIndication,
    UpgradeRequest,
    ChangeIp,
    UpgradeMode,
    // the camera's log archive and its file services
    PrepareLogArchive,
    UpgradeShellText,
    FtpService,
    CopyFile,
    Count
};

// Where a command sits on the wire of this protocol version; empty when the version has no number for it.
std::optional<WireKey> wireKey(Command command, bool v3);
// The command at a wire key; empty for keys this camera does not know.
std::optional<Command> commandAt(WireKey key, bool v3);
const char* commandName(Command command);

// The camera's nodes and the host's, by role.
enum class Node { Camera, Gimbal, Ai, Device, Route, SystemManagement, HostUsb, HostNetwork };
// The node's wire id on this protocol version, or -1 when the version has none.
int wireNode(Node node, bool v3);
// The node that sends a command's unsolicited messages.
Node ownerNode(Command command);
// True when a host frame may be addressed to this wire node.
bool isCameraNode(int wireNode, bool v3);

} // namespace camsim
