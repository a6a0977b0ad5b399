// The camera operations of Device: each forwards to the command API under the same name, so the operation's
// log texts name what the application called.
#include <utility>

#include "korvel/Device.h"
#include "korvel/device/device_private.h"

// Every method in this file returns the camera group's int result unchanged. No range or value
// checks are made here; the cameraGetRange methods near the end of the file report a parameter's
// range through a UvcParamRange.
int Device::cameraSetImageBrightnessR(int value) {
    return d_func()->camera.cameraSetImageBrightnessR(value);
}

int Device::cameraSetImageContrastR(int value) {
    return d_func()->camera.cameraSetImageContrastR(value);
}

int Device::cameraSetImageHueR(int value) {
    return d_func()->camera.cameraSetImageHueR(value);
}

int Device::cameraSetImageSaturationR(int value) {
    return d_func()->camera.cameraSetImageSaturationR(value);
}

int Device::cameraSetImageSharpR(int value) {
    return d_func()->camera.cameraSetImageSharpR(value);
}

// The getters fill the caller's reference. Whether it is written on a failing result is decided by
// the camera group.
int Device::cameraGetImageBrightnessR(int& value) {
    return d_func()->camera.cameraGetImageBrightnessR(value);
}

int Device::cameraGetImageContrastR(int& value) {
    return d_func()->camera.cameraGetImageContrastR(value);
}

int Device::cameraGetImageHueR(int& value) {
    return d_func()->camera.cameraGetImageHueR(value);
}

int Device::cameraGetImageSaturationR(int& value) {
    return d_func()->camera.cameraGetImageSaturationR(value);
}

int Device::cameraGetImageSharpR(int& value) {
    return d_func()->camera.cameraGetImageSharpR(value);
}

// The style is an enum, and there is no matching getter in this file.
int Device::cameraSetImageStyleR(DevImageStyle style) {
    return d_func()->camera.cameraSetImageStyleR(style);
}

// The mirror or flip setting is a single int, and the getter below fills one.
int Device::cameraSetMirrorFlipR(int value) {
    return d_func()->camera.cameraSetMirrorFlipR(value);
}

int Device::cameraGetMirrorFlipR(int& value) {
    return d_func()->camera.cameraGetMirrorFlipR(value);
}

// The rotation is passed as an int, and the getter fills one back.
int Device::cameraSetRotationDegree(int rotation) {
    return d_func()->camera.cameraSetRotationDegree(rotation);
}

int Device::cameraGetRotationDegree(int& rotation) {
    return d_func()->camera.cameraGetRotationDegree(rotation);
}

int Device::cameraSetWdrR(int value) {
    return d_func()->camera.cameraSetWdrR(value);
}

int Device::cameraGetWdrR(int& value) {
    return d_func()->camera.cameraGetWdrR(value);
}

// The list of values is written into the caller's vector.
int Device::cameraGetWdrListR(std::vector<int>& values) {
    return d_func()->camera.cameraGetWdrListR(values);
}

// The type and value are set together in one call, and the getter below fills both.
int Device::cameraSetWhiteBalanceR(DevWhiteBalanceType type, int value) {
    return d_func()->camera.cameraSetWhiteBalanceR(type, value);
}

int Device::cameraGetWhiteBalanceR(DevWhiteBalanceType& type, int& value) {
    return d_func()->camera.cameraGetWhiteBalanceR(type, value);
}

// This fills a vector plus two separate ints in one call.
int Device::cameraGetWhiteBalanceListR(std::vector<int>& values, int& value2, int& value3) {
    return d_func()->camera.cameraGetWhiteBalanceListR(values, value2, value3);
}

// The anti-flicker value is an int, and its range comes from cameraGetRangeAntiFlickR.
int Device::cameraSetAntiFlickR(int value) {
    return d_func()->camera.cameraSetAntiFlickR(value);
}

int Device::cameraGetAntiFlickR(int& value) {
    return d_func()->camera.cameraGetAntiFlickR(value);
}

