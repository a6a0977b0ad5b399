/*
 * Decodes the camera's range answer into the range table: after skipping four leading bytes, it
 * reads min, max, default and step as little-endian i32 for each kind in kAnswer's order, scales
 * gain down, marks each range valid and logs it.
 */
#include "korvel/commands/image_param_ranges.h"

#include "korvel/base/bytes.h"
#include "korvel/log/log.h"

namespace korvel {
namespace {

// Pairs a range kind with its debug log format; the entry's position in kAnswer fixes where that
// kind's 16 bytes sit in the answer.
struct AnswerEntry {
    RangeKind kind;
    const char* logFormat;
};

// In answer order: after 4 leading bytes, four i32 per range.
constexpr AnswerEntry kAnswer[kRangeKindCount] = {
    {RangeKind::ExposureAbsolute, "uvc_.exposure_abs_range_: %d %d %d %d"},
    {RangeKind::FocusAbsolute, "uvc_.focus_abs_range_: %d %d %d %d"},
    {RangeKind::ZoomAbsolute, "uvc_.zoom_abs_range_: %d %d %d %d"},
    {RangeKind::PanAbsolute, "uvc_.pan_abs_range_: %d %d %d %d"},
    {RangeKind::PanRelative, "uvc_.pan_rel_range_: %d %d %d %d"},
    {RangeKind::TiltAbsolute, "uvc_.tilt_abs_range_: %d %d %d %d"},
    {RangeKind::TiltRelative, "uvc_.tilt_rel_range_: %d %d %d %d"},
    {RangeKind::BacklightCompensation, "uvc_.backlight_range_: %d %d %d %d"},
    {RangeKind::Brightness, "uvc_.brightness_range_: %d %d %d %d"},
    {RangeKind::Contrast, "uvc_.contrast_range_: %d %d %d %d"},
    {RangeKind::Gain, "uvc_.gain_range_: %d %d %d %d"},
    {RangeKind::PowerLineFrequency, "uvc_.power_line_freq_range_: %d %d %d %d"},
    {RangeKind::Hue, "uvc_.hue_range_: %d %d %d %d"},
    {RangeKind::Saturation, "uvc_.saturation_range_: %d %d %d %d"},
    {RangeKind::Sharpness, "uvc_.sharpness_range_: %d %d %d %d"},
    {RangeKind::WhiteBalanceTemperature, "uvc_.white_balance_temp_range_: %d %d %d %d"},
};

} // namespace

bool storeImageParamRanges(const uint8_t* answer, size_t length, RangeTable& table) {
    // The loop reads exactly kImageParamRangeAnswerSize bytes, so this check covers every read
    // below; a null or short answer stores nothing.
    if (!answer || length < kImageParamRangeAnswerSize) return false;
    ByteReader reader(answer, length);
    reader.skip(4);
    for (const AnswerEntry& entry : kAnswer) {
        UvcParamRange range;
        range.min = static_cast<int32_t>(reader.le32());
        range.max = static_cast<int32_t>(reader.le32());
        range.def = static_cast<int32_t>(reader.le32());
        range.step = static_cast<int32_t>(reader.le32());
        // The camera reports gain in hundredths.
        if (entry.kind == RangeKind::Gain) {
            // Integer division truncates toward zero: a wire minimum of 150 becomes 1 and -250
            // becomes -2.
            range.min /= 100;
            range.max /= 100;
            range.def /= 100;
            range.step /= 100;
        }
        range.flags = 0;
        range.valid = true;
        table[entry.kind] = range;
        // Logged as min, max, step, default, which differs from the wire order of default before
        // step.
        logPrint(kLogDebug, entry.logFormat, range.min, range.max, range.step, range.def);
    }
    return true;
}

} // namespace korvel
