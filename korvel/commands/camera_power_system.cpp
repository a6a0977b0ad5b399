// Power, time and system operations: factory settings, run and boot status, USB mode, the camera clock,
// sleep scheduling and log preparation.
#include "korvel/base/clock.h"
#include "korvel/commands/call_paths.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/record_codecs.h"
#include "korvel/commands/zoom_and_motion.h"

namespace korvel {

// Command 1 with no payload.
int CameraCommands::cameraSetFactorySettingsR() {
    return protocolSet(t_, cameraRow(__func__, 1));
}
// Same command as the previous one; the one-byte payload tells the camera to restore.
int CameraCommands::cameraSetRestoreFactorySettingsR() {
    return protocolSet(t_, cameraRow(__func__, 1), {1});
}

int CameraCommands::cameraSetDevRunStatusR(DevStatus status) {
    // Protocol versions above 0 send an inverted 32-bit flag: a status of 1 sends 0, and any other
    // status sends 1. Version 0 sends two bytes, 1 and then the status itself.
    if (t_.protoVer() != 0) return protocolSet(t_, cameraRow(__func__, 2), i32Payload(status != 1 ? 1 : 0));
    return protocolSet(t_, cameraRow(__func__, 2), {1, static_cast<uint8_t>(status)});
}

int CameraCommands::cameraSetBootStatus(bool flag, unsigned int first, unsigned int second,
                                        unsigned int third) {
    // The payload is sixteen bytes: the flag as 0 or 1, then the three values, each as a
    // little-endian 32-bit word.
    return protocolSet(t_, cameraRow(__func__, 17),
                       ByteWriter(16).le32(flag ? 1 : 0).le32(first).le32(second).le32(third).take());
}
int CameraCommands::cameraGetBootStatus(bool& flag, unsigned int& first, unsigned int& second,
                                        unsigned int& third) {
    if (cachedOnNet(t_)) {
        // The cache is copied once, so all four outputs come from the same snapshot.
        const CommandCache cache = t_.commandCache();
        flag = cache.bootFlag;
        first = cache.bootValues[0];
        second = cache.bootValues[1];
        third = cache.bootValues[2];
        return 0;
    }
    return protocolGet(t_, cameraRow(__func__, 18), [&](const Answer& a) {
        // The answer mirrors the setter's layout: the flag is any nonzero byte at offset 0, and
        // the values are at offsets 4, 8 and 12.
        flag = a.u8(0) != 0;
        first = a.u32(4);
        second = a.u32(8);
        third = a.u32(12);
    });
}

int CameraCommands::cameraSetUSBModeR(DevUSBModeType mode) {
    return protocolSet(t_, cameraRow(__func__, 106), i32Payload(mode));
}
int CameraCommands::cameraGetUSBModeR(DevUSBModeType& mode) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 105), mode,
                             static_cast<DevUSBModeType>(t_.commandCache().usbMode));
}

int CameraCommands::cameraSetSystemTimeR(unsigned int seconds, unsigned int microseconds, int zone) {
    // The zone is cast to unsigned so its bits travel as they are; the getter reads them back as a
    // signed 32-bit value.
    return protocolSet(
        t_, cameraRow(__func__, 108),
        ByteWriter(12).le32(seconds).le32(microseconds).le32(static_cast<uint32_t>(zone)).take());
}

int CameraCommands::cameraGetSystemTimeR(unsigned int& seconds, unsigned int& microseconds, int& zone) {
    // This test is devMode()==kModeNet directly, not cachedOnNet. Every other link asks the camera
    // with command 109.
    if (t_.devMode() == kModeNet) {
        // The reported clock has moved on since the report arrived.
        const CommandCache cache = t_.commandCache();
        const int64_t nowNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        // The cached time is advanced by the nanoseconds elapsed since it was stamped. For
        // example, a stamp of 2,000,000,000 ns and a clock reading of 5,000,000,000 ns advance it
        // by three seconds.
        const SystemTime now = advanceSystemTime(cache.systemTime, nowNs - cache.systemTimeStampNs);
        seconds = now.seconds;
        microseconds = now.microseconds;
        zone = now.zone;
        return 0;
    }
    return protocolGet(t_, cameraRow(__func__, 109), [&](const Answer& a) {
        seconds = a.u32(0);
        microseconds = a.u32(4);
        zone = a.i32(8);
    });
}