int Device::cameraSetExposureModeR(int mode) {
    return d_func()->camera.cameraSetExposureModeR(mode);
}

int Device::cameraGetExposureModeR(int& mode) {
    return d_func()->camera.cameraGetExposureModeR(mode);
}

// The shutter code and the auto-exposure flag travel together. This is separate from the MAE and
// SAE shutter setters below, which take only a code.
int Device::cameraSetExposureAbsolute(int shutterCode, bool autoExposure) {
    return d_func()->camera.cameraSetExposureAbsolute(shutterCode, autoExposure);
}

int Device::cameraGetExposureAbsolute(int& shutterCode, bool& autoExposure) {
    return d_func()->camera.cameraGetExposureAbsolute(shutterCode, autoExposure);
}

// Fills the caller's range for the absolute exposure setting.
int Device::cameraGetRangeExposureAbsolute(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeExposureAbsolute(range);
}

int Device::cameraSetMAEShutterR(int code) {
    return d_func()->camera.cameraSetMAEShutterR(code);
}

int Device::cameraGetMAEShutterR(int& code) {
    return d_func()->camera.cameraGetMAEShutterR(code);
}

int Device::cameraSetSAEShutterR(int code) {
    return d_func()->camera.cameraSetSAEShutterR(code);
}

int Device::cameraGetSAEShutterR(int& code) {
    return d_func()->camera.cameraGetSAEShutterR(code);
}

int Device::cameraSetMAEIsoR(int value) {
    return d_func()->camera.cameraSetMAEIsoR(value);
}

int Device::cameraGetMAEIsoR(int& value) {
    return d_func()->camera.cameraGetMAEIsoR(value);
}

// The two unsigned limits keep their order, and the getter below fills both.
int Device::cameraSetISOLimitR(unsigned int first, unsigned int second) {
    return d_func()->camera.cameraSetISOLimitR(first, second);
}

int Device::cameraGetISOLimitR(unsigned int& first, unsigned int& second) {
    return d_func()->camera.cameraGetISOLimitR(first, second);
}

// The MAE and AAE aperture setters both take the same enum type and have no getter in this file.
int Device::cameraSetMAEApertureR(DevAEApertureType value) {
    return d_func()->camera.cameraSetMAEApertureR(value);
}

int Device::cameraSetAAEApertureR(DevAEApertureType value) {
    return d_func()->camera.cameraSetAAEApertureR(value);
}

// Set and get both use the DevAEEvBiasType enum. SAE has a setter only.
int Device::cameraSetAAEEvBiasR(DevAEEvBiasType value) {
    return d_func()->camera.cameraSetAAEEvBiasR(value);
}

int Device::cameraGetAAEEvBiasR(DevAEEvBiasType& value) {
    return d_func()->camera.cameraGetAAEEvBiasR(value);
}

int Device::cameraSetSAEEvBiasR(DevAEEvBiasType value) {
    return d_func()->camera.cameraSetSAEEvBiasR(value);
}

// This bias takes a plain int, unlike the enum-typed AAE and SAE biases. Its range comes from
// cameraGetRangePAEEvBiasR.
int Device::cameraSetPAEEvBiasR(int value) {
    return d_func()->camera.cameraSetPAEEvBiasR(value);
}

int Device::cameraGetPAEEvBiasR(int& value) {
    return d_func()->camera.cameraGetPAEEvBiasR(value);
}

int Device::cameraSetAELockR(bool locked) {
    return d_func()->camera.cameraSetAELockR(locked);
}

int Device::cameraGetAELockR(bool& locked) {
    return d_func()->camera.cameraGetAELockR(locked);
}

// The setter takes an int while the getter below reports a bool. Each is passed as is.
int Device::cameraSetFaceAER(int value) {
    return d_func()->camera.cameraSetFaceAER(value);
}

int Device::cameraGetFaceAER(bool& on) {
    return d_func()->camera.cameraGetFaceAER(on);
}

