// The AI, gimbal and system operations of Device: each forwards to the command API under the same name, so
// the operation's log texts name what the application called.
#include <utility>

#include "korvel/Device.h"
#include "korvel/device/device_private.h"
#include "korvel/link/link_messages.h"

// Every method in this file returns the AI, gimbal or system group's int result unchanged. None of
// them checks or converts its arguments, so any validation is left to the group that receives the
// call.
int Device::aiSetGimbalSpeedCtrlR(double first, double second, double third) {
    return d_func()->ai.aiSetGimbalSpeedCtrlR(first, second, third);
}

int Device::aiSetGimbalMotorAngleR(float first, float second, float third) {
    return d_func()->ai.aiSetGimbalMotorAngleR(first, second, third);
}

// This is the getter form shared by several methods below. The first pointer is the out-parameter,
// and callback, context and method go along with it. callback is taken by value and moved, so
// forwarding hands the callable on without copying it again.
int Device::aiGetGimbalStateR(AiGimbalStateInfo* info, std::function<void(void*, const void*)> callback,
                              void* context, GetMethod method) {
    return d_func()->ai.aiGetGimbalStateR(info, std::move(callback), context, method);
}

// Goes to the ai group like the other aiSetGimbal methods. The gimbal-prefixed methods near the
// end of the file use the separate gimbal group instead.
int Device::aiSetGimbalStop() {
    return d_func()->ai.aiSetGimbalStop();
}

int Device::aiSetGimbalYawDirReverseR(int reverse) {
    return d_func()->ai.aiSetGimbalYawDirReverseR(reverse);
}

// The setter takes the preset by const reference. The zone and gimbal preset adders further down
// take a non-const pointer instead.
int Device::aiSetGimbalBootPosR(const PresetPosInfo& info) {
    return d_func()->ai.aiSetGimbalBootPosR(info);
}

// The matching getter fills info through a pointer and uses the callback form.
int Device::aiGetGimbalBootPosR(PresetPosInfo* info, std::function<void(void*, const void*)> callback,
                                void* context, GetMethod method) {
    return d_func()->ai.aiGetGimbalBootPosR(info, std::move(callback), context, method);
}

// Takes no argument and forwards as is. The Trg variant on the next method takes a bool.
int Device::aiRstGimbalBootPosR() {
    return d_func()->ai.aiRstGimbalBootPosR();
}

int Device::aiTrgGimbalBootPosR(bool trigger) {
    return d_func()->ai.aiTrgGimbalBootPosR(trigger);
}

int Device::aiSetEnabledR(bool enabled) {
    return d_func()->ai.aiSetEnabledR(enabled);
}

int Device::aiGetAiStatusR(AiStatus* status, std::function<void(void*, const void*)> callback, void* context,
                           GetMethod method) {
    return d_func()->ai.aiGetAiStatusR(status, std::move(callback), context, method);
}

int Device::aiSetGestureCtrlR(bool enabled) {
    return d_func()->ai.aiSetGestureCtrlR(enabled);
}

int Device::aiSetTargetSelectR(bool select) {
    return d_func()->ai.aiSetTargetSelectR(select);
}

int Device::aiSetTrackingModeR(AiVerticalTrackType mode) {
    return d_func()->ai.aiSetTrackingModeR(mode);
}

int Device::aiSetGestureZoomFactorR(float factor) {
    return d_func()->ai.aiSetGestureZoomFactorR(factor);
}

int Device::aiSetButtonSwitchR(bool on) {
    return d_func()->ai.aiSetButtonSwitchR(on);
}

int Device::aiSetGestureTargetSelectR(bool on) {
    return d_func()->ai.aiSetGestureTargetSelectR(on);
}

int Device::aiSetGestureZoomR(bool on) {
    return d_func()->ai.aiSetGestureZoomR(on);
}

int Device::aiSetGestureRecord(bool on) {
    return d_func()->ai.aiSetGestureRecord(on);
}

// Takes both the gesture number and its enable flag as given. Nothing here limits which gesture
// numbers are accepted.
int Device::aiSetGestureCtrlIndividualR(int gesture, bool enabled) {
    return d_func()->ai.aiSetGestureCtrlIndividualR(gesture, enabled);
}