int CameraCommands::cameraSetPowerCtrlActionR(DevPowerCtrlActionType action) {
    return protocolSet(t_, cameraRow(__func__, 110), i32Payload(action));
}

int CameraCommands::cameraGetAutoSleepTimeR(unsigned int& time) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 111), time, t_.commandCache().autoSleepTime);
}
int CameraCommands::cameraSetAutoSleepTimeR(unsigned int time) {
    // The sleep time is written as a raw little-endian 32-bit word, not through i32Payload.
    return protocolSet(t_, cameraRow(__func__, 112), ByteWriter(4).le32(time).take());
}

int CameraCommands::cameraGetUsbPlugEnabledR(DevUsbPlugStatus& status) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 113), status,
                             static_cast<DevUsbPlugStatus>(t_.commandCache().usbPlugEnabled));
}
int CameraCommands::cameraSetUsbPlugEnabledR(DevUsbPlugStatus status) {
    return protocolSet(t_, cameraRow(__func__, 114), i32Payload(status));
}

namespace {
// Shared by the sleep and resume getters. Each passes its own command and its own cached schedule,
// and off the network link the answer is decoded into info.
int getSchedule(CommandTarget& t, const CommandRow& row, DevScheduledInfo& info,
                const DevScheduledInfo& cached) {
    if (cachedOnNet(t)) {
        info = cached;
        return 0;
    }
    return protocolGet(t, row, [&](const Answer& a) { info = decodeScheduledInfo(a.data()); });
}
} // namespace

int CameraCommands::cameraGetScheduledSleepR(DevScheduledInfo& info) {
    return getSchedule(t_, cameraRow(__func__, 116), info, t_.commandCache().scheduledSleep);
}
int CameraCommands::cameraSetScheduledSleepR(const DevScheduledInfo& info) {
    return protocolSet(t_, cameraRow(__func__, 117), encodeScheduledInfo(info));
}
int CameraCommands::cameraGetScheduledResumeR(DevScheduledInfo& info) {
    return getSchedule(t_, cameraRow(__func__, 118), info, t_.commandCache().scheduledResume);
}
int CameraCommands::cameraSetScheduledResumeR(const DevScheduledInfo& info) {
    return protocolSet(t_, cameraRow(__func__, 119), encodeScheduledInfo(info));
}

int CameraCommands::cameraSetPrepareLogR() {
    if (t_.productType() == 3) {
        // Product type 3 sends command 115 with no payload and does not wait; any result of 0 or
        // more counts as success.
        const int rc = t_.sendMsgAsyncDirectly(CommandRequest{cameraRow(__func__, 115), {}});
        if (rc < 0) {
            logOperationError(__func__, rc);
            return -1;
        }
        return 0;
    }
    // Older firmware gathers its logs through two shell lines sent as command 0 (byte 20: run the text).
    const CommandRow row = cameraRow(__func__, 0);
    const auto shellLine = [&](std::string_view line) {
        // The payload is the byte 20 followed by the text of the line with no terminating zero.
        // The request is pinned to the USB mode.
        CommandRequest request{row, ByteWriter(1 + line.size()).u8(20).bytes(line.data(), line.size()).take(),
                               kModeUsb};
        return protocolSetOrDirect(t_, request, true);
    };
    // When the first line fails, the second is never sent.
    if (shellLine("cp /app/private/LogFac* /log/ai/ -rf &") != 0) return -1;
    Clock::sleepMs(500);
    return shellLine("cp /factory/*.json /log/ai/ &");
}

} // namespace korvel