// The autofocus mode uses an enum for both set and get.
int Device::cameraSetAutoFocusModeR(DevAutoFocusType mode) {
    return d_func()->camera.cameraSetAutoFocusModeR(mode);
}

int Device::cameraGetAutoFocusModeR(DevAutoFocusType& mode) {
    return d_func()->camera.cameraGetAutoFocusModeR(mode);
}

int Device::cameraSetFocusPosR(int position) {
    return d_func()->camera.cameraSetFocusPosR(position);
}

int Device::cameraGetFocusPosR(int& position) {
    return d_func()->camera.cameraGetFocusPosR(position);
}

// The position and auto-focus flag go together, mirroring cameraSetExposureAbsolute. The range
// comes from cameraGetRangeFocusAbsolute.
int Device::cameraSetFocusAbsolute(int position, bool autoFocus) {
    return d_func()->camera.cameraSetFocusAbsolute(position, autoFocus);
}

int Device::cameraGetFocusAbsolute(int& position, bool& autoFocus) {
    return d_func()->camera.cameraGetFocusAbsolute(position, autoFocus);
}

int Device::cameraSetAFCTrackModeR(DevAFCType mode) {
    return d_func()->camera.cameraSetAFCTrackModeR(mode);
}

int Device::cameraGetAFCTrackModeR(DevAFCType& mode) {
    return d_func()->camera.cameraGetAFCTrackModeR(mode);
}

int Device::cameraSetFaceFocusR(bool on) {
    return d_func()->camera.cameraSetFaceFocusR(on);
}

// This is the only getter in this file with the callback form. state is the out-pointer, and
// callback is moved on rather than copied again.
int Device::cameraGetFaceFocusR(int* state, std::function<void(void*, const void*)> callback, void* context,
                                GetMethod method) {
    return d_func()->camera.cameraGetFaceFocusR(state, std::move(callback), context, method);
}

// The zoom and speed are unsigned and passed in order. The relative variant below adds two flags.
int Device::cameraSetZoomWithSpeedAbsoluteR(unsigned int zoom, unsigned int speed) {
    return d_func()->camera.cameraSetZoomWithSpeedAbsoluteR(zoom, speed);
}

int Device::cameraSetZoomWithSpeedRelativeR(unsigned int first, unsigned int second, bool third,
                                            bool fourth) {
    return d_func()->camera.cameraSetZoomWithSpeedRelativeR(first, second, third, fourth);
}

// Takes no argument and forwards directly.
int Device::cameraSetZoomStopR() {
    return d_func()->camera.cameraSetZoomStopR();
}

// Takes the zoom as a float ratio rather than a position. The getter below reports a ratio too.
int Device::cameraSetZoomAbsoluteR(float ratio) {
    return d_func()->camera.cameraSetZoomAbsoluteR(ratio);
}

int Device::cameraGetZoomAbsoluteR(float& ratio) {
    return d_func()->camera.cameraGetZoomAbsoluteR(ratio);
}

// The two ints come before the four floats of the region, all in the order received.
int Device::cameraSetRoiTarget(int first, int second, float x, float y, float width, float height) {
    return d_func()->camera.cameraSetRoiTarget(first, second, x, y, width, height);
}

// The volume is a short, and the getter fills a short back.
int Device::cameraSetAudioVolumeR(short volume) {
    return d_func()->camera.cameraSetAudioVolumeR(volume);
}

int Device::cameraGetAudioVolumeR(short& volume) {
    return d_func()->camera.cameraGetAudioVolumeR(volume);
}

int Device::cameraSetAudioVQETypeR(DevAudioVQEType type) {
    return d_func()->camera.cameraSetAudioVQETypeR(type);
}

int Device::cameraGetAudioVQETypeR(DevAudioVQEType& type) {
    return d_func()->camera.cameraGetAudioVQETypeR(type);
}

int Device::cameraSetAudioAGCR(bool on) {
    return d_func()->camera.cameraSetAudioAGCR(on);
}

int Device::cameraGetAudioAGCR(bool& on) {
    return d_func()->camera.cameraGetAudioAGCR(on);
}

