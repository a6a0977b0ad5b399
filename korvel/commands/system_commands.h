#pragma once
// System management (buzzer, LED, Wi-Fi, access point, device name, connection reset), the device-level
// requests around an upgrade, and the hand-over of a file for the network upload.
#include <string>

#include "korvel/SystemTypes.h"
#include "korvel/commands/command_target.h"

namespace korvel {

class SystemCommands {
public:
    explicit SystemCommands(CommandTarget& target) : t_(target) {}

    // ---- System management ----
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

    // ---- Device-level requests ----
    // Returns the camera's first answer byte on success.
    int cameraSetIndicationForUpgradeR();
    // `mode` is a Device::DevMode: 0 (USB) or 2 (MTP); `target` 1 asks every camera on the network.
    int reqDevUpgradeR(int mode, int target);
    int reqDevChangeIpR(const std::string& address);
    // Returns the camera's first answer byte on success.
    int upgradeSetUgModeR(unsigned char mode);

    int uploadFileToAppSd(const std::string& path);

private:
    // Path 2 for one byte at offset 0, answered from `cached` on the network link.
    int getByteCachedOnNet(const char* name, uint16_t cmdId, unsigned char& value, uint8_t cached);
    // Path 2 returning the first answer byte.
    int requestFirstByte(const CommandRow& row, std::vector<uint8_t> payload);

    CommandTarget& t_;
};

} // namespace korvel
