#pragma once
// One camera reached over one link: its identity, its state and (in later headers' sections) its operations.
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "korvel/CommandTypes.h"
#include "korvel/DeviceRecords.h"
#include "korvel/Export.h"

namespace korvel {
class DevicePrivate;
struct DeviceInternals;
} // namespace korvel

// Product types; 2, 3 and 7 speak the V3 frame, the others the V2 frame.
enum ZelvixProductType : int {
    ZelvixWren2P = 0,
    ZelvixWren2P4K = 1,
    ZelvixWren2 = 2,
    ZelvixKiteAir = 3,
    ZelvixLark = 4,
    ZelvixLark4K = 5,
    ZelvixOx1P = 6,
    ZelvixLinkbox = 7,
    ZelvixUnknown = 8,
};

// What a finder knows of a camera before it is opened; copied whole into the device.
struct DeviceId {
    std::wstring videoFriendlyName;
    std::wstring videoDevPath; // empty for network cameras
    std::string narrowDevPath; // the device path as 8-bit text, filled on first use
    std::wstring audioFriendlyName;
    std::wstring audioDevPath;
    std::string wiredIp;
    std::string wirelessIp;
    std::string sourceIp; // where the announcement came from
    std::string devName;
    std::string wifiMode;
    std::string wifiMac;
    std::string wifiSsid;
    std::string bleMac;
    int productCode = ZelvixUnknown; // product type of cameras without a device path
    int mode = 0;                    // Device::DevMode of the link
};

// ======== MTP file access ========
// One directory entry of an MTP camera. fileType: 0 folder, 1 video, 2 audio, 3 image, 4 document, 5 generic
// file, 6 functional object, 8 anything else. Dates are in the local time zone, written the user's way.
struct MtpFileInfo {
    std::wstring objId;
    std::string fileName; // UTF-8
    int fileType = 8;
    int64_t fileSize = 0;
    std::string createDate;
    std::string modifyDate;
};
// ======== end of MTP file access records ========

// The camera's 61-byte status block. On the USB link the first 60 bytes are the camera's own block; on the
// network and MTP links the library fills it from status messages.
union CameraStatus {
    unsigned char data[61];
};
static_assert(sizeof(CameraStatus) == 61, "the status block is 61 bytes");

class KORVEL_EXPORT Device {
public:
    enum DevMode : int { DevModeUvc = 0, DevModeNet = 1, DevModeMtp = 2 };
    // Which system the camera runs: 1 its main system, 2 its upgrade system, 0 not known.
    enum DevSysType : int { DevSysTypeUnknown = 0, DevSysTypeMain = 1, DevSysTypeUpgrade = 2 };
    // Resource transfers, one bit each; slot k of a group is the group's lowest bit shifted by k.
    enum FileType : unsigned {
        FileDownloadThumb0 = 0x1,
        FileDownloadThumb1 = 0x2,
        FileDownloadThumb2 = 0x4,
        FileDownloadThumb3 = 0x8,
        FileDownloadImage0 = 0x10,
        FileDownloadImage1 = 0x20,
        FileDownloadImage2 = 0x40,
        FileDownloadImage3 = 0x80,
        FileUploadImage0 = 0x100,
        FileUploadImage1 = 0x200,
        FileUploadImage2 = 0x400,
        FileUploadImage3 = 0x800,
        FileDownloadVideo0 = 0x1000,
        FileDownloadVideo1 = 0x2000,
        FileDownloadVideo2 = 0x4000,
        FileDownloadVideo3 = 0x8000,
        FileUploadVideo0 = 0x10000,
        FileUploadVideo1 = 0x20000,
        FileUploadVideo2 = 0x40000,
        FileUploadVideo3 = 0x80000,
    };
    static constexpr unsigned kResMaxNum = 4;

    struct DevInfo {
        std::string productName;
        std::string firmwareType;
        std::string platform;
        std::string buildType;
        std::string infoVersion;
        std::string infoText;
        int sysTypeByte = 0;
        int socVersion = INT_MAX; // INT_MAX: not reported
        std::string serialNumber;
    };

