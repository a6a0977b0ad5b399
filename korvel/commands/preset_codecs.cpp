/*
 * Converts preset positions between PresetPosInfo and the camera's layouts: a network record with
 * a Base64 name, a float record, a compact record of int16 hundredths with box corners, a plain
 * memory-order record, and extension-unit add, delete and query blocks. encodePresetForLink picks
 * the layout by link and product type; doubles reach int16 through truncatedI16, which saturates.
 */
#include "korvel/commands/preset_codecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "korvel/base/base64.h"
#include "korvel/base/bytes.h"
#include "korvel/commands/call_paths.h"
#include "korvel/commands/command_target.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

constexpr size_t kNameCapacity = sizeof(PresetPosInfo{}.name);
constexpr size_t kXuNameLengthLimit = 50; // add block: name bytes from 11 up to the block's end
constexpr size_t kXuQueryNameLengthLimit = 48;
constexpr uint8_t kXuQueryValid = 0xAA;

// The first nameLen bytes of the name (nameLen held to the name's capacity).
std::string_view usedName(const PresetPosInfo& info) {
    // A negative nameLen yields an empty name; a larger one is cut to the name's capacity.
    const size_t length =
        static_cast<size_t>(std::clamp<int32_t>(info.nameLen, 0, static_cast<int32_t>(kNameCapacity)));
    return std::string_view(info.name, length);
}

// Stores up to kPresetNameMax bytes as the record's zero-terminated name.
void storeName(const void* bytes, size_t length, PresetPosInfo& out) {
    // Longer input is cut at kPresetNameMax bytes, and nameLen records the kept count.
    const size_t kept = std::min(length, kPresetNameMax);
    if (kept > 0) std::memcpy(out.name, bytes, kept); // an empty name may come with no buffer at all
    out.name[kept] = '\0';
    out.nameLen = static_cast<int32_t>(kept);
}

// The network, float and compact layouts send pos3 first and pos1 third; their parsers swap them
// back.
ByteWriter& reversedPositions(ByteWriter& w, const PresetPosInfo& info) {
    return w.f32le(info.pos3).f32le(info.pos2).f32le(info.pos1).f32le(info.pos4);
}

void putI16(ByteWriter& w, int16_t value) {
    w.le16(static_cast<uint16_t>(value));
}

float scaled(int32_t value, double factor) {
    return static_cast<float>(value * factor);
}

} // namespace

int16_t truncatedI16(double value) {
    // NaN maps to 0 and other values saturate then truncate: 40000.0 gives 32767, -1.7 gives -1.
    if (std::isnan(value)) return 0;
    const double limited =
        std::clamp<double>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    return static_cast<int16_t>(limited);
}

// Example: 1.234 gives 123; 400.0 saturates at 32767.
int16_t hundredths(double value) {
    return truncatedI16(value * 100.0);
}

std::vector<uint8_t> encodePresetNetwork(const PresetPosInfo& info) {
    // At most 64 name bytes: 88 characters, well inside the 127 the camera reads.
    const std::string text = base64Encode(usedName(info));
    // Layout: le32 id, a zero byte, reversed positions, box1, box2, boxSize and pos5 as floats,
    // then the Base64 name and a zero; the parser expects the name at kPresetNetworkHeaderSize.
    ByteWriter w(kPresetNetworkHeaderSize + text.size() + 1);
    w.le32(static_cast<uint32_t>(info.id)).u8(0);
    reversedPositions(w, info).f32le(info.box1).f32le(info.box2).f32le(info.boxSize).f32le(info.pos5);
    return w.bytes(text.data(), text.size()).u8(0).take();
}

std::vector<uint8_t> encodePresetFloat(const PresetPosInfo& info) {
    ByteWriter w(kPresetCompactSize);
    w.le32(static_cast<uint32_t>(info.id));
    return reversedPositions(w, info).f32le(info.pos5).take();
}

std::vector<uint8_t> encodePresetCompact(const PresetPosInfo& info) {
    ByteWriter w(kPresetCompactSize);
    w.le32(static_cast<uint32_t>(info.id));
    for (float pos : {info.pos3, info.pos2, info.pos1, info.pos4})
        putI16(w, hundredths(pos));
    // left and top are box1 and box2 in hundredths plus half of boxSize in hundredths; right and
    // bottom add box1 or box2 times 200. Example: box1 0.1, box2 0.2, boxSize 0.3 give 25, 35, 45,
    // 75.
    const double left = info.box1 * 100.0 + info.boxSize * 50.0;
    const double top = info.box2 * 100.0 + info.boxSize * 50.0;
    putI16(w, truncatedI16(left));
    putI16(w, truncatedI16(top));
    putI16(w, truncatedI16(left + info.box1 * 200.0));
    putI16(w, truncatedI16(top + info.box2 * 200.0));
    // Zero-pads the 20 written bytes up to kPresetCompactSize.
    return w.zeros(kPresetCompactSize - w.size()).take();
}

std::vector<uint8_t> encodePresetForLink(const PresetPosInfo& info, int devMode, int productType) {
    // Links other than USB and MTP use the network layout; on USB or MTP, product type 2 gets the
    // float layout and others the compact one.
    if (devMode != kModeUsb && devMode != kModeMtp) return encodePresetNetwork(info);
    return productType == 2 ? encodePresetFloat(info) : encodePresetCompact(info);
}

std::vector<uint8_t> encodePresetMemoryOrder(const PresetPosInfo& info) {
    return ByteWriter(16).f32le(info.pos1).f32le(info.pos2).f32le(info.pos3).f32le(info.pos4).take();
}