int Device::aiSetGestureDynamicZoomR(bool on) {
    return d_func()->ai.aiSetGestureDynamicZoomR(on);
}

int Device::aiSetDynamicZoomMirrorR(bool on) {
    return d_func()->ai.aiSetDynamicZoomMirrorR(on);
}

int Device::aiSetZoneTrackStateR(int state) {
    return d_func()->ai.aiSetZoneTrackStateR(state);
}

int Device::aiSetAiAutoZoomR(int on) {
    return d_func()->ai.aiSetAiAutoZoomR(on);
}

int Device::aiSetTrackSpeedTypeR(AiTrackSpeedType type) {
    return d_func()->ai.aiSetTrackSpeedTypeR(type);
}

// The two float coordinates and the int are passed in the order received.
int Device::aiSetSelectTargetByPos(float x, float y, int third) {
    return d_func()->ai.aiSetSelectTargetByPos(x, y, third);
}

// The four floats keep their order. Their meaning as a box is decided by the ai group.
int Device::aiSetSelectTargetByBox(float first, float second, float third, float fourth) {
    return d_func()->ai.aiSetSelectTargetByBox(first, second, third, fourth);
}

int Device::aiSetSelectBiggestTarget(int value) {
    return d_func()->ai.aiSetSelectBiggestTarget(value);
}

int Device::aiSetSelectCentralTarget(int value) {
    return d_func()->ai.aiSetSelectCentralTarget(value);
}

int Device::aiDelSelectedTargetR() {
    return d_func()->ai.aiDelSelectedTargetR();
}

int Device::aiSetAiTrackModeEnabledR(AiTrackModeType type, bool enable) {
    return d_func()->ai.aiSetAiTrackModeEnabledR(type, enable);
}

int Device::aiDelAutoGroupModeR() {
    return d_func()->ai.aiDelAutoGroupModeR();
}

// The list arrives through a DevDataArray pointer with the usual callback, context and method. The
// gimbal preset list at aiGetGimbalPresetListR follows the same shape.
int Device::aiGetZonePresetListR(DevDataArray* list, std::function<void(void*, const void*)> callback,
                                 void* context, GetMethod method) {
    return d_func()->ai.aiGetZonePresetListR(list, std::move(callback), context, method);
}

// The pointer is handed on without a null check.
int Device::aiAddZonePresetR(PresetPosInfo* info) {
    return d_func()->ai.aiAddZonePresetR(info);
}

int Device::aiDelZonePresetR(int id) {
    return d_func()->ai.aiDelZonePresetR(id);
}

int Device::aiUpdZonePresetUpdateR(PresetPosInfo* info) {
    return d_func()->ai.aiUpdZonePresetUpdateR(info);
}

// id selects the preset, and info is where it is written. The same id-plus-callback form is used
// for the preset name below.
int Device::aiGetZonePresetInfoWithIdR(PresetPosInfo* info, int id,
                                       std::function<void(void*, const void*)> callback, void* context,
                                       GetMethod method) {
    return d_func()->ai.aiGetZonePresetInfoWithIdR(info, id, std::move(callback), context, method);
}

int Device::aiGetZonePresetNameWithIdR(DevDataArray* name, int id,
                                       std::function<void(void*, const void*)> callback, void* context,
                                       GetMethod method) {
    return d_func()->ai.aiGetZonePresetNameWithIdR(name, id, std::move(callback), context, method);
}

// The name is passed by const reference, along with the id it applies to.
int Device::aiSetZonePresetNameWithIdR(const std::string& name, int id) {
    return d_func()->ai.aiSetZonePresetNameWithIdR(name, id);
}

int Device::aiTrgZonePresetR(int id) {
    return d_func()->ai.aiTrgZonePresetR(id);
}

int Device::aiSetZoneTrackGimbalEnabledR(int value) {
    return d_func()->ai.aiSetZoneTrackGimbalEnabledR(value);
}

int Device::aiSetLimitedZoneTrackYawMinR(float value) {
    return d_func()->ai.aiSetLimitedZoneTrackYawMinR(value);
}

