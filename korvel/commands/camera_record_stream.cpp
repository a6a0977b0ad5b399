// Recording, photo and streaming operations.
#include "korvel/commands/call_paths.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/record_codecs.h"

namespace korvel {
namespace {
// Two little-endian 32-bit words, first then second, eight bytes in all. Both the photo command
// and the video command use it.
std::vector<uint8_t> twoU32(unsigned int first, unsigned int second) {
    return ByteWriter(8).le32(first).le32(second).take();
}
} // namespace

int CameraCommands::cameraSetTakePhotosR(unsigned int first, unsigned int second) {
    return protocolSet(t_, cameraRow(__func__, 8), twoU32(first, second));
}
int CameraCommands::cameraSetVideoRecordR(unsigned int first, unsigned int second) {
    return protocolSet(t_, cameraRow(__func__, 9), twoU32(first, second));
}

int CameraCommands::cameraSetDelayTimeInTimelapse(unsigned int delay) {
    // The delay is written as a raw little-endian 32-bit word.
    return protocolSet(t_, cameraRow(__func__, 10), ByteWriter(4).le32(delay).take());
}
int CameraCommands::cameraGetDelayTimeInTimelapse(unsigned int& delay) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 11), delay, t_.commandCache().timelapseDelay);
}
// Command 12 with no payload.
int CameraCommands::cameraSetCancelDelayActionInTimelapse() {
    return protocolSet(t_, cameraRow(__func__, 12));
}

int CameraCommands::cameraSetPhotoQualityR(int quality) {
    return protocolSet(t_, cameraRow(__func__, 19), i32Payload(quality));
}
int CameraCommands::cameraSetPhotoFormatR(int format) {
    return protocolSet(t_, cameraRow(__func__, 20), i32Payload(format));
}
int CameraCommands::cameraSetRecordResolutionR(DevVideoResType resolution) {
    return protocolSet(t_, cameraRow(__func__, 21), i32Payload(resolution));
}

// Each getter and setter pair below follows one pattern. The getter uses the cached value on the
// network link and the odd-numbered request otherwise; the setter sends its enum as a 32-bit
// payload.
int CameraCommands::cameraGetRecordSplitSizeR(DevVideoSplitSizeType& size) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 22), size,
                             static_cast<DevVideoSplitSizeType>(t_.commandCache().recordSplitSize));
}
int CameraCommands::cameraSetRecordSplitSizeR(DevVideoSplitSizeType size) {
    return protocolSet(t_, cameraRow(__func__, 23), i32Payload(size));
}

int CameraCommands::cameraGetMainVideoEncoderFormatR(DevVideoEncoderFormat& format) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 24), format,
                             static_cast<DevVideoEncoderFormat>(t_.commandCache().mainVideoEncoderFormat));
}
int CameraCommands::cameraSetMainVideoEncoderFormatR(DevVideoEncoderFormat format) {
    return protocolSet(t_, cameraRow(__func__, 25), i32Payload(format));
}

int CameraCommands::cameraGetMainVideoBitrateLevelR(DevVideoBitLevelType& level) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 26), level,
                             static_cast<DevVideoBitLevelType>(t_.commandCache().mainVideoBitrateLevel));
}
int CameraCommands::cameraSetMainVideoBitrateLevelR(DevVideoBitLevelType level) {
    return protocolSet(t_, cameraRow(__func__, 27), i32Payload(level));
}

int CameraCommands::cameraGetModuleActiveR(DevActivateModuleType module, bool& active) {
    if (cachedOnNet(t_)) {
        // The reports carry module 1 only.
        active = module == 1 && t_.commandCache().moduleActive;
        return 0;
    }
    return protocolGet(
        t_, cameraRow(__func__, 29), [&](const Answer& a) { active = a.u8(0) != 0; }, i32Payload(module));
}

int CameraCommands::cameraSetKcpPreviewResolutionR(DevVideoResType resolution) {
    return protocolSet(t_, cameraRow(__func__, 30), i32Payload(resolution));
}
int CameraCommands::cameraSetNdiRtspResolutionR(DevVideoResType resolution) {
    return protocolSet(t_, cameraRow(__func__, 31), i32Payload(resolution));
}

int CameraCommands::cameraGetNdiRtspBitrateLevelR(DevVideoBitLevelType& level) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 32), level,
                             static_cast<DevVideoBitLevelType>(t_.commandCache().ndiRtspBitrateLevel));
}
int CameraCommands::cameraSetNdiRtspBitrateLevelR(DevVideoBitLevelType level) {
    return protocolSet(t_, cameraRow(__func__, 33), i32Payload(level));
}

int CameraCommands::cameraGetNdiRtspEncoderFormatR(DevVideoEncoderFormat& format) {
    return getI32CachedOnNet(t_, cameraRow(__func__, 34), format,
                             static_cast<DevVideoEncoderFormat>(t_.commandCache().ndiRtspEncoderFormat));
}
int CameraCommands::cameraSetNdiRtspEncoderFormatR(DevVideoEncoderFormat format) {
    return protocolSet(t_, cameraRow(__func__, 35), i32Payload(format));
}

int CameraCommands::cameraGetSelectNdiOrRtspR(RtspOrNdiEnabled& selection) {
    const CommandCache cache = t_.commandCache();
    // NDI wins when both flags are set, so ndiActive and rtspActive both true give RtspOrNdiNdi.
    // The cache is read even when the link is not the network.
    const auto cached = cache.ndiActive ? RtspOrNdiNdi : cache.rtspActive ? RtspOrNdiRtsp : RtspOrNdiNone;
    return getI32CachedOnNet(t_, cameraRow(__func__, 36), selection, cached);
}
int CameraCommands::cameraSetSelectNdiOrRtspR(RtspOrNdiEnabled selection) {
    return protocolSet(t_, cameraRow(__func__, 37), i32Payload(selection));
}

int CameraCommands::cameraSetBootNdiEnabledR(bool on) {
    // The flag is sent as a 32-bit 0 or 1.
    return protocolSet(t_, cameraRow(__func__, 38), i32Payload(on ? 1 : 0));
}

int CameraCommands::cameraSetHdmiInfoR(const HdmiInfo& info) {
    return protocolSet(t_, cameraRow(__func__, 50), encodeHdmiInfo(info));
}
int CameraCommands::cameraGetHdmiInfoR(HdmiInfo& info) {
    if (cachedOnNet(t_)) {
        // On the network link the whole cached HDMI record is returned; the other links decode it
        // from the answer bytes.
        info = t_.commandCache().hdmiInfo;
        return 0;
    }
    return protocolGet(t_, cameraRow(__func__, 49),
                       [&](const Answer& a) { info = decodeHdmiInfo(a.data()); });
}

int CameraCommands::cameraSetWatermarkAttributeR(bool on) {
    return protocolSet(t_, cameraRow(__func__, 52), i32Payload(on ? 1 : 0));
}
int CameraCommands::cameraGetWatermarkAttributeR(bool& on) {
    if (cachedOnNet(t_)) {
        on = t_.commandCache().watermark;
        return 0;
    }
    // Any nonzero 32-bit word at offset 0 counts as on.
    return protocolGet(t_, cameraRow(__func__, 51), [&](const Answer& a) { on = a.i32(0) != 0; });
}

int CameraCommands::cameraSetSDCardFormatR(DevSDCardFilesystemType type, unsigned long long value) {
    // The file-system type travels sign-extended to 64 bits.
    return protocolSet(
        t_, cameraRow(__func__, 107),
        ByteWriter(16).le64(static_cast<uint64_t>(static_cast<int64_t>(type))).le64(value).take());
}

} // namespace korvel
