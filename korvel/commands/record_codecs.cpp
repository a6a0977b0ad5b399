/*
 * Converts the HDMI, schedule and audio-source records to and from fixed-size byte blocks: the
 * record's data array comes first, and the 32-bit value follows little-endian at offset 16. The
 * decoders take a bare pointer and no length, so the caller must supply a block of the full size.
 */
#include "korvel/commands/record_codecs.h"

#include <cstring>

#include "korvel/base/bytes.h"

namespace korvel {

std::vector<uint8_t> encodeHdmiInfo(const HdmiInfo& info) {
    return ByteWriter(kHdmiInfoSize).bytes(info.data, sizeof info.data).le32(info.value).take();
}

HdmiInfo decodeHdmiInfo(const uint8_t* bytes) {
    HdmiInfo info;
    std::memcpy(info.data, bytes, sizeof info.data);
    info.value = getLe32(bytes + 16);
    return info;
}

std::vector<uint8_t> encodeScheduledInfo(const DevScheduledInfo& info) {
    return ByteWriter(kScheduledInfoSize)
        .bytes(info.data, sizeof info.data)
        .le32(info.value)
        .u8(info.flag)
        .take();
}

DevScheduledInfo decodeScheduledInfo(const uint8_t* bytes) {
    DevScheduledInfo info;
    std::memcpy(info.data, bytes, sizeof info.data);
    info.value = getLe32(bytes + 16);
    // The flag is the byte right after the value, which makes the block 21 bytes.
    info.flag = bytes[20];
    return info;
}

DevAudioInputSource decodeAudioInputSource(const uint8_t* bytes) {
    DevAudioInputSource source;
    // Only the data array is copied, so the source buffer must hold at least that many bytes.
    std::memcpy(source.data, bytes, sizeof source.data);
    return source;
}

} // namespace korvel