    struct VideoFormatInfo {
        int width = 0;
        int height = 0;
        int maxFrameRate = 0;    // 10000000 / the format's shortest frame interval (100 ns units)
        int minFrameRate = 0;    // 10000000 / the format's longest frame interval
        unsigned formatCode = 0; // four-character code
    };

    using StatusCallback = std::function<void(void* user, const void* cameraStatus)>;
    using EventNotifyCallback = std::function<void(void* user, int code, const void* data)>;

    // Copies the finder's record and fixes product type and protocol version; opens nothing.
    explicit Device(DeviceId* id);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // ---- identity and state ----
    bool isInited() const;
    DevMode devMode() const;
    void setDevMode(DevMode mode);
    DevSysType devSysType() const;
    void setDevSysType(DevSysType type);
    // The stored type; when it is unknown, derived (and stored) from the device information.
    ZelvixProductType productType() const;
    std::array<unsigned char, 24> uuid() const;
    std::string devSn() const;
    std::string devName() const;
    std::string devVersion() const;
    std::string devModelCode() const;
    DevInfo devInfo() const;
    unsigned char socVer() const;
    std::string devIp() const;
    std::string devWiredIp() const;
    std::string devWirelessIp() const;
    std::string devWifiMode() const;
    std::string devWifiMac() const;
    std::string devWifiSsid() const;
    std::string devBleMac() const;
    int devRecordStatus() const;
    unsigned devRecordDuration() const;
    int devLiveStreamStatus() const;
    int devKcpConnectedCount() const;
    // Monotonic time (ns) at which the last status message was decoded.
    int64_t devCameraUpdateTime() const;
    // The cached status block (sends nothing).
    CameraStatus cameraStatus() const;
    // Reads the camera's status: the extension unit's block on the USB link, one message of the MTP channel,
    // the cache on the network link. 0, or -1 when the USB read failed.
    int cameraGetCameraStatusU(CameraStatus& status);
    bool getDevPosChangedFlag() const;
    void setDevPosChangedFlag(bool changed);
    std::wstring videoDevPath() const;
    std::wstring videoFriendlyName() const;
    std::wstring audioDevPath() const;
    std::wstring audioFriendlyName() const;
    // The capture formats of the USB camera, read on the first call; empty (logged) without an open camera.
    std::vector<VideoFormatInfo> videoFormatInfo();

    // ---- firmware version checks ----
    void setNewFwVer(std::string version);
    // 2 no new version set; 1 the camera's version is older than the new one; 0 otherwise.
    int isUpgradeNeeded();
    static bool isValidDevInfo(const std::string& name, const std::string& firmwareType,
                               const std::string& platform);
    bool is4K() const;

    // ---- loop counters ----
    int stateCnt() const;
    void nextRefreshDevStatus(int count);

    // ======== resource file transfer ========
    // The camera's four resource slots, each holding a mask image or a loop video, fetched to and sent from
    // local files over the USB link's extension unit. The device's loop thread serves one request per round
    // while the camera runs its main system and reports through the callbacks below.
    // The thumbnail path and the full-size path of a slot below kResMaxNum; other slots are ignored and read
    // back empty.
    void setLocalResourcePath(std::string thumbnailPath, std::string resourcePath, unsigned slot);
    std::string localFileMiniPath(int slot) const;
    std::string localFilePath(int slot) const;
    // Adds a download request (thumbnail 0x1-0x8, mask image 0x10-0x80, loop video 0x1000-0x8000) or an
    // upload request (mask image 0x100-0x800, loop video 0x10000-0x80000); false for any other value.
    bool startFileDownloadAsync(FileType type);
    bool startFileUploadAsync(FileType type);
    // Called on the loop thread with (user, file type, result) when a download request ends: 0 fetched, 1 the
    // local file already equals the camera's, -1 nothing to fetch, -2 failed, -3 the slot holds the other
    // kind, -4 the camera reported an unusable name. A failed download leaves the local file as it was. A
    // thumbnail is tried up to three times and reported after each attempt.
    void setFileDownloadCallback(std::function<void(void*, unsigned, int)> fn, void* user);
    // Called on the loop thread with (user, value): progress 10, 20, ..., 90 while sending, then 100 on
    // success or -3 on failure.
    void setFileUploadCallback(std::function<void(void*, int)> fn, void* user);
    // ======== end of resource file transfer ========