// This getter and its yaw and pitch siblings fill a float reference and take a selector, with no
// callback form.
int Device::aiGetLimitedZoneTrackYawMinR(float& value, int selector) {
    return d_func()->ai.aiGetLimitedZoneTrackYawMinR(value, selector);
}

int Device::aiSetLimitedZoneTrackYawMaxR(float value) {
    return d_func()->ai.aiSetLimitedZoneTrackYawMaxR(value);
}

int Device::aiGetLimitedZoneTrackYawMaxR(float& value, int selector) {
    return d_func()->ai.aiGetLimitedZoneTrackYawMaxR(value, selector);
}

int Device::aiSetLimitedZoneTrackPitchMinR(float value) {
    return d_func()->ai.aiSetLimitedZoneTrackPitchMinR(value);
}

int Device::aiGetLimitedZoneTrackPitchMinR(float& value, int selector) {
    return d_func()->ai.aiGetLimitedZoneTrackPitchMinR(value, selector);
}

int Device::aiSetLimitedZoneTrackPitchMaxR(float value) {
    return d_func()->ai.aiSetLimitedZoneTrackPitchMaxR(value);
}

int Device::aiGetLimitedZoneTrackPitchMaxR(float& value, int selector) {
    return d_func()->ai.aiGetLimitedZoneTrackPitchMaxR(value, selector);
}

// The auto-select value is a single unsigned char. The getter after it fills one by reference.
int Device::aiSetLimitedZoneTrackAutoSelectR(unsigned char value) {
    return d_func()->ai.aiSetLimitedZoneTrackAutoSelectR(value);
}

int Device::aiGetLimitedZoneTrackAutoSelectR(unsigned char& value) {
    return d_func()->ai.aiGetLimitedZoneTrackAutoSelectR(value);
}

int Device::aiSetLimitedZoneTrackInitPosR(PresetPosInfo* info) {
    return d_func()->ai.aiSetLimitedZoneTrackInitPosR(info);
}

// Combines a selector with the callback form, unlike the float zone getters above.
int Device::aiGetLimitedZoneTrackInitPosR(PresetPosInfo* info, int selector,
                                          std::function<void(void*, const void*)> callback, void* context,
                                          GetMethod method) {
    return d_func()->ai.aiGetLimitedZoneTrackInitPosR(info, selector, std::move(callback), context, method);
}

// Each Rst and Trg method for the limited zone takes no argument and forwards directly.
int Device::aiRstLimitedZoneTrackInitPosR() {
    return d_func()->ai.aiRstLimitedZoneTrackInitPosR();
}

int Device::aiTrgLimitedZoneTrackInitPosR() {
    return d_func()->ai.aiTrgLimitedZoneTrackInitPosR();
}

int Device::aiRstLimitedZoneTrackYawMinR() {
    return d_func()->ai.aiRstLimitedZoneTrackYawMinR();
}

int Device::aiRstLimitedZoneTrackYawMaxR() {
    return d_func()->ai.aiRstLimitedZoneTrackYawMaxR();
}

int Device::aiRstLimitedZoneTrackPitchMinR() {
    return d_func()->ai.aiRstLimitedZoneTrackPitchMinR();
}

int Device::aiRstLimitedZoneTrackPitchMaxR() {
    return d_func()->ai.aiRstLimitedZoneTrackPitchMaxR();
}

// The limited-zone enabled flag is passed as an unsigned char rather than a bool.
int Device::aiSetLimitedZoneTrackEnabledR(unsigned char value) {
    return d_func()->ai.aiSetLimitedZoneTrackEnabledR(value);
}

int Device::aiGetLimitedZoneTrackEnabledR(unsigned char& value) {
    return d_func()->ai.aiGetLimitedZoneTrackEnabledR(value);
}

int Device::aiGetGimbalPresetListR(DevDataArray* list, std::function<void(void*, const void*)> callback,
                                   void* context, GetMethod method) {
    return d_func()->ai.aiGetGimbalPresetListR(list, std::move(callback), context, method);
}

