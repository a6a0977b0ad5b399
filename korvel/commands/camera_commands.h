/*
 * Declares CameraCommands, which holds a reference to one CommandTarget and exposes each camera
 * operation as a method returning an int status. The implementations choose a command row through
 * cameraRow and one call path. The target's link mode and product type decide between a protocol
 * request, a standard control, an extension-unit block or the status cache. The private helpers
 * share range lookup and the image getters.
 */
#pragma once
// The camera group of typed operations, each a short method naming its row and calling one call path.
// Device forwards its camera methods here; the operations' own names (their __func__) label their log texts.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korvel/CommandTypes.h"
#include "korvel/commands/command_target.h"

namespace korvel {

// Opaque declarations let the header name these enums without their definitions; the underlying
// type given for RangeKind has to match the one in its definition.
enum class RangeKind : size_t;
enum class UvcControl;

class CameraCommands {
public:
    using Callback = std::function<void(void*, const void*)>;

    // Only a reference is kept, so the target must outlive this object, and every call shares its
    // link mode, caches and protocol version.
    explicit CameraCommands(CommandTarget& target) : t_(target) {}

    // ---- Image ----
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

    // ---- Exposure ----
    int cameraSetExposureModeR(int mode);
    // On the network link this is answered from the status cache's exposureMode without a request.
    int cameraGetExposureModeR(int& mode);
    // On USB with a product type other than 3, the code becomes a standard exposure step, or a
    // shutter denominator in a protocol request for type 2 firmware past status version 30.
    // Elsewhere the mode is written only when it differs from auto (2) or manual (1), and a manual
    // call then writes the code as the manual shutter.
    int cameraSetExposureAbsolute(int shutterCode, bool autoExposure);
    // The reverse conversion: codes come from the nearest denominator or the nearest standard
    // exposure step, so a value between two codes reads back as the closer one.
    int cameraGetExposureAbsolute(int& shutterCode, bool& autoExposure);
    // On USB only the type 2 protocol answer marks the table entry valid here. The
    // standard-control read stores its converted range unmarked, so it is read and converted again
    // on each call.
    int cameraGetRangeExposureAbsolute(UvcParamRange& range);
    int cameraSetMAEShutterR(int code);
    int cameraGetMAEShutterR(int& code);
    int cameraSetSAEShutterR(int code);
    int cameraGetSAEShutterR(int& code);
    // On USB this is the raw standard gain control. The protocol value is ISO times 100, so 4 goes
    // out as 400 and a read of 450 comes back as 4.
    int cameraSetMAEIsoR(int value);
    int cameraGetMAEIsoR(int& value);
    // Sent as two little-endian 32-bit values in argument order; on the network link both are read
    // from the status cache.
    int cameraSetISOLimitR(unsigned int first, unsigned int second);
    int cameraGetISOLimitR(unsigned int& first, unsigned int& second);
    int cameraSetMAEApertureR(DevAEApertureType value);
    int cameraSetAAEApertureR(DevAEApertureType value);
    int cameraSetAAEEvBiasR(DevAEEvBiasType value);
    int cameraGetAAEEvBiasR(DevAEEvBiasType& value);
    int cameraSetSAEEvBiasR(DevAEEvBiasType value);
    // On USB -1 selects automatic backlight compensation, and the getter reports -1 while it is
    // automatic; elsewhere the value is converted to and from its wire form.
    int cameraSetPAEEvBiasR(int value);
    int cameraGetPAEEvBiasR(int& value);
    int cameraSetAELockR(bool locked);
    int cameraGetAELockR(bool& locked);
    // Set takes an int, but the getter reports only whether the 32-bit answer is non-zero; on USB
    // the set is extension-unit code 0x03 for every product type.
    int cameraSetFaceAER(int value);
    int cameraGetFaceAER(bool& on);

