/*
 * Converts presets between the byte forms the simulated camera accepts and returns, and picks the
 * form from the link and the product type. readPreset and writePreset mirror each other for the
 * Network, Compact and Float forms, and each of those forms puts the first three position values
 * on the wire in reverse order. readPresetName and writePresetName do the same for names. The
 * remaining functions build fixed answers for AI status, gimbal state and attitude.
 */
#include "sim/preset_forms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvel/base/base64.h"
#include "korvel/base/bytes.h"

namespace camsim {
namespace {

// The network form is the id (4 bytes), one zero byte and eight f32 (32 bytes), so the Base64 name
// and its terminating zero start at byte 37.
constexpr size_t kNetworkHeader = 37;
// Both fixed forms take 24 bytes. Compact holds the id, four i16 positions, four i16 box values
// and four zero bytes; Float holds the id and five f32.
constexpr size_t kFixedForm = 24;
constexpr size_t kMemoryOrder = 16;

float f32At(const std::vector<uint8_t>& p, size_t at) {
    const uint32_t bits = korvel::getLe32(&p[at]);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
int16_t i16At(const std::vector<uint8_t>& p, size_t at) {
    return static_cast<int16_t>(korvel::getLe16(&p[at]));
}
// The value is clamped before rounding, so out-of-range values saturate: 400.0 × 100 gives 32767,
// and -0.125 × 100 rounds away from zero to -13.
int16_t toI16(double v) {
    return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}
void putI16(korvel::ByteWriter& w, double v) {
    w.le16(static_cast<uint16_t>(toI16(v)));
}
bool validId(int32_t id) {
    return id >= 0 && id <= kMaxPresetId;
}

// The Base64 text from `at` to a zero that ends the payload.
std::optional<std::string> base64Text(const std::vector<uint8_t>& p, size_t at) {
    // The payload must end in a zero and contain no other zero, so the text is exactly the bytes
    // from at up to the final byte.
    if (p.size() <= at || p.back() != 0) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(&p[at]), p.size() - at - 1);
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const auto bytes = korvel::base64Decode(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The network form's framing of a preset that came in the compact form: half the box's sides.
std::array<float, 3> framingOf(const StoredPreset& p) {
    // An all-zero box means the preset carries its own framing. Otherwise box {0, 0, 200, 100}
    // gives half sides of 1.0 and 0.5, with a sum of 1.5.
    if (p.box == std::array<int16_t, 4>{}) return p.framing;
    const float half1 = static_cast<float>(p.box[2] - p.box[0]) / 200.0f;
    const float half2 = static_cast<float>(p.box[3] - p.box[1]) / 200.0f;
    return {half1, half2, half1 + half2};
}

} // namespace

PresetForm presetFormOf(Link link, int productType) {
    if (link == Link::Network) return PresetForm::Network;
    return productType == 2 ? PresetForm::Float : PresetForm::Compact;
}

// Unlike presetFormOf, this uses the network form on every link except USB, MTP included.
PresetForm presetQueryFormOf(Link link, int productType) {
    if (link != Link::Usb) return PresetForm::Network;
    return productType == 2 ? PresetForm::Float : PresetForm::Compact;
}

PresetForm bootPositionFormOf(Link link, int productType) {
    if (productType == 2) return PresetForm::Float;
    return link == Link::Network ? PresetForm::Network : PresetForm::Compact;
}

std::optional<StoredPreset> readPreset(PresetForm form, const std::vector<uint8_t>& p) {
    StoredPreset preset;
    switch (form) {
    case PresetForm::Network: {
        if (p.size() < kNetworkHeader + 1) return std::nullopt;
        auto name = base64Text(p, kNetworkHeader);
        if (!name) return std::nullopt;
        preset.id = static_cast<int32_t>(korvel::getLe32(&p[0]));
        preset.pos = {f32At(p, 13), f32At(p, 9), f32At(p, 5), f32At(p, 17), f32At(p, 33)};
        preset.framing = {f32At(p, 21), f32At(p, 25), f32At(p, 29)};
        preset.name = std::move(*name);
        break;
    }
    case PresetForm::Compact:
        if (p.size() != kFixedForm) return std::nullopt;
        preset.id = static_cast<int32_t>(korvel::getLe32(&p[0]));
        // Values are hundredths, so an i16 of 1234 becomes 12.34; this form does not carry the
        // fifth value, which stays 0.
        preset.pos = {i16At(p, 8) / 100.0f, i16At(p, 6) / 100.0f, i16At(p, 4) / 100.0f, i16At(p, 10) / 100.0f,
                      0};
        preset.box = {i16At(p, 12), i16At(p, 14), i16At(p, 16), i16At(p, 18)};
        break;
    case PresetForm::Float:
        if (p.size() != kFixedForm) return std::nullopt;
        preset.id = static_cast<int32_t>(korvel::getLe32(&p[0]));
        preset.pos = {f32At(p, 12), f32At(p, 8), f32At(p, 4), f32At(p, 16), f32At(p, 20)};
        break;
    // The memory-order form carries no id, so it returns before the id range check and keeps the
    // default id.
    case PresetForm::MemoryOrder:
        if (p.size() != kMemoryOrder) return std::nullopt;
        preset.pos = {f32At(p, 0), f32At(p, 4), f32At(p, 8), f32At(p, 12), 0};
        return preset;
    }
    if (!validId(preset.id)) return std::nullopt;
    return preset;
}

std::vector<uint8_t> writePreset(PresetForm form, const StoredPreset& s) {
    korvel::ByteWriter w(kNetworkHeader + 90);
    const auto& pos = s.pos;
    switch (form) {
    case PresetForm::Network: {
        const auto framing = framingOf(s);
        w.le32(static_cast<uint32_t>(s.id)).u8(0);
        w.f32le(pos[2]).f32le(pos[1]).f32le(pos[0]).f32le(pos[3]);
        w.f32le(framing[0]).f32le(framing[1]).f32le(framing[2]).f32le(pos[4]);
        const std::string text = korvel::base64Encode(s.name);
        return w.bytes(text.data(), text.size()).u8(0).take();
    }
    case PresetForm::Compact:
        w.le32(static_cast<uint32_t>(s.id));
        for (float v : {pos[2], pos[1], pos[0], pos[3]})
            putI16(w, v * 100.0);
        for (int16_t v : s.box)
            w.le16(static_cast<uint16_t>(v));
        return w.zeros(4).take();
    case PresetForm::Float:
        w.le32(static_cast<uint32_t>(s.id));
        return w.f32le(pos[2]).f32le(pos[1]).f32le(pos[0]).f32le(pos[3]).f32le(pos[4]).take();
    case PresetForm::MemoryOrder:
        return w.zeros(4).f32le(pos[0]).f32le(pos[1]).f32le(pos[2]).f32le(pos[3]).take();
    }
    return {};
}

std::optional<PresetName> readPresetName(Link link, const std::vector<uint8_t>& p) {
    if (p.size() < 4) return std::nullopt;
    PresetName out;
    out.id = static_cast<int32_t>(korvel::getLe32(&p[0]));
    if (link == Link::Network) {
        auto name = base64Text(p, 4);
        if (!name) return std::nullopt;
        out.name = std::move(*name);
    } else {
        out.name.assign(p.begin() + 4, p.end());
    }
    // The length is checked after Base64 decoding, so the limit applies to the name's own bytes.
    if (out.name.size() > kMaxPresetName || !validId(out.id)) return std::nullopt;
    return out;
}

std::vector<uint8_t> writePresetName(Link link, const std::string& name) {
    // No id is written here; off the network link the name goes out as raw bytes with no
    // terminator.
    if (link != Link::Network) return std::vector<uint8_t>(name.begin(), name.end());
    const std::string text = korvel::base64Encode(name);
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> aiStatusAnswerOf(int productType) {
    const bool v3 = productType == 2 || productType == 3 || productType == 7;
    if (!v3) {
        // Flags at 30 and 31, the zoom as f32 at 33.
        std::vector<uint8_t> out(39, 0);
        out[30] = 1;
        korvel::putLe32(&out[33], 0x3F800000);
        return out;
    }
    // Mode type at 0, flags from 3, the zoom as u16 at 7: tenths on product type 2, hundredths on the others.
    std::vector<uint8_t> out(12, 0);
    out[0] = 1;
    out[3] = 1;
    // The existing units make both values a zoom of 1: 10 tenths and 100 hundredths.
    korvel::putLe16(&out[7], productType == 2 ? 10 : 100);
    return out;
}

std::vector<uint8_t> gimbalStateAnswer(Link link, const std::array<float, 9>& state) {
    korvel::ByteWriter w(36);
    for (float v : state) {
        if (link == Link::Usb)
            putI16(w, v * 10.0);
        else
            w.f32le(v);
    }
    return w.take();
}

std::vector<uint8_t> attitudeAnswer(bool v3, const std::array<float, 9>& state) {
    korvel::ByteWriter w(12);
    if (v3) w.zeros(6);
    // Only state entries 3 to 5 are sent, as i16 hundredths, and six zero bytes lead them when v3
    // is set.
    for (size_t i = 3; i < 6; ++i)
        putI16(w, state[i] * 100.0);
    return w.take();
}

} // namespace camsim