    // ---- notifications ----
    // An empty function clears the callback. Set them before the device is in use.
    void setDevStatusCallbackFunc(StatusCallback fn, void* user);
    void setDevEventNotifyCallbackFunc(EventNotifyCallback fn, void* user);
    // Opens or closes the gate of the status callback and of most event notifications.
    void enableDevStatusCallback(bool enable);

    // ======== camera operations ========
    // Image, exposure, focus and zoom, audio, recording and streaming, power and system, the extension-unit
    // switches of the USB link ("U"), ranges and standard-control moves. Each returns 0, or -1 with a log
    // line naming the operation; normalizedZoom returns the position as a percentage of the zoom range.
    // -- Image --
    int cameraSetImageBrightnessR(int value);
    int cameraSetImageContrastR(int value);
    int cameraSetImageHueR(int value);
    int cameraSetImageSaturationR(int value);
    int cameraSetImageSharpR(int value);
    int cameraGetImageBrightnessR(int& value);
    int cameraGetImageContrastR(int& value);
    int cameraGetImageHueR(int& value);
    int cameraGetImageSaturationR(int& value);
    int cameraGetImageSharpR(int& value);
    int cameraSetImageStyleR(DevImageStyle style);
    int cameraSetMirrorFlipR(int value);
    int cameraGetMirrorFlipR(int& value);
    int cameraSetRotationDegree(int rotation);
    int cameraGetRotationDegree(int& rotation);
    int cameraSetWdrR(int value);
    int cameraGetWdrR(int& value);
    int cameraGetWdrListR(std::vector<int>& values);
    int cameraSetWhiteBalanceR(DevWhiteBalanceType type, int value);
    int cameraGetWhiteBalanceR(DevWhiteBalanceType& type, int& value);
    int cameraGetWhiteBalanceListR(std::vector<int>& values, int& value2, int& value3);
    int cameraSetAntiFlickR(int value);
    int cameraGetAntiFlickR(int& value);
    // -- Exposure --
    int cameraSetExposureModeR(int mode);
    int cameraGetExposureModeR(int& mode);
    int cameraSetExposureAbsolute(int shutterCode, bool autoExposure);
    int cameraGetExposureAbsolute(int& shutterCode, bool& autoExposure);
    int cameraGetRangeExposureAbsolute(UvcParamRange& range);
    int cameraSetMAEShutterR(int code);
    int cameraGetMAEShutterR(int& code);
    int cameraSetSAEShutterR(int code);
    int cameraGetSAEShutterR(int& code);
    int cameraSetMAEIsoR(int value);
    int cameraGetMAEIsoR(int& value);
    int cameraSetISOLimitR(unsigned int first, unsigned int second);
    int cameraGetISOLimitR(unsigned int& first, unsigned int& second);
    int cameraSetMAEApertureR(DevAEApertureType value);
    int cameraSetAAEApertureR(DevAEApertureType value);
    int cameraSetAAEEvBiasR(DevAEEvBiasType value);
    int cameraGetAAEEvBiasR(DevAEEvBiasType& value);
    int cameraSetSAEEvBiasR(DevAEEvBiasType value);
    int cameraSetPAEEvBiasR(int value);
    int cameraGetPAEEvBiasR(int& value);
    int cameraSetAELockR(bool locked);
    int cameraGetAELockR(bool& locked);
    int cameraSetFaceAER(int value);
    int cameraGetFaceAER(bool& on);
    // -- Focus and zoom --
    int cameraSetAutoFocusModeR(DevAutoFocusType mode);
    int cameraGetAutoFocusModeR(DevAutoFocusType& mode);
    int cameraSetFocusPosR(int position);
    int cameraGetFocusPosR(int& position);
    int cameraSetFocusAbsolute(int position, bool autoFocus);
    int cameraGetFocusAbsolute(int& position, bool& autoFocus);
    int cameraSetAFCTrackModeR(DevAFCType mode);
    int cameraGetAFCTrackModeR(DevAFCType& mode);
    int cameraSetFaceFocusR(bool on);
    int cameraGetFaceFocusR(int* state, std::function<void(void*, const void*)> callback, void* context,
                            GetMethod method);
    int cameraSetZoomWithSpeedAbsoluteR(unsigned int zoom, unsigned int speed);
    int cameraSetZoomWithSpeedRelativeR(unsigned int first, unsigned int second, bool third, bool fourth);
    int cameraSetZoomStopR();
    int cameraSetZoomAbsoluteR(float ratio);
    int cameraGetZoomAbsoluteR(float& ratio);
    int cameraSetRoiTarget(int first, int second, float x, float y, float width, float height);
    // -- Audio --
    int cameraSetAudioVolumeR(short volume);
    int cameraGetAudioVolumeR(short& volume);
    int cameraSetAudioVQETypeR(DevAudioVQEType type);
    int cameraGetAudioVQETypeR(DevAudioVQEType& type);
    int cameraSetAudioAGCR(bool on);
    int cameraGetAudioAGCR(bool& on);
    int cameraSetAudioNoiseReduceR(bool on, int level);
    int cameraGetAudioNoiseReduceR(bool& on, int& level);
    int cameraSetAudioAuxInputTypeR(DevAudioAuxInputType type);
    int cameraGetAudioAuxInputTypeR(DevAudioAuxInputType& type);
    int cameraSetAudioSourceR(int source);
    int cameraGetAudioSourceR(DevAudioInputSource& source);
    int cameraSetAudioSourceMuteR(bool muted);
    int cameraGetAudioSourceMuteR(bool& muted);
    int cameraGetSelectedAudioSourceR(unsigned char& source);
    // -- Recording, photos, streaming --
    int cameraSetTakePhotosR(unsigned int first, unsigned int second);
    int cameraSetVideoRecordR(unsigned int first, unsigned int second);
    int cameraSetDelayTimeInTimelapse(unsigned int delay);
    int cameraGetDelayTimeInTimelapse(unsigned int& delay);
    int cameraSetCancelDelayActionInTimelapse();
    int cameraSetPhotoQualityR(int quality);
    int cameraSetPhotoFormatR(int format);
    int cameraSetRecordResolutionR(DevVideoResType resolution);
    int cameraGetRecordSplitSizeR(DevVideoSplitSizeType& size);
    int cameraSetRecordSplitSizeR(DevVideoSplitSizeType size);
    int cameraGetMainVideoEncoderFormatR(DevVideoEncoderFormat& format);
    int cameraSetMainVideoEncoderFormatR(DevVideoEncoderFormat format);
    int cameraGetMainVideoBitrateLevelR(DevVideoBitLevelType& level);
    int cameraSetMainVideoBitrateLevelR(DevVideoBitLevelType level);
    int cameraGetModuleActiveR(DevActivateModuleType module, bool& active);
    int cameraSetKcpPreviewResolutionR(DevVideoResType resolution);
    int cameraSetNdiRtspResolutionR(DevVideoResType resolution);
    int cameraGetNdiRtspBitrateLevelR(DevVideoBitLevelType& level);
    int cameraSetNdiRtspBitrateLevelR(DevVideoBitLevelType level);
    int cameraGetNdiRtspEncoderFormatR(DevVideoEncoderFormat& format);
    int cameraSetNdiRtspEncoderFormatR(DevVideoEncoderFormat format);
    int cameraGetSelectNdiOrRtspR(RtspOrNdiEnabled& selection);
    int cameraSetSelectNdiOrRtspR(RtspOrNdiEnabled selection);
    int cameraSetBootNdiEnabledR(bool on);
    int cameraSetHdmiInfoR(const HdmiInfo& info);
    int cameraGetHdmiInfoR(HdmiInfo& info);
    int cameraSetWatermarkAttributeR(bool on);
    int cameraGetWatermarkAttributeR(bool& on);
    int cameraSetSDCardFormatR(DevSDCardFilesystemType type, unsigned long long value);
    // -- Power, time, system --
    int cameraSetFactorySettingsR();
    int cameraSetRestoreFactorySettingsR();
    int cameraSetDevRunStatusR(DevStatus status);
    int cameraSetBootStatus(bool flag, unsigned int first, unsigned int second, unsigned int third);
    int cameraGetBootStatus(bool& flag, unsigned int& first, unsigned int& second, unsigned int& third);
    int cameraSetUSBModeR(DevUSBModeType mode);
    int cameraGetUSBModeR(DevUSBModeType& mode);
    int cameraSetSystemTimeR(unsigned int seconds, unsigned int microseconds, int zone);
    int cameraGetSystemTimeR(unsigned int& seconds, unsigned int& microseconds, int& zone);
    int cameraSetPowerCtrlActionR(DevPowerCtrlActionType action);
    int cameraGetAutoSleepTimeR(unsigned int& time);
    int cameraSetAutoSleepTimeR(unsigned int time);
    int cameraGetUsbPlugEnabledR(DevUsbPlugStatus& status);
    int cameraSetUsbPlugEnabledR(DevUsbPlugStatus status);
    int cameraGetScheduledSleepR(DevScheduledInfo& info);
    int cameraSetScheduledSleepR(const DevScheduledInfo& info);
    int cameraGetScheduledResumeR(DevScheduledInfo& info);
    int cameraSetScheduledResumeR(const DevScheduledInfo& info);
    int cameraSetPrepareLogR();
    // -- Extension-unit switches (USB link only) --
    int cameraSetMediaModeU(MediaMode mode);
    int cameraSetFovU(FovType fov);
    int cameraSetBgModeU(MediaBgMode mode);
    int cameraSetMaskLevelU(int level);
    int cameraSetButtonModeU(int mode);
    int cameraSetCustomizeButtonActionU(ButtonAction action);
    int cameraSetSuspendTimeU(int time);
    int cameraSetVerticalModeU(int mode);
    int cameraSetAutoFramingModeU(AutoFramingType first, AutoFramingType second);
    int cameraSetResourceActionU(int first, int second);
    int cameraSetBgColorU(MediaBgModeColorType color);
    int cameraSetBgEnableU(bool enable);
    int cameraSetDisableSleepWithoutStreamU(bool disable);
    int cameraSetMicrophoneDuringSleepU(int value);
    int cameraSetImageFlipHorizonU(int value);
    int cameraSetAudioCtrlStateU(AudioCtrlCmdType command, int value);
    int cameraSetAiModeU(AiWorkModeType mode, int second);
    int cameraSetAudioAutoGainU(int value);
    int cameraSetLedCtrlU(int value);
    int cameraSetBootModeU(AiWorkModeType mode, AiSubModeType subMode);
    int cameraSetAudioDistanceU(unsigned char distance);
    int cameraSetAudioMicDisabledU(bool disabled);
    int cameraDevRenameU(const std::string& name);
    // -- Ranges and standard-control moves --
    int cameraGetImageParamRange();
    int cameraGetRangeAntiFlickR(UvcParamRange& range);
    int cameraGetRangeFocusAbsolute(UvcParamRange& range);
    int cameraGetRangeImageBrightnessR(UvcParamRange& range);
    int cameraGetRangeImageContrastR(UvcParamRange& range);
    int cameraGetRangeImageHueR(UvcParamRange& range);
    int cameraGetRangeImageSaturationR(UvcParamRange& range);
    int cameraGetRangeImageSharpR(UvcParamRange& range);
    int cameraGetRangeMAEIsoR(UvcParamRange& range);
    int cameraGetRangePAEEvBiasR(UvcParamRange& range);
    int cameraGetRangeWhiteBalanceR(UvcParamRange& range);
    int cameraGetRangeZoomAbsoluteR(UvcParamRange& range);
    int cameraSetPanTiltAbsolute(double pan, double tilt);
    int cameraSetPanTiltRelative(double pan, double tilt);
    int normalizedZoom(int position);
    // ======== end of camera operations ========