// Takes a non-const pointer in the same way as aiAddZonePresetR.
int Device::aiAddGimbalPresetR(PresetPosInfo* info) {
    return d_func()->ai.aiAddGimbalPresetR(info);
}

int Device::aiDelGimbalPresetR(int id) {
    return d_func()->ai.aiDelGimbalPresetR(id);
}

int Device::aiUpdGimbalPresetR(PresetPosInfo* info) {
    return d_func()->ai.aiUpdGimbalPresetR(info);
}

// Same shape as aiGetZonePresetInfoWithIdR, applied to gimbal presets.
int Device::aiGetGimbalPresetInfoWithIdR(PresetPosInfo* info, int id,
                                         std::function<void(void*, const void*)> callback, void* context,
                                         GetMethod method) {
    return d_func()->ai.aiGetGimbalPresetInfoWithIdR(info, id, std::move(callback), context, method);
}

int Device::aiGetGimbalPresetNameWithIdR(DevDataArray* name, int id,
                                         std::function<void(void*, const void*)> callback, void* context,
                                         GetMethod method) {
    return d_func()->ai.aiGetGimbalPresetNameWithIdR(name, id, std::move(callback), context, method);
}

int Device::aiSetGimbalPresetNameWithIdR(const std::string& name, int id) {
    return d_func()->ai.aiSetGimbalPresetNameWithIdR(name, id);
}

int Device::aiTrgGimbalPresetR(int id) {
    return d_func()->ai.aiTrgGimbalPresetR(id);
}

int Device::aiSetHandTrackModeR(AiHandTrackType mode) {
    return d_func()->ai.aiSetHandTrackModeR(mode);
}

// state is the out-parameter and selector picks what is read, followed by the callback form.
int Device::aiGetHandTrackStateR(AiHandTrackStateInfo* state, int selector,
                                 std::function<void(void*, const void*)> callback, void* context,
                                 GetMethod method) {
    return d_func()->ai.aiGetHandTrackStateR(state, selector, std::move(callback), context, method);
}

int Device::aiSetHandTrackInitPosR(PresetPosInfo* info) {
    return d_func()->ai.aiSetHandTrackInitPosR(info);
}

int Device::aiGetHandTrackInitPosR(PresetPosInfo* info, int selector,
                                   std::function<void(void*, const void*)> callback, void* context,
                                   GetMethod method) {
    return d_func()->ai.aiGetHandTrackInitPosR(info, selector, std::move(callback), context, method);
}

int Device::aiRstHandTrackInitPosR() {
    return d_func()->ai.aiRstHandTrackInitPosR();
}

int Device::aiTrgHandTrackInitPosR() {
    return d_func()->ai.aiTrgHandTrackInitPosR();
}

// The four hand-zone setters each forward one float.
int Device::aiSetHandZoneYawMinR(float value) {
    return d_func()->ai.aiSetHandZoneYawMinR(value);
}

int Device::aiSetHandZoneYawMaxR(float value) {
    return d_func()->ai.aiSetHandZoneYawMaxR(value);
}

int Device::aiSetHandZonePitchMinR(float value) {
    return d_func()->ai.aiSetHandZonePitchMinR(value);
}

int Device::aiSetHandZonePitchMaxR(float value) {
    return d_func()->ai.aiSetHandZonePitchMaxR(value);
}

// The four Rst methods here have no arguments. Their order in the file differs from the setters
// above but has no effect.
int Device::aiRstHandZoneYawMaxR() {
    return d_func()->ai.aiRstHandZoneYawMaxR();
}

int Device::aiRstHandZoneYawMinR() {
    return d_func()->ai.aiRstHandZoneYawMinR();
}

int Device::aiRstHandZonePitchMaxR() {
    return d_func()->ai.aiRstHandZonePitchMaxR();
}

int Device::aiRstHandZonePitchMinR() {
    return d_func()->ai.aiRstHandZonePitchMinR();
}

int Device::aiSetHandTrackGimbalEnabledR(int value) {
    return d_func()->ai.aiSetHandTrackGimbalEnabledR(value);
}