// The on flag and level are set together, and the getter fills both.
int Device::cameraSetAudioNoiseReduceR(bool on, int level) {
    return d_func()->camera.cameraSetAudioNoiseReduceR(on, level);
}

int Device::cameraGetAudioNoiseReduceR(bool& on, int& level) {
    return d_func()->camera.cameraGetAudioNoiseReduceR(on, level);
}

int Device::cameraSetAudioAuxInputTypeR(DevAudioAuxInputType type) {
    return d_func()->camera.cameraSetAudioAuxInputTypeR(type);
}

int Device::cameraGetAudioAuxInputTypeR(DevAudioAuxInputType& type) {
    return d_func()->camera.cameraGetAudioAuxInputTypeR(type);
}

// The setter takes an int while the getter below fills a DevAudioInputSource enum.
int Device::cameraSetAudioSourceR(int source) {
    return d_func()->camera.cameraSetAudioSourceR(source);
}

int Device::cameraGetAudioSourceR(DevAudioInputSource& source) {
    return d_func()->camera.cameraGetAudioSourceR(source);
}

int Device::cameraSetAudioSourceMuteR(bool muted) {
    return d_func()->camera.cameraSetAudioSourceMuteR(muted);
}

int Device::cameraGetAudioSourceMuteR(bool& muted) {
    return d_func()->camera.cameraGetAudioSourceMuteR(muted);
}

// The selected source is reported as a single byte, separate from the enum getter above.
int Device::cameraGetSelectedAudioSourceR(unsigned char& source) {
    return d_func()->camera.cameraGetSelectedAudioSourceR(source);
}

// Both unsigned values are passed in order. The video record setter below has the same shape.
int Device::cameraSetTakePhotosR(unsigned int first, unsigned int second) {
    return d_func()->camera.cameraSetTakePhotosR(first, second);
}

int Device::cameraSetVideoRecordR(unsigned int first, unsigned int second) {
    return d_func()->camera.cameraSetVideoRecordR(first, second);
}

// The timelapse delay is unsigned. Cancelling it is a separate argument-free call.
int Device::cameraSetDelayTimeInTimelapse(unsigned int delay) {
    return d_func()->camera.cameraSetDelayTimeInTimelapse(delay);
}

int Device::cameraGetDelayTimeInTimelapse(unsigned int& delay) {
    return d_func()->camera.cameraGetDelayTimeInTimelapse(delay);
}

int Device::cameraSetCancelDelayActionInTimelapse() {
    return d_func()->camera.cameraSetCancelDelayActionInTimelapse();
}

int Device::cameraSetPhotoQualityR(int quality) {
    return d_func()->camera.cameraSetPhotoQualityR(quality);
}

int Device::cameraSetPhotoFormatR(int format) {
    return d_func()->camera.cameraSetPhotoFormatR(format);
}

// The recording resolution uses the same enum as the preview and NDI/RTSP resolution setters
// below.
int Device::cameraSetRecordResolutionR(DevVideoResType resolution) {
    return d_func()->camera.cameraSetRecordResolutionR(resolution);
}

int Device::cameraGetRecordSplitSizeR(DevVideoSplitSizeType& size) {
    return d_func()->camera.cameraGetRecordSplitSizeR(size);
}

int Device::cameraSetRecordSplitSizeR(DevVideoSplitSizeType size) {
    return d_func()->camera.cameraSetRecordSplitSizeR(size);
}

int Device::cameraGetMainVideoEncoderFormatR(DevVideoEncoderFormat& format) {
    return d_func()->camera.cameraGetMainVideoEncoderFormatR(format);
}

int Device::cameraSetMainVideoEncoderFormatR(DevVideoEncoderFormat format) {
    return d_func()->camera.cameraSetMainVideoEncoderFormatR(format);
}

int Device::cameraGetMainVideoBitrateLevelR(DevVideoBitLevelType& level) {
    return d_func()->camera.cameraGetMainVideoBitrateLevelR(level);
}

