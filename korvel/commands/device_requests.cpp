// Device-level requests around an upgrade (indication, upgrade request and mode, address change) and the
// hand-over of a host file to the network upload.
#include <filesystem>

#include "korvel/commands/call_paths.h"
#include "korvel/commands/system_commands.h"
#include "korvel/commands/system_records.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {
// Where a camera in its upgrade mode fetches its package from.
constexpr const char* kUpgradeServer = "192.168.88.20";
constexpr const char* kUpgradeBroadcast = "255.255.255.255";
constexpr uint16_t kUpgradePort = 10086;
} // namespace

int SystemCommands::requestFirstByte(const CommandRow& row, std::vector<uint8_t> payload) {
    uint8_t first = 0;
    if (protocolGet(
            t_, row, [&first](const Answer& a) { first = a.u8(0); }, std::move(payload)) != 0)
        return -1;
    return first;
}

// Sent to the camera node, not to the device node of its command set.
int SystemCommands::cameraSetIndicationForUpgradeR() {
    return requestFirstByte(CommandRow{__func__, 5, 0, 1}, {1});
}

int SystemCommands::reqDevUpgradeR(int mode, int target) {
    KLOGI("require device to upgrade: %d %d", mode, target);
    // The camera knows the USB (0) and MTP (4) upgrade modes only.
    uint8_t modeByte = 0;
    if (mode == kModeMtp)
        modeByte = 4;
    else if (mode != kModeUsb) {
        KLOGE("%s: no upgrade mode for link %d", __func__, mode);
        return -1;
    }
    std::vector<uint8_t> payload = ipv4Payload(target == 1 ? kUpgradeBroadcast : kUpgradeServer);
    ByteWriter w(7);
    w.bytes(payload.data(), payload.size()).le16(kUpgradePort).u8(modeByte);
    return protocolSetOrDirect(t_, CommandRequest{deviceRow(__func__, 3), w.take()});
}

int SystemCommands::reqDevChangeIpR(const std::string& address) {
    std::vector<uint8_t> payload = ipv4Payload(address);
    payload.push_back(2);
    return protocolSet(t_, deviceRow(__func__, 4), std::move(payload));
}

int SystemCommands::upgradeSetUgModeR(unsigned char mode) {
    return requestFirstByte(deviceRow(__func__, 7), u8Payload(mode));
}

int SystemCommands::uploadFileToAppSd(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        KLOGE("file does not exist: %s", path.c_str());
        return -1;
    }
    t_.setPendingUpload(path);
    return 0;
}

} // namespace korvel