    // ======== AI, gimbal and system operations ========
    // AI tracking, gestures, zones and hand tracking, gimbal presets and the boot position (ai...), gimbal
    // motion and attitude (gimbal...), system management (sysMg...), the device-level requests around an
    // upgrade and the hand-over of a file for the network upload. Each returns 0, or -1 with a log line
    // naming the operation; cameraSetIndicationForUpgradeR and upgradeSetUgModeR return the camera's first
    // answer byte. Callback getters deliver through the callback with GetMethodAsync, otherwise fill the
    // record.
    // -- Gimbal motion and state --
    int aiSetGimbalSpeedCtrlR(double first, double second, double third);
    int aiSetGimbalMotorAngleR(float first, float second, float third);
    int aiGetGimbalStateR(AiGimbalStateInfo* info, std::function<void(void*, const void*)> callback,
                          void* context, GetMethod method);
    int aiSetGimbalStop();
    int aiSetGimbalYawDirReverseR(int reverse);
    // -- Boot position --
    int aiSetGimbalBootPosR(const PresetPosInfo& info);
    int aiGetGimbalBootPosR(PresetPosInfo* info, std::function<void(void*, const void*)> callback,
                            void* context, GetMethod method);
    int aiRstGimbalBootPosR();
    int aiTrgGimbalBootPosR(bool trigger);
    // -- Tracking, target selection and gestures --
    int aiSetEnabledR(bool enabled);
    int aiGetAiStatusR(AiStatus* status, std::function<void(void*, const void*)> callback, void* context,
                       GetMethod method);
    int aiSetGestureCtrlR(bool enabled);
    int aiSetTargetSelectR(bool select);
    int aiSetTrackingModeR(AiVerticalTrackType mode);
    int aiSetGestureZoomFactorR(float factor);
    int aiSetButtonSwitchR(bool on);
    int aiSetGestureTargetSelectR(bool on);
    int aiSetGestureZoomR(bool on);
    int aiSetGestureRecord(bool on);
    int aiSetGestureCtrlIndividualR(int gesture, bool enabled);
    int aiSetGestureDynamicZoomR(bool on);
    int aiSetDynamicZoomMirrorR(bool on);
    int aiSetZoneTrackStateR(int state);
    int aiSetAiAutoZoomR(int on);
    int aiSetTrackSpeedTypeR(AiTrackSpeedType type);
    int aiSetSelectTargetByPos(float x, float y, int third);
    int aiSetSelectTargetByBox(float first, float second, float third, float fourth);
    int aiSetSelectBiggestTarget(int value);
    int aiSetSelectCentralTarget(int value);
    int aiDelSelectedTargetR();
    int aiSetAiTrackModeEnabledR(AiTrackModeType type, bool enable);
    int aiDelAutoGroupModeR();
    // -- Zone presets --
    int aiGetZonePresetListR(DevDataArray* list, std::function<void(void*, const void*)> callback,
                             void* context, GetMethod method);
    int aiAddZonePresetR(PresetPosInfo* info);
    int aiDelZonePresetR(int id);
    int aiUpdZonePresetUpdateR(PresetPosInfo* info);
    int aiGetZonePresetInfoWithIdR(PresetPosInfo* info, int id,
                                   std::function<void(void*, const void*)> callback, void* context,
                                   GetMethod method);
    int aiGetZonePresetNameWithIdR(DevDataArray* name, int id,
                                   std::function<void(void*, const void*)> callback, void* context,
                                   GetMethod method);
    int aiSetZonePresetNameWithIdR(const std::string& name, int id);
    int aiTrgZonePresetR(int id);
    int aiSetZoneTrackGimbalEnabledR(int value);
    // -- Limited-zone tracking --
    int aiSetLimitedZoneTrackYawMinR(float value);
    int aiGetLimitedZoneTrackYawMinR(float& value, int selector);
    int aiSetLimitedZoneTrackYawMaxR(float value);
    int aiGetLimitedZoneTrackYawMaxR(float& value, int selector);
    int aiSetLimitedZoneTrackPitchMinR(float value);
    int aiGetLimitedZoneTrackPitchMinR(float& value, int selector);
    int aiSetLimitedZoneTrackPitchMaxR(float value);
    int aiGetLimitedZoneTrackPitchMaxR(float& value, int selector);
    int aiSetLimitedZoneTrackAutoSelectR(unsigned char value);
    int aiGetLimitedZoneTrackAutoSelectR(unsigned char& value);
    int aiSetLimitedZoneTrackInitPosR(PresetPosInfo* info);
    int aiGetLimitedZoneTrackInitPosR(PresetPosInfo* info, int selector,
                                      std::function<void(void*, const void*)> callback, void* context,
                                      GetMethod method);
    int aiRstLimitedZoneTrackInitPosR();
    int aiTrgLimitedZoneTrackInitPosR();
    int aiRstLimitedZoneTrackYawMinR();
    int aiRstLimitedZoneTrackYawMaxR();
    int aiRstLimitedZoneTrackPitchMinR();
    int aiRstLimitedZoneTrackPitchMaxR();
    int aiSetLimitedZoneTrackEnabledR(unsigned char value);
    int aiGetLimitedZoneTrackEnabledR(unsigned char& value);
    // -- Gimbal presets --
    int aiGetGimbalPresetListR(DevDataArray* list, std::function<void(void*, const void*)> callback,
                               void* context, GetMethod method);
    int aiAddGimbalPresetR(PresetPosInfo* info);
    int aiDelGimbalPresetR(int id);
    int aiUpdGimbalPresetR(PresetPosInfo* info);
    int aiGetGimbalPresetInfoWithIdR(PresetPosInfo* info, int id,
                                     std::function<void(void*, const void*)> callback, void* context,
                                     GetMethod method);
    int aiGetGimbalPresetNameWithIdR(DevDataArray* name, int id,
                                     std::function<void(void*, const void*)> callback, void* context,
                                     GetMethod method);
    int aiSetGimbalPresetNameWithIdR(const std::string& name, int id);
    int aiTrgGimbalPresetR(int id);
    // -- Hand tracking --
    int aiSetHandTrackModeR(AiHandTrackType mode);
    int aiGetHandTrackStateR(AiHandTrackStateInfo* state, int selector,
                             std::function<void(void*, const void*)> callback, void* context,
                             GetMethod method);
    int aiSetHandTrackInitPosR(PresetPosInfo* info);
    int aiGetHandTrackInitPosR(PresetPosInfo* info, int selector,
                               std::function<void(void*, const void*)> callback, void* context,
                               GetMethod method);
    int aiRstHandTrackInitPosR();
    int aiTrgHandTrackInitPosR();
    int aiSetHandZoneYawMinR(float value);
    int aiSetHandZoneYawMaxR(float value);
    int aiSetHandZonePitchMinR(float value);
    int aiSetHandZonePitchMaxR(float value);
    int aiRstHandZoneYawMaxR();
    int aiRstHandZoneYawMinR();
    int aiRstHandZonePitchMaxR();
    int aiRstHandZonePitchMinR();
    int aiSetHandTrackGimbalEnabledR(int value);
    // -- Gimbal --
    // `attitude` points at three floats: x, y, z.
    int gimbalGetAttitudeInfoR(float* attitude, std::function<void(void*, const void*)> callback,
                               void* context, GetMethod method);
    int gimbalRstPosR();
    int gimbalSpeedCtrlR(double first, double second, double third);
    int gimbalSetSpeedPositionR(float first, float second, float third, float fourth, float fifth,
                                float sixth);
    // -- System management --
    int sysMgSetWifiModeR(unsigned char mode);
    int sysMgGetWifiModeR(unsigned char& mode);
    int sysMgGetApStatus(WifiInfo* info);
    int sysMgSetBuzzerEnabledR();
    int sysMgSetBuzzerDisabledR();
    int sysMgGetBuzzerEnabledR(DevBuzzerStatus& status);
    int sysMgSetLedBrightnessR(unsigned char brightness);
    int sysMgGetLedBrightnessR(unsigned char& brightness);
    int sysMgGetLedEnabledR(unsigned char& enabled);
    int sysMgSetLedEnabledR(unsigned char enabled);
    int sysMgSetDeviceNameR(const std::string& name);
    int sysMgGetDeviceNameR(std::string& name);
    int sysMgSetResetConnectionR();
    // -- Device-level requests --
    // Returns the camera's first answer byte on success.
    int cameraSetIndicationForUpgradeR();
    // `mode` DevModeUvc or DevModeMtp (others are refused); `target` 1 asks every camera on the network.
    int reqDevUpgradeR(DevMode mode, int target);
    int reqDevChangeIpR(const std::string& address);
    // Returns the camera's first answer byte on success.
    int upgradeSetUgModeR(unsigned char mode);
    // -- Upload to the camera's storage (network link) --
    // Refuses a missing file with -1; otherwise the device's loop uploads it over FTP under its own name and
    // reports 0..100 (then 100, or -3 on failure) through the file-upload callback.
    int uploadFileToAppSd(const std::string& path);
    // Asks for the camera's log archive (network and MTP links): the device's loop fetches it into `directory`
    // (a prefix: end it with a separator) as "<kite_air|zelvix>_<local time>_<serial>.tar.gz" and reports
    // 0 or -1 through the file-download callback with file type 0x100000. Returns 0.
    int downloadLogFromDevice(const std::string& directory);
    // ======== end of AI, gimbal and system operations ========