void parsePresetNetwork(const uint8_t* payload, uint8_t length, PresetPosInfo& out) {
    const Answer a(payload, length);
    // Resetting out first leaves the fields this layout lacks at zero.
    out = PresetPosInfo{};
    out.id = a.i32(0);
    out.pos3 = a.f32(5);
    out.pos2 = a.f32(9);
    out.pos1 = a.f32(13);
    out.pos4 = a.f32(17);
    out.box1 = a.f32(21);
    out.box2 = a.f32(25);
    out.boxSize = a.f32(29);
    out.pos5 = a.f32(33);
    std::string text;
    for (size_t at = kPresetNetworkHeaderSize; at < a.length() && a.u8(at) != 0; ++at)
        text.push_back(static_cast<char>(a.u8(at)));
    // A name that is not Base64 is dropped; the positions still stand.
    if (const auto name = base64Decode(text)) storeName(name->data(), name->size(), out);
}

void parsePresetFloat(const uint8_t* payload, uint8_t length, PresetPosInfo& out) {
    const Answer a(payload, length);
    out = PresetPosInfo{};
    out.id = a.i32(0);
    out.pos3 = a.f32(4);
    out.pos2 = a.f32(8);
    out.pos1 = a.f32(12);
    out.pos4 = a.f32(16);
    out.pos5 = a.f32(20);
}

void parsePresetCompact(const uint8_t* payload, uint8_t length, PresetPosInfo& out) {
    const Answer a(payload, length);
    out = PresetPosInfo{};
    out.id = a.i32(0);
    out.pos1 = scaled(a.i16(8), 0.01);
    out.pos2 = scaled(a.i16(6), 0.01);
    out.pos3 = scaled(a.i16(4), 0.01);
    out.pos4 = scaled(a.i16(10), 0.01);
    const int32_t left = a.i16(12), top = a.i16(14), right = a.i16(16), bottom = a.i16(18);
    // The spans invert the encoder's 200 scale: right - left = 20 gives box1 0.1. boxSize becomes
    // box1 + box2, which differs from the value encoded.
    out.box1 = scaled(right - left, 0.005);
    out.box2 = scaled(bottom - top, 0.005);
    out.boxSize = out.box1 + out.box2;
}

void parsePresetMemoryOrder(const uint8_t* payload, uint8_t length, PresetPosInfo& out) {
    const Answer a(payload, length);
    out = PresetPosInfo{};
    out.pos1 = a.f32(4);
    out.pos2 = a.f32(8);
    out.pos3 = a.f32(12);
    out.pos4 = a.f32(16);
}

bool presetAddBlock(const PresetPosInfo& info, platform::XuBlock& block) {
    // Refused before block is touched; the name then spans at most 49 bytes from byte 11.
    if (info.nameLen < 0 || static_cast<size_t>(info.nameLen) >= kXuNameLengthLimit) return false;
    block = {};
    // Byte 0 is operation 0 (add), byte 1 the id cut to eight bits, bytes 2 to 9 pos1 to pos4 as
    // le16 hundredths in natural order.
    block[0] = 0;
    block[1] = static_cast<uint8_t>(info.id);
    size_t at = 2;
    for (float pos : {info.pos1, info.pos2, info.pos3, info.pos4}) {
        putLe16(&block[at], static_cast<uint16_t>(hundredths(pos)));
        at += 2;
    }
    block[10] = static_cast<uint8_t>(info.nameLen);
    std::memcpy(&block[11], info.name, static_cast<size_t>(info.nameLen));
    return true;
}

platform::XuBlock presetDeleteBlock(int id) {
    platform::XuBlock block{};
    block[0] = 1;
    block[1] = static_cast<uint8_t>(id);
    return block;
}

platform::XuBlock presetQueryBlock(int id) {
    platform::XuBlock block{};
    // Operation 2 queries; byte 1 is 1 and byte 2 the id.
    block[0] = 2;
    block[1] = 1;
    block[2] = static_cast<uint8_t>(id);
    return block;
}

int parsePresetQueryBlock(const platform::XuBlock& block, PresetPosInfo& out) {
    // A valid answer opens with kXuQueryValid and 1; otherwise the call returns -1 with out
    // untouched.
    if (block[0] != kXuQueryValid || block[1] != 1) {
        KLOGE("Preset info invalid %d %d", block[0], block[1]);
        return -1;
    }
    // A nonzero byte 2 means no such preset: out gets kPresetMissingId and the call still
    // succeeds.
    if (block[2] != 0) {
        KLOGI("Preset not present %d", block[2]);
        out = PresetPosInfo{};
        out.id = kPresetMissingId;
        return 0;
    }
    const uint8_t nameLength = block[12];
    if (nameLength >= kXuQueryNameLengthLimit) {
        KLOGE("Preset info name len error %d", nameLength);
        return -1;
    }
    const Answer a(block.data(), static_cast<uint8_t>(block.size()));
    out = PresetPosInfo{};
    out.id = a.u8(3);
    // The id is byte 3; positions are hundredths at bytes 4 to 11, with pos4 read unsigned.
    out.pos1 = scaled(a.i16(4), 0.01);
    out.pos2 = scaled(a.i16(6), 0.01);
    out.pos3 = scaled(a.i16(8), 0.01);
    out.pos4 = scaled(a.u16(10), 0.01);
    storeName(&block[13], nameLength, out);
    return 0;
}

} // namespace korvel
