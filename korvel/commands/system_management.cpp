// System management: Wi-Fi mode and access point, buzzer, LED, device name and connection reset.
#include "korvel/commands/call_paths.h"
#include "korvel/commands/system_commands.h"
#include "korvel/commands/system_records.h"
#include "korvel/log/log.h"

namespace korvel {

int SystemCommands::getByteCachedOnNet(const char* name, uint16_t cmdId, unsigned char& value,
                                       uint8_t cached) {
    // On the network link no request is sent and the value comes from the command cache the caller
    // passes as `cached`; other links read byte 0 of the answer.
    if (cachedOnNet(t_)) {
        value = cached;
        return 0;
    }
    return protocolGet(t_, systemRow(name, cmdId), [&value](const Answer& a) { value = a.u8(0); });
}

int SystemCommands::sysMgSetWifiModeR(unsigned char mode) {
    return protocolSet(t_, systemRow(__func__, 0), u8Payload(mode));
}
int SystemCommands::sysMgGetWifiModeR(unsigned char& mode) {
    return getByteCachedOnNet(__func__, 1, mode, t_.commandCache().wifiMode);
}

int SystemCommands::sysMgGetApStatus(WifiInfo* info) {
    if (!info) return -1;
    // decodeWifiInfo sets this false when the block is shorter than kApBlockSize and then leaves
    // *info untouched, so a short answer is reported separately from a failed request.
    bool complete = true;
    if (protocolGet(t_, systemRow(__func__, 12),
                    [&](const Answer& a) { complete = decodeWifiInfo(a.data(), a.length(), *info); }) != 0)
        return -1;
    if (!complete) {
        KLOGE("%s: access-point block shorter than %zu bytes", __func__, kApBlockSize);
        return -1;
    }
    return 0;
}

int SystemCommands::sysMgSetBuzzerEnabledR() {
    return protocolSet(t_, systemRow(__func__, 13));
}
int SystemCommands::sysMgSetBuzzerDisabledR() {
    return protocolSet(t_, systemRow(__func__, 14));
}
int SystemCommands::sysMgGetBuzzerEnabledR(DevBuzzerStatus& status) {
    // On the network link the cached boolean is turned into the DevBuzzerStatus value; other links
    // read an i32 from the answer.
    return getI32CachedOnNet(t_, systemRow(__func__, 15), status,
                             t_.commandCache().buzzerEnabled ? DevBuzzerEnabled : DevBuzzerDisabled);
}

int SystemCommands::sysMgSetLedBrightnessR(unsigned char brightness) {
    // Product type 2 takes brightness as a one-byte extension-unit write to control 0x1A rather
    // than protocol command 16.
    if (t_.productType() == 2) return extensionUnitSet(t_, __func__, 0x1A, {brightness});
    return protocolSet(t_, systemRow(__func__, 16), u8Payload(brightness));
}
int SystemCommands::sysMgGetLedBrightnessR(unsigned char& brightness) {
    return getByteCachedOnNet(__func__, 17, brightness, t_.commandCache().ledBrightness);
}
int SystemCommands::sysMgGetLedEnabledR(unsigned char& enabled) {
    return getByteCachedOnNet(__func__, 18, enabled, t_.commandCache().ledEnabled);
}
int SystemCommands::sysMgSetLedEnabledR(unsigned char enabled) {
    return protocolSet(t_, systemRow(__func__, 19), u8Payload(enabled));
}

int SystemCommands::sysMgSetDeviceNameR(const std::string& name) {
    std::vector<uint8_t> payload = encodeDeviceName(name);
    // encodeDeviceName returns an empty vector only for a name over kDeviceNameMax bytes; an empty
    // name still gives a full 40-byte payload.
    if (payload.empty()) {
        KLOGE("%s: name of %zu characters is longer than %zu", __func__, name.size(), kDeviceNameMax);
        return -1;
    }
    return protocolSet(t_, systemRow(__func__, 20), std::move(payload));
}
int SystemCommands::sysMgGetDeviceNameR(std::string& name) {
    // The decoder keeps no more name bytes than arrived after offset 8, and an answer shorter than
    // 8 bytes gives an empty name.
    return protocolGet(t_, systemRow(__func__, 21),
                       [&name](const Answer& a) { name = decodeDeviceName(a.data(), a.length()); });
}

int SystemCommands::sysMgSetResetConnectionR() {
    return protocolSet(t_, systemRow(__func__, 22));
}

} // namespace korvel
