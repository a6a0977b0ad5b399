#pragma once
// Wire forms of a stored position (PresetPosInfo): the protocol encodings by link and product, the
// extension-unit blocks of control 7, and the parse functions of the answers. In the protocol forms pos3,
// pos2 and pos1 travel in that order, followed by pos4; the extension-unit blocks keep the record order.
#include <cstdint>
#include <vector>

#include "korvel/AiTypes.h"
#include "korvel/platform/platform.h"

namespace korvel {

constexpr size_t kPresetNetworkHeaderSize = 37; // before the Base64 name and its zero
constexpr size_t kPresetCompactSize = 24;
constexpr size_t kPresetNameMax = 63; // name bytes a parse keeps
constexpr int kPresetMissingId = 255;

// Hundredths as the camera's signed 16-bit value: truncated toward zero and held to the 16-bit range (NaN:
// 0).
int16_t hundredths(double value);
// A value's signed 16-bit form, truncated toward zero and held to the 16-bit range (NaN: 0).
int16_t truncatedI16(double value);

// Network link: id, a zero byte, pos3 pos2 pos1 pos4 box1 box2 boxSize pos5 as f32, then the Base64 text of
// the first nameLen bytes of the name with a terminating zero.
std::vector<uint8_t> encodePresetNetwork(const PresetPosInfo& info);
// USB and MTP links, product type 2 (and the zone and tracking start positions everywhere): id, then pos3
// pos2 pos1 pos4 pos5 as f32.
std::vector<uint8_t> encodePresetFloat(const PresetPosInfo& info);
// USB and MTP links, other products: id, then pos3 pos2 pos1 pos4 in hundredths as i16, and the framing box
// as i16 left, top, right, bottom. Left and top are box1 × 100 + boxSize × 50 and box2 × 100 + boxSize × 50;
// right and bottom lie 2 × box1 × 100 and 2 × box2 × 100 beyond them, so that the compact parse reads box1
// and box2 back.
std::vector<uint8_t> encodePresetCompact(const PresetPosInfo& info);
// The form of a gimbal preset for the link (Device::DevMode) and product type.
std::vector<uint8_t> encodePresetForLink(const PresetPosInfo& info, int devMode, int productType);
// Protocol version 0 boot position: pos1..pos4 as f32 in record order.
std::vector<uint8_t> encodePresetMemoryOrder(const PresetPosInfo& info);

// Parse functions of the answers (payload of `length` bytes). Each writes a whole record; what the layout
// does not carry is zero.
void parsePresetNetwork(const uint8_t* payload, uint8_t length, PresetPosInfo& out);
void parsePresetFloat(const uint8_t* payload, uint8_t length, PresetPosInfo& out);
void parsePresetCompact(const uint8_t* payload, uint8_t length, PresetPosInfo& out);
void parsePresetMemoryOrder(const uint8_t* payload, uint8_t length, PresetPosInfo& out);

// Extension-unit blocks of control 7 (product types 0 and 1).
constexpr int kPresetControl = 7;
// Add: 0, id, pos1..pos4 in hundredths as i16, nameLen, the name bytes. False when nameLen is not 0..49.
bool presetAddBlock(const PresetPosInfo& info, platform::XuBlock& block);
platform::XuBlock presetDeleteBlock(int id);
platform::XuBlock presetQueryBlock(int id);
// The block read back after a query: 0 with the preset (id 255 when it does not exist), or -1 (logged) when
// the block is not a valid answer.
int parsePresetQueryBlock(const platform::XuBlock& block, PresetPosInfo& out);

} // namespace korvel