int Device::cameraSetMainVideoBitrateLevelR(DevVideoBitLevelType level) {
    return d_func()->camera.cameraSetMainVideoBitrateLevelR(level);
}

// module picks which module is asked about, and the answer is written to active.
int Device::cameraGetModuleActiveR(DevActivateModuleType module, bool& active) {
    return d_func()->camera.cameraGetModuleActiveR(module, active);
}

int Device::cameraSetKcpPreviewResolutionR(DevVideoResType resolution) {
    return d_func()->camera.cameraSetKcpPreviewResolutionR(resolution);
}

int Device::cameraSetNdiRtspResolutionR(DevVideoResType resolution) {
    return d_func()->camera.cameraSetNdiRtspResolutionR(resolution);
}

int Device::cameraGetNdiRtspBitrateLevelR(DevVideoBitLevelType& level) {
    return d_func()->camera.cameraGetNdiRtspBitrateLevelR(level);
}

int Device::cameraSetNdiRtspBitrateLevelR(DevVideoBitLevelType level) {
    return d_func()->camera.cameraSetNdiRtspBitrateLevelR(level);
}

int Device::cameraGetNdiRtspEncoderFormatR(DevVideoEncoderFormat& format) {
    return d_func()->camera.cameraGetNdiRtspEncoderFormatR(format);
}

int Device::cameraSetNdiRtspEncoderFormatR(DevVideoEncoderFormat format) {
    return d_func()->camera.cameraSetNdiRtspEncoderFormatR(format);
}

int Device::cameraGetSelectNdiOrRtspR(RtspOrNdiEnabled& selection) {
    return d_func()->camera.cameraGetSelectNdiOrRtspR(selection);
}

int Device::cameraSetSelectNdiOrRtspR(RtspOrNdiEnabled selection) {
    return d_func()->camera.cameraSetSelectNdiOrRtspR(selection);
}

int Device::cameraSetBootNdiEnabledR(bool on) {
    return d_func()->camera.cameraSetBootNdiEnabledR(on);
}

// The HDMI settings are passed by const reference for set and filled by reference for get.
int Device::cameraSetHdmiInfoR(const HdmiInfo& info) {
    return d_func()->camera.cameraSetHdmiInfoR(info);
}

int Device::cameraGetHdmiInfoR(HdmiInfo& info) {
    return d_func()->camera.cameraGetHdmiInfoR(info);
}

int Device::cameraSetWatermarkAttributeR(bool on) {
    return d_func()->camera.cameraSetWatermarkAttributeR(on);
}

int Device::cameraGetWatermarkAttributeR(bool& on) {
    return d_func()->camera.cameraGetWatermarkAttributeR(on);
}

// The filesystem type and a 64-bit value are passed unchanged.
int Device::cameraSetSDCardFormatR(DevSDCardFilesystemType type, unsigned long long value) {
    return d_func()->camera.cameraSetSDCardFormatR(type, value);
}

// Both factory calls take no argument and forward separately.
int Device::cameraSetFactorySettingsR() {
    return d_func()->camera.cameraSetFactorySettingsR();
}

int Device::cameraSetRestoreFactorySettingsR() {
    return d_func()->camera.cameraSetRestoreFactorySettingsR();
}

int Device::cameraSetDevRunStatusR(DevStatus status) {
    return d_func()->camera.cameraSetDevRunStatusR(status);
}

// The flag and three unsigned values are set together. The getter below fills all four.
int Device::cameraSetBootStatus(bool flag, unsigned int first, unsigned int second, unsigned int third) {
    return d_func()->camera.cameraSetBootStatus(flag, first, second, third);
}

int Device::cameraGetBootStatus(bool& flag, unsigned int& first, unsigned int& second, unsigned int& third) {
    return d_func()->camera.cameraGetBootStatus(flag, first, second, third);
}

int Device::cameraSetUSBModeR(DevUSBModeType mode) {
    return d_func()->camera.cameraSetUSBModeR(mode);
}