// Uses the gimbal group. attitude is a float pointer handed on as is; how many values it receives
// is decided by that group.
int Device::gimbalGetAttitudeInfoR(float* attitude, std::function<void(void*, const void*)> callback,
                                   void* context, GetMethod method) {
    return d_func()->gimbal.gimbalGetAttitudeInfoR(attitude, std::move(callback), context, method);
}

int Device::gimbalRstPosR() {
    return d_func()->gimbal.gimbalRstPosR();
}

int Device::gimbalSpeedCtrlR(double first, double second, double third) {
    return d_func()->gimbal.gimbalSpeedCtrlR(first, second, third);
}

// The six floats are passed in their received order.
int Device::gimbalSetSpeedPositionR(float first, float second, float third, float fourth, float fifth,
                                    float sixth) {
    return d_func()->gimbal.gimbalSetSpeedPositionR(first, second, third, fourth, fifth, sixth);
}

// From here the calls go to the system group.
int Device::sysMgSetWifiModeR(unsigned char mode) {
    return d_func()->system.sysMgSetWifiModeR(mode);
}

int Device::sysMgGetWifiModeR(unsigned char& mode) {
    return d_func()->system.sysMgGetWifiModeR(mode);
}

// This getter fills a WifiInfo through a pointer, without the callback form.
int Device::sysMgGetApStatus(WifiInfo* info) {
    return d_func()->system.sysMgGetApStatus(info);
}

// Enabling and disabling the buzzer are separate argument-free calls. Its state is read back as a
// DevBuzzerStatus.
int Device::sysMgSetBuzzerEnabledR() {
    return d_func()->system.sysMgSetBuzzerEnabledR();
}

int Device::sysMgSetBuzzerDisabledR() {
    return d_func()->system.sysMgSetBuzzerDisabledR();
}

int Device::sysMgGetBuzzerEnabledR(DevBuzzerStatus& status) {
    return d_func()->system.sysMgGetBuzzerEnabledR(status);
}

int Device::sysMgSetLedBrightnessR(unsigned char brightness) {
    return d_func()->system.sysMgSetLedBrightnessR(brightness);
}

// The brightness byte is filled by reference.
int Device::sysMgGetLedBrightnessR(unsigned char& brightness) {
    return d_func()->system.sysMgGetLedBrightnessR(brightness);
}

int Device::sysMgGetLedEnabledR(unsigned char& enabled) {
    return d_func()->system.sysMgGetLedEnabledR(enabled);
}

int Device::sysMgSetLedEnabledR(unsigned char enabled) {
    return d_func()->system.sysMgSetLedEnabledR(enabled);
}

int Device::sysMgSetDeviceNameR(const std::string& name) {
    return d_func()->system.sysMgSetDeviceNameR(name);
}

// The name is written into the caller's string.
int Device::sysMgGetDeviceNameR(std::string& name) {
    return d_func()->system.sysMgGetDeviceNameR(name);
}

int Device::sysMgSetResetConnectionR() {
    return d_func()->system.sysMgSetResetConnectionR();
}

int Device::cameraSetIndicationForUpgradeR() {
    return d_func()->system.cameraSetIndicationForUpgradeR();
}

// mode reuses the Device's DevMode type, and target is passed alongside it.
int Device::reqDevUpgradeR(DevMode mode, int target) {
    return d_func()->system.reqDevUpgradeR(mode, target);
}

int Device::reqDevChangeIpR(const std::string& address) {
    return d_func()->system.reqDevChangeIpR(address);
}

int Device::upgradeSetUgModeR(unsigned char mode) {
    return d_func()->system.upgradeSetUgModeR(mode);
}

// The path is handed to the system group unchanged.
int Device::uploadFileToAppSd(const std::string& path) {
    return d_func()->system.uploadFileToAppSd(path);
}

int Device::downloadLogFromDevice(const std::string& directory) {
    // This is the only method in the file that checks anything. With no connection it returns -1
    // without calling out; otherwise it calls the free function with a reference to the connection
    // instead of going through a command group.
    return d_func()->conn ? korvel::downloadLogFromDevice(*d_func()->conn, directory) : -1;
}
