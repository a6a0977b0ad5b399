// Audio operations: volume, voice processing, gain control, noise reduction and the input sources.
#include "korvel/commands/call_paths.h"
#include "korvel/commands/camera_commands.h"
#include "korvel/commands/record_codecs.h"

namespace korvel {

int CameraCommands::cameraSetAudioVolumeR(short volume) {
    // The short goes out as two little-endian bytes, so -1 is sent as FF FF; the getter reads them
    // back through u16 and the same cast.
    return protocolSet(t_, cameraRow(__func__, 91), ByteWriter(2).le16(static_cast<uint16_t>(volume)).take());
}
int CameraCommands::cameraGetAudioVolumeR(short& volume) {
    return protocolGet(t_, cameraRow(__func__, 90),
                       [&](const Answer& a) { volume = static_cast<short>(a.u16(0)); });
}

int CameraCommands::cameraSetAudioVQETypeR(DevAudioVQEType type) {
    return protocolSet(t_, cameraRow(__func__, 93), u8Payload(static_cast<uint8_t>(type)));
}
int CameraCommands::cameraGetAudioVQETypeR(DevAudioVQEType& type) {
    // Read as a 32-bit value at offset 0, though the setter sends one byte.
    return getI32(t_, cameraRow(__func__, 92), type);
}

int CameraCommands::cameraSetAudioAGCR(bool on) {
    // On USB with a product type other than 3, AGC goes to the extension-unit auto gain instead of
    // the protocol row.
    if (usbNotType3()) return cameraSetAudioAutoGainU(on ? 1 : 0);
    return protocolSet(t_, cameraRow(__func__, 95), u8Payload(on ? 1 : 0));
}
int CameraCommands::cameraGetAudioAGCR(bool& on) {
    return getFlag(t_, cameraRow(__func__, 94), on);
}

int CameraCommands::cameraSetAudioNoiseReduceR(bool on, int level) {
    // Same split as AGC: the extension path sends code 0x0A with one byte, the level or 0 when
    // off. The protocol payload is the flag byte followed by the level as little-endian 32 bits.
    if (usbNotType3()) return extensionUnitSet(t_, __func__, 0x0A, {static_cast<uint8_t>(on ? level : 0)});
    return protocolSet(t_, cameraRow(__func__, 97),
                       ByteWriter(5).u8(on ? 1 : 0).le32(static_cast<uint32_t>(level)).take());
}
int CameraCommands::cameraGetAudioNoiseReduceR(bool& on, int& level) {
    return protocolGet(t_, cameraRow(__func__, 96), [&](const Answer& a) {
        on = a.u8(0) != 0;
        // Level sits at offset 1, after the flag byte, as the setter writes it.
        level = a.i32(1);
    });
}

int CameraCommands::cameraSetAudioAuxInputTypeR(DevAudioAuxInputType type) {
    return protocolSet(t_, cameraRow(__func__, 99), u8Payload(static_cast<uint8_t>(type)));
}
int CameraCommands::cameraGetAudioAuxInputTypeR(DevAudioAuxInputType& type) {
    return getI32(t_, cameraRow(__func__, 98), type);
}

int CameraCommands::cameraSetAudioSourceR(int source) {
    return protocolSet(t_, cameraRow(__func__, 101), u8Payload(static_cast<uint8_t>(source)));
}
int CameraCommands::cameraGetAudioSourceR(DevAudioInputSource& source) {
    // The decoder gets the raw buffer rather than Answer's bounded reads; bytes past the answer
    // are zero because protocolGet zeroes its buffer.
    return protocolGet(t_, cameraRow(__func__, 100),
                       [&](const Answer& a) { source = decodeAudioInputSource(a.data()); });
}

int CameraCommands::cameraSetAudioSourceMuteR(bool muted) {
    return protocolSet(t_, cameraRow(__func__, 103), u8Payload(muted ? 1 : 0));
}
int CameraCommands::cameraGetAudioSourceMuteR(bool& muted) {
    return getFlag(t_, cameraRow(__func__, 102), muted);
}

int CameraCommands::cameraGetSelectedAudioSourceR(unsigned char& source) {
    return protocolGet(t_, cameraRow(__func__, 104), [&](const Answer& a) { source = a.u8(0); });
}

} // namespace korvel