int Device::cameraGetUSBModeR(DevUSBModeType& mode) {
    return d_func()->camera.cameraGetUSBModeR(mode);
}

// The seconds, microseconds and zone match the three fields of korvel::SystemTime, all passed
// unchanged.
int Device::cameraSetSystemTimeR(unsigned int seconds, unsigned int microseconds, int zone) {
    return d_func()->camera.cameraSetSystemTimeR(seconds, microseconds, zone);
}

int Device::cameraGetSystemTimeR(unsigned int& seconds, unsigned int& microseconds, int& zone) {
    return d_func()->camera.cameraGetSystemTimeR(seconds, microseconds, zone);
}

// Takes a power action enum, and there is no getter for it.
int Device::cameraSetPowerCtrlActionR(DevPowerCtrlActionType action) {
    return d_func()->camera.cameraSetPowerCtrlActionR(action);
}

int Device::cameraGetAutoSleepTimeR(unsigned int& time) {
    return d_func()->camera.cameraGetAutoSleepTimeR(time);
}

int Device::cameraSetAutoSleepTimeR(unsigned int time) {
    return d_func()->camera.cameraSetAutoSleepTimeR(time);
}

int Device::cameraGetUsbPlugEnabledR(DevUsbPlugStatus& status) {
    return d_func()->camera.cameraGetUsbPlugEnabledR(status);
}

int Device::cameraSetUsbPlugEnabledR(DevUsbPlugStatus status) {
    return d_func()->camera.cameraSetUsbPlugEnabledR(status);
}

// The sleep and resume schedules share the DevScheduledInfo type. The getters fill it and the
// setters take it by const reference.
int Device::cameraGetScheduledSleepR(DevScheduledInfo& info) {
    return d_func()->camera.cameraGetScheduledSleepR(info);
}

int Device::cameraSetScheduledSleepR(const DevScheduledInfo& info) {
    return d_func()->camera.cameraSetScheduledSleepR(info);
}

int Device::cameraGetScheduledResumeR(DevScheduledInfo& info) {
    return d_func()->camera.cameraGetScheduledResumeR(info);
}

int Device::cameraSetScheduledResumeR(const DevScheduledInfo& info) {
    return d_func()->camera.cameraSetScheduledResumeR(info);
}

int Device::cameraSetPrepareLogR() {
    return d_func()->camera.cameraSetPrepareLogR();
}

// The U-suffixed setters start here. Each takes its value and returns the camera group's result,
// with no getters in this file.
int Device::cameraSetMediaModeU(MediaMode mode) {
    return d_func()->camera.cameraSetMediaModeU(mode);
}

int Device::cameraSetFovU(FovType fov) {
    return d_func()->camera.cameraSetFovU(fov);
}

int Device::cameraSetBgModeU(MediaBgMode mode) {
    return d_func()->camera.cameraSetBgModeU(mode);
}

int Device::cameraSetMaskLevelU(int level) {
    return d_func()->camera.cameraSetMaskLevelU(level);
}

int Device::cameraSetButtonModeU(int mode) {
    return d_func()->camera.cameraSetButtonModeU(mode);
}

int Device::cameraSetCustomizeButtonActionU(ButtonAction action) {
    return d_func()->camera.cameraSetCustomizeButtonActionU(action);
}

int Device::cameraSetSuspendTimeU(int time) {
    return d_func()->camera.cameraSetSuspendTimeU(time);
}

int Device::cameraSetVerticalModeU(int mode) {
    return d_func()->camera.cameraSetVerticalModeU(mode);
}

// The two framing types keep their order.
int Device::cameraSetAutoFramingModeU(AutoFramingType first, AutoFramingType second) {
    return d_func()->camera.cameraSetAutoFramingModeU(first, second);
}

int Device::cameraSetResourceActionU(int first, int second) {
    return d_func()->camera.cameraSetResourceActionU(first, second);
}

