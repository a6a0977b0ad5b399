/*
 * AiCommands turns each AI operation into a request row named by the calling method's __func__ and
 * a command id, then hands it with its payload to a shared call path. protocolSet sends plain
 * writes, protocolGet reads single values from the answer, and callbackGet fills whole records
 * through a parser and a log step. extensionUnitSet or direct extension-unit transfers carry some
 * gimbal preset operations on product types 0 and 1. The class keeps no state beyond the
 * CommandTarget reference and reads protocol version, product type, link mode and the command
 * cache from it at each call, so one method can send different commands on different devices.
 */
#pragma once
// The AI group of typed operations (tracking, gestures, zones, hand tracking, gimbal presets and the boot
// position), each a short method naming its row and calling one call path. Device forwards its ai methods
// here; the operations' own names (their __func__) label their log texts.
#include <functional>
#include <string>

#include "korvel/AiTypes.h"
#include "korvel/CommandTypes.h"
#include "korvel/commands/command_target.h"

namespace korvel {

class AiCommands {
public:
    using Callback = std::function<void(void*, const void*)>;

    // The target is borrowed, not owned, and every method reaches the device through it, so it
    // must outlive this object.
    explicit AiCommands(CommandTarget& target) : t_(target) {}

    // ---- Gimbal motion and state ----
    int aiSetGimbalSpeedCtrlR(double first, double second, double third);
    int aiSetGimbalMotorAngleR(float first, float second, float third);
    // The record comes from one of two parsers picked by link mode, and a copy of the cached
    // gimbal state is handed to the call path with it.
    int aiGetGimbalStateR(AiGimbalStateInfo* info, Callback callback, void* context, GetMethod method);
    int aiSetGimbalStop();
    // Any nonzero reverse is sent as a set flag; the command id depends on the product type.
    int aiSetGimbalYawDirReverseR(int reverse);

    // ---- Boot position ----
    int aiSetGimbalBootPosR(const PresetPosInfo& info);
    int aiGetGimbalBootPosR(PresetPosInfo* info, Callback callback, void* context, GetMethod method);
    int aiRstGimbalBootPosR();
    int aiTrgGimbalBootPosR(bool trigger);

    // ---- Tracking, target selection and gestures ----
    int aiSetEnabledR(bool enabled);
    // Each parsed status is written back into the command cache, so later calls start from the
    // latest one.
    int aiGetAiStatusR(AiStatus* status, Callback callback, void* context, GetMethod method);
    int aiSetGestureCtrlR(bool enabled);
    int aiSetTargetSelectR(bool select);
    int aiSetTrackingModeR(AiVerticalTrackType mode);
    int aiSetGestureZoomFactorR(float factor);
    int aiSetButtonSwitchR(bool on);
    int aiSetGestureTargetSelectR(bool on);
    int aiSetGestureZoomR(bool on);
    int aiSetGestureRecord(bool on);
    // On protocol version 0 any gesture number goes out as one byte; on later versions only
    // gestures 0 to 4 are sent, and any other returns -1 with nothing sent.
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
    // Passing false deletes rather than disables: the auto group mode or the selected target.
    int aiSetAiTrackModeEnabledR(AiTrackModeType type, bool enable);
    int aiDelAutoGroupModeR();

    // ---- Zone presets ----
    int aiGetZonePresetListR(DevDataArray* list, Callback callback, void* context, GetMethod method);
    // Returns -1 for a null record without sending; the record is encoded in the float form on
    // every link.
    int aiAddZonePresetR(PresetPosInfo* info);
    int aiDelZonePresetR(int id);
    int aiUpdZonePresetUpdateR(PresetPosInfo* info);
    int aiGetZonePresetInfoWithIdR(PresetPosInfo* info, int id, Callback callback, void* context,
                                   GetMethod method);
    int aiGetZonePresetNameWithIdR(DevDataArray* name, int id, Callback callback, void* context,
                                   GetMethod method);
    int aiSetZonePresetNameWithIdR(const std::string& name, int id);
    int aiTrgZonePresetR(int id);
    int aiSetZoneTrackGimbalEnabledR(int value);

    // ---- Limited-zone tracking ----
    int aiSetLimitedZoneTrackYawMinR(float value);
    // The selector travels as one byte, so only its low eight bits reach the camera; value is
    // taken from the answer's first four bytes.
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
    int aiGetLimitedZoneTrackInitPosR(PresetPosInfo* info, int selector, Callback callback, void* context,
                                      GetMethod method);
    int aiRstLimitedZoneTrackInitPosR();
    int aiTrgLimitedZoneTrackInitPosR();
    int aiRstLimitedZoneTrackYawMinR();
    int aiRstLimitedZoneTrackYawMaxR();
    int aiRstLimitedZoneTrackPitchMinR();
    int aiRstLimitedZoneTrackPitchMaxR();
    int aiSetLimitedZoneTrackEnabledR(unsigned char value);
    int aiGetLimitedZoneTrackEnabledR(unsigned char& value);

    // ---- Gimbal presets ----
    int aiGetGimbalPresetListR(DevDataArray* list, Callback callback, void* context, GetMethod method);
    // Writes the default framing into the caller's record before sending, and on the USB and MTP
    // links follows the add with a separate naming request whose result becomes the return value.
    int aiAddGimbalPresetR(PresetPosInfo* info);
    int aiDelGimbalPresetR(int id);
    // Also overwrites the record's framing fields, and sends the protocol request even on product
    // types 0 and 1.
    int aiUpdGimbalPresetR(PresetPosInfo* info);
    int aiGetGimbalPresetInfoWithIdR(PresetPosInfo* info, int id, Callback callback, void* context,
                                     GetMethod method);
    int aiGetGimbalPresetNameWithIdR(DevDataArray* name, int id, Callback callback, void* context,
                                     GetMethod method);
    int aiSetGimbalPresetNameWithIdR(const std::string& name, int id);
    int aiTrgGimbalPresetR(int id);

    // ---- Hand tracking ----
    int aiSetHandTrackModeR(AiHandTrackType mode);
    int aiGetHandTrackStateR(AiHandTrackStateInfo* state, int selector, Callback callback, void* context,
                             GetMethod method);
    int aiSetHandTrackInitPosR(PresetPosInfo* info);
    int aiGetHandTrackInitPosR(PresetPosInfo* info, int selector, Callback callback, void* context,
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

private:
    // Product types 0 and 1 keep their gimbal presets behind extension-unit control 7.
    bool presetsOnExtensionUnit() { return t_.productType() == 0 || t_.productType() == 1; }
    // A float-form position request (zones and tracking start positions); -1 for a null record.
    int sendFloatPreset(const char* name, uint16_t cmdId, const PresetPosInfo* info);
    // A gimbal preset add or update with the framing set to 2.0.
    int sendGimbalPreset(const char* name, uint16_t cmdId, PresetPosInfo& info);
    // A float-form position answer to a request carrying one id or selector; logged as "<label>: <values>".
    int getFloatPreset(const char* name, uint16_t cmdId, std::vector<uint8_t> payload, const char* label,
                       PresetPosInfo* info, Callback callback, void* context, GetMethod method);
    int getLimitedZoneValue(const char* name, uint16_t cmdId, float& value, int selector);
    // Writes the query block and then reads the answer block on the preset control, returning -1
    // if either transfer fails.
    int queryPresetOnExtensionUnit(PresetPosInfo& info, int id);

    CommandTarget& t_;
};

} // namespace korvel