    // ---- Focus and zoom ----
    int cameraSetAutoFocusModeR(DevAutoFocusType mode);
    int cameraGetAutoFocusModeR(DevAutoFocusType& mode);
    int cameraSetFocusPosR(int position);
    int cameraGetFocusPosR(int& position);
    int cameraSetFocusAbsolute(int position, bool autoFocus);
    int cameraGetFocusAbsolute(int& position, bool& autoFocus);
    int cameraSetAFCTrackModeR(DevAFCType mode);
    int cameraGetAFCTrackModeR(DevAFCType& mode);
    int cameraSetFaceFocusR(bool on);
    // Has the callback-getter shape: a record pointer, a callback with its context and a
    // GetMethod.
    int cameraGetFaceFocusR(int* state, Callback callback, void* context, GetMethod method);
    int cameraSetZoomWithSpeedAbsoluteR(unsigned int zoom, unsigned int speed);
    int cameraSetZoomWithSpeedRelativeR(unsigned int first, unsigned int second, bool third, bool fourth);
    int cameraSetZoomStopR();
    int cameraSetZoomAbsoluteR(float ratio);
    int cameraGetZoomAbsoluteR(float& ratio);
    int cameraSetRoiTarget(int first, int second, float x, float y, float width, float height);

    // ---- Audio ----
    int cameraSetAudioVolumeR(short volume);
    int cameraGetAudioVolumeR(short& volume);
    int cameraSetAudioVQETypeR(DevAudioVQEType type);
    int cameraGetAudioVQETypeR(DevAudioVQEType& type);
    // Product types other than 3 on USB go through cameraSetAudioAutoGainU.
    int cameraSetAudioAGCR(bool on);
    int cameraGetAudioAGCR(bool& on);
    // Level is sent as one byte on the USB extension path and as 32 bits on the protocol path.
    int cameraSetAudioNoiseReduceR(bool on, int level);
    int cameraGetAudioNoiseReduceR(bool& on, int& level);
    int cameraSetAudioAuxInputTypeR(DevAudioAuxInputType type);
    int cameraGetAudioAuxInputTypeR(DevAudioAuxInputType& type);
    int cameraSetAudioSourceR(int source);
    // The setter takes a plain int sent as one byte, while the getter decodes a
    // DevAudioInputSource from the raw answer.
    int cameraGetAudioSourceR(DevAudioInputSource& source);
    int cameraSetAudioSourceMuteR(bool muted);
    int cameraGetAudioSourceMuteR(bool& muted);
    int cameraGetSelectedAudioSourceR(unsigned char& source);

    // ---- Recording, photos, streaming ----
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

    // ---- Power, time, system ----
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

    // ---- Extension-unit switches (USB link only) ----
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
    // Also reached from cameraSetAudioAGCR with 1 or 0.
    int cameraSetAudioAutoGainU(int value);
    int cameraSetLedCtrlU(int value);
    int cameraSetBootModeU(AiWorkModeType mode, AiSubModeType subMode);
    int cameraSetAudioDistanceU(unsigned char distance);
    int cameraSetAudioMicDisabledU(bool disabled);
    int cameraDevRenameU(const std::string& name);

    // ---- Ranges and standard-control moves ----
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

private:
    // A range from the device's table; else, on USB, from `readUsb`; else from the image-parameter request.
    int rangeOf(RangeKind kind, UvcParamRange& range, const std::function<int(UvcParamRange&)>& readUsb);
    // The image getters: the standard control on USB, the cached value on product type 3, else refused.
    int imageGet(UvcControl control, int32_t cached, int& value);
    // True only when the link mode is kModeUsb.
    bool usb() const { return t_.devMode() == kModeUsb; }
    // Product type 3 on USB takes the protocol rows in several operations, such as AGC and noise
    // reduction, so those operations check this rather than usb().
    bool usbNotType3() { return usb() && t_.productType() != 3; }

    CommandTarget& t_;
};

} // namespace korvel