    // ======== MTP file access (cameras linked by MTP; -1 on any other link) ========
    // Device paths are UTF-8 with "/" (or "\\") between names; a leading "/" starts at the first storage,
    // anything else at the current directory; "." and ".." work as usual. 0 on success, -1 on failure.
    // Appends the directory's entries to `files` (the list is not cleared); -1 when it does not exist.
    int mtpGetDirFileInfo(const std::string& dir, std::list<MtpFileInfo>& files);
    // Progress is called with an empty text and the percentage copied so far.
    int mtpCopyFileFromDir(const std::string& devicePath, const std::string& localPath,
                           const std::function<void(const std::string&, int)>& progress);
    // Copies into the device directory (empty: the root).
    int mtpCopyFileToDir(const std::string& localPath, const std::string& deviceDir,
                         const std::function<void(const std::string&, int)>& progress);
    int mtpCreateDir(const std::string& name, const std::string& parentDir);
    // Deletes the object and everything below it.
    int mtpDeleteFile(const std::string& path);
    // 0 without a change when the camera does not let the name be written.
    int mtpRenameFile(const std::string& path, const std::string& newName);
    int mtpSetCurrentDir(const std::string& path);
    // The absolute path of the current directory, ending in "/".
    int mtpGetCurrentDir(std::string& path);
    // The name of the current directory's parent ("/" for the root).
    int mtpGetParentDir(std::string& name);
    // Asks the camera for write access to its SD card: 0 when granted.
    int mtpOpenSdWritePermission();
    int mtpCancelTransaction();
    // ======== end of MTP file access ========

private:
    friend class korvel::DevicePrivate;
    friend struct korvel::DeviceInternals;
    korvel::DevicePrivate* d_func() { return d_ptr; }
    const korvel::DevicePrivate* d_func() const { return d_ptr; }

    korvel::DevicePrivate* d_ptr;
};