int Device::cameraSetBgColorU(MediaBgModeColorType color) {
    return d_func()->camera.cameraSetBgColorU(color);
}

int Device::cameraSetBgEnableU(bool enable) {
    return d_func()->camera.cameraSetBgEnableU(enable);
}

int Device::cameraSetDisableSleepWithoutStreamU(bool disable) {
    return d_func()->camera.cameraSetDisableSleepWithoutStreamU(disable);
}

int Device::cameraSetMicrophoneDuringSleepU(int value) {
    return d_func()->camera.cameraSetMicrophoneDuringSleepU(value);
}

int Device::cameraSetImageFlipHorizonU(int value) {
    return d_func()->camera.cameraSetImageFlipHorizonU(value);
}

// The command and its value are passed together.
int Device::cameraSetAudioCtrlStateU(AudioCtrlCmdType command, int value) {
    return d_func()->camera.cameraSetAudioCtrlStateU(command, value);
}

int Device::cameraSetAiModeU(AiWorkModeType mode, int second) {
    return d_func()->camera.cameraSetAiModeU(mode, second);
}

int Device::cameraSetAudioAutoGainU(int value) {
    return d_func()->camera.cameraSetAudioAutoGainU(value);
}

int Device::cameraSetLedCtrlU(int value) {
    return d_func()->camera.cameraSetLedCtrlU(value);
}

// The mode and sub-mode go together in one call.
int Device::cameraSetBootModeU(AiWorkModeType mode, AiSubModeType subMode) {
    return d_func()->camera.cameraSetBootModeU(mode, subMode);
}

int Device::cameraSetAudioDistanceU(unsigned char distance) {
    return d_func()->camera.cameraSetAudioDistanceU(distance);
}

int Device::cameraSetAudioMicDisabledU(bool disabled) {
    return d_func()->camera.cameraSetAudioMicDisabledU(disabled);
}

// The new name is passed by const reference.
int Device::cameraDevRenameU(const std::string& name) {
    return d_func()->camera.cameraDevRenameU(name);
}

// Takes no out-parameter, so only the int result reaches the caller.
int Device::cameraGetImageParamRange() {
    return d_func()->camera.cameraGetImageParamRange();
}

// The range getters from here fill the caller's UvcParamRange for the setting named by each
// method.
int Device::cameraGetRangeAntiFlickR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeAntiFlickR(range);
}

int Device::cameraGetRangeFocusAbsolute(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeFocusAbsolute(range);
}

int Device::cameraGetRangeImageBrightnessR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeImageBrightnessR(range);
}

int Device::cameraGetRangeImageContrastR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeImageContrastR(range);
}

int Device::cameraGetRangeImageHueR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeImageHueR(range);
}

int Device::cameraGetRangeImageSaturationR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeImageSaturationR(range);
}

int Device::cameraGetRangeImageSharpR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeImageSharpR(range);
}

int Device::cameraGetRangeMAEIsoR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeMAEIsoR(range);
}

int Device::cameraGetRangePAEEvBiasR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangePAEEvBiasR(range);
}

int Device::cameraGetRangeWhiteBalanceR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeWhiteBalanceR(range);
}

// Fills the zoom range with positions, which cameraSetZoomAbsoluteR does not take directly.
int Device::cameraGetRangeZoomAbsoluteR(UvcParamRange& range) {
    return d_func()->camera.cameraGetRangeZoomAbsoluteR(range);
}

// Pan and tilt are doubles passed unchanged.
int Device::cameraSetPanTiltAbsolute(double pan, double tilt) {
    return d_func()->camera.cameraSetPanTiltAbsolute(pan, tilt);
}

// The relative move takes the same two doubles, and any scaling is left to the camera group.
int Device::cameraSetPanTiltRelative(double pan, double tilt) {
    return d_func()->camera.cameraSetPanTiltRelative(pan, tilt);
}

// Unlike the other methods, it takes a position and returns the camera group's int result for it
// directly.
int Device::normalizedZoom(int position) {
    return d_func()->camera.normalizedZoom(position);
}
