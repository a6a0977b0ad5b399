/*
 * Holds the named controls, each a bundle of a getter, a parser that turns `set` words into a
 * ready device call, an optional read refusal and an optional range reader. prepareGet and
 * prepareSet look a name up and return closures that only touch the device: every word is parsed
 * at prepare time. The image controls share one builder over Device member-function pointers, and
 * white balance, exposure and focus share another for auto-or-value controls. The table is built
 * once on first use, and findControl hands out pointers into it that stay valid for the process.
 */
#include "korvelctl/controls.h"

#include <climits>
#include <cstdio>

#include <korvel/korvel.h>

#include "korvelctl/value_parse.h"

namespace korvelctl {
namespace {

using SetCall = std::function<int(Device&)>;
using SetParse = std::optional<SetCall>;

// printf-style rounding to `decimals` places; for example, fixed(2.5, 2) is "2.50".
std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The same integer goes to JSON and, as decimal text, to the text form.
Reading numberReading(int value) {
    return {value, std::to_string(value)};
}

// The JSON keeps the value even in auto mode, while the text shows only "auto". For example,
// manual 5000 with unit " K" gives {"auto":false,"value":5000} and "5000 K".
Reading autoOrNumber(bool isAuto, int value, const char* unit) {
    Json json = {{"auto", isAuto}, {"value", value}};
    std::string text = isAuto ? "auto" : std::to_string(value);
    if (!isAuto && unit) text += unit;
    return {json, text};
}

// The one word of a `set`, read by `parse` (word -> optional value); the error names the syntax.
template <typename Parse>
auto oneValue(const std::vector<std::string>& words, const std::string& syntax, std::string& error,
              Parse parse) -> decltype(parse(words[0])) {
    // A count other than one is refused before parse runs; for example, words {"1","2"} give
    // "expected one value: SYNTAX".
    if (words.size() != 1) {
        error = "expected one value: " + syntax;
        return std::nullopt;
    }
    auto value = parse(words[0]);
    if (!value) error = "expected " + syntax + ", not '" + words[0] + "'";
    return value;
}

// Off the USB link, only product type 3 reports its image values; the others refuse without a word.
std::string imageReadRefusal(Device& device) {
    // An empty string means readable: always on the UVC link, and on any link for the one product
    // type named here. Any other device gets a reason naming its link and model code.
    if (device.devMode() == Device::DevModeUvc || device.productType() == ZelvixKiteAir) return {};
    return "the " + linkName(device) + " link of a " + device.devModelCode() +
           " does not report image values";
}

// The accepted value spans the whole int range, so the camera decides. On refusal, prepareSet
// shows the range that the range reader returns.
Control imageControl(const char* name, int (Device::*get)(int&), int (Device::*set)(int),
                     int (Device::*range)(UvcParamRange&)) {
    const std::string syntax = "a whole number";
    return Control{
        name,
        std::string("image ") + name,
        syntax,
        [get](Device& d, Reading& r) {
            // The reading is filled even when the call fails; the return code goes back so
            // runOperation can judge it.
            int value = 0;
            const int rc = (d.*get)(value);
            r = numberReading(value);
            return rc;
        },
        [set, syntax](const std::vector<std::string>& words, std::string& error) -> SetParse {
            const auto value = oneValue(words, syntax, error,
                                        [&](const std::string& w) { return parseInt(w, INT_MIN, INT_MAX); });
            if (!value) return std::nullopt;
            // The closure copies the member pointer and the parsed value, so it stays valid after
            // parsing returns.
            return [set, v = *value](Device& d) { return (d.*set)(v); };
        },
        imageReadRefusal,
        [range](Device& d, UvcParamRange& r) { return (d.*range)(r); },
    };
}

// A control with an automatic mode and a manual value: white balance, exposure, focus.
struct AutoValueIo {
    // Reports the mode and the manual value together; a negative return is treated as failure by
    // the auto path below.
    std::function<int(Device&, bool& isAuto, int& value)> read;
    std::function<int(Device&, bool isAuto, int value)> write;
};

// These controls have no read refusal and no range reader, so a refused value comes with no range
// hint.
Control autoValueControl(const char* name, const char* summary, const std::string& syntax, int low, int high,
                         const char* unit, AutoValueIo io) {
    return Control{
        name,
        summary,
        syntax,
        [io, unit](Device& d, Reading& r) {
            bool isAuto = false;
            int value = 0;
            const int rc = io.read(d, isAuto, value);
            r = autoOrNumber(isAuto, value, unit);
            return rc;
        },
        [io, syntax, low, high](const std::vector<std::string>& words, std::string& error) -> SetParse {
            const auto parsed = oneValue(words, syntax, error,
                                         [&](const std::string& w) { return parseAutoOr(w, low, high); });
            if (!parsed) return std::nullopt;
            // A manual value is written with auto off.
            if (!parsed->isAuto) return [io, v = parsed->value](Device& d) { return io.write(d, false, v); };
            // The automatic mode starts from the current manual value.
            return [io](Device& d) {
                bool wasAuto = false;
                int current = 0;
                if (io.read(d, wasAuto, current) < 0) return -1;
                return io.write(d, true, current);
            };
        },
        {},
        {},
    };
}

Control whiteBalance() {
    return autoValueControl("white-balance", "white balance: auto or a colour temperature",
                            "auto | KELVIN (1000-15000)", 1000, 15000, " K",
                            {[](Device& d, bool& isAuto, int& kelvin) {
                                 // isAuto is derived from the type the library reports, not passed
                                 // through.
                                 DevWhiteBalanceType type = DevWhiteBalanceAuto;
                                 const int rc = d.cameraGetWhiteBalanceR(type, kelvin);
                                 isAuto = type == DevWhiteBalanceAuto;
                                 return rc;
                             },
                             [](Device& d, bool isAuto, int kelvin) {
                                 return d.cameraSetWhiteBalanceR(
                                     isAuto ? DevWhiteBalanceAuto : DevWhiteBalanceManual, kelvin);
                             }});
}

Control exposure() {
    // The library takes (code, isAuto) while AutoValueIo passes (isAuto, code); the lambdas swap
    // the order.
    return autoValueControl(
        "exposure", "exposure: auto or a manual shutter code", "auto | SHUTTER-CODE (10-45)", 10, 45, nullptr,
        {[](Device& d, bool& isAuto, int& code) { return d.cameraGetExposureAbsolute(code, isAuto); },
         [](Device& d, bool isAuto, int code) { return d.cameraSetExposureAbsolute(code, isAuto); }});
}

Control focus() {
    // Any non-negative position passes parsing; the camera decides whether it can reach it.
    return autoValueControl(
        "focus", "focus: auto or a lens position", "auto | POSITION", 0, INT_MAX, nullptr,
        {[](Device& d, bool& isAuto, int& position) { return d.cameraGetFocusAbsolute(position, isAuto); },
         [](Device& d, bool isAuto, int position) { return d.cameraSetFocusAbsolute(position, isAuto); }});
}

Control zoom() {
    const std::string syntax = "RATIO (1.0 widest, e.g. 2.5 or 2.5x)";
    return Control{
        "zoom",
        "zoom ratio",
        syntax,
        [](Device& d, Reading& r) {
            // JSON and text share one two-decimal rounding, so they agree; for example, 2.499
            // becomes 2.5 in JSON and "2.50x" in text.
            float ratio = 1.0f;
            const int rc = d.cameraGetZoomAbsoluteR(ratio);
            const double rounded = std::stod(fixed(ratio, 2));
            r = {rounded, fixed(ratio, 2) + "x"};
            return rc;
        },
        [syntax](const std::vector<std::string>& words, std::string& error) -> SetParse {
            const auto ratio = oneValue(
                words, syntax, error, [&](const std::string& w) { return parseNumber(w, 1.0, 100.0, "x"); });
            if (!ratio) return std::nullopt;
            return [r = static_cast<float>(*ratio)](Device& d) { return d.cameraSetZoomAbsoluteR(r); };
        },
        {},
        {},
    };
}

// Reads the status synchronously, so the result is in `status` when the call returns.
int readAiStatus(Device& d, AiStatus& status) {
    return d.aiGetAiStatusR(&status, {}, nullptr, GetMethodSync);
}

// Without a getter, `get ai-tracking` is refused at prepare time, and `controls` lists it as
// "set".
Control aiTracking() {
    const std::string syntax = "on | off";
    return Control{
        "ai-tracking",
        "AI tracking on or off (set only)",
        syntax,
        {},
        [syntax](const std::vector<std::string>& words, std::string& error) -> SetParse {
            const auto on =
                oneValue(words, syntax, error, [&](const std::string& w) { return parseSwitch(w); });
            if (!on) return std::nullopt;
            return [v = *on](Device& d) { return d.aiSetEnabledR(v); };
        },
        {},
        {},
    };
}

// Tracking modes the library knows how to start: 1-5, 10-12 and the automatic group mode.
bool knownTrackMode(int mode) {
    // Only these numbers pass parsing; any other number is refused before a camera is sought.
    return (mode >= 1 && mode <= 5) || (mode >= 10 && mode <= 12) || mode == 30;
}

Control aiMode() {
    const std::string syntax = "MODE (1-5, 10-12) | auto-group | off";
    return Control{
        "ai-mode",
        "AI tracking mode as the camera reports it",
        syntax,
        [](Device& d, Reading& r) {
            // The numeric mode is shown, except that the auto-group mode reads as "auto-group".
            AiStatus status;
            const int rc = readAiStatus(d, status);
            r = numberReading(status.aiModeType);
            if (status.aiModeType == AiTrackModeAutoGroup) r.text = "auto-group";
            return rc;
        },
        [syntax](const std::vector<std::string>& words, std::string& error) -> SetParse {
            // "off" is checked before oneValue because disabling needs the running mode, which is
            // read from the camera at run time; a failed read returns -1 with nothing written.
            if (words.size() == 1 && words[0] == "off") {
                // Switching off goes by the mode that runs now.
                return [](Device& d) {
                    AiStatus status;
                    if (readAiStatus(d, status) < 0) return -1;
                    return d.aiSetAiTrackModeEnabledR(static_cast<AiTrackModeType>(status.aiModeType), false);
                };
            }
            // Numbers outside 0-255 or not in knownTrackMode, such as 0 or 7, get the "expected
            // MODE..." error.
            const auto mode = oneValue(words, syntax, error, [](const std::string& w) -> std::optional<int> {
                if (w == "auto-group") return AiTrackModeAutoGroup;
                const auto number = parseInt(w, 0, 255);
                return number && knownTrackMode(*number) ? number : std::nullopt;
            });
            if (!mode) return std::nullopt;
            return [m = *mode](Device& d) {
                return d.aiSetAiTrackModeEnabledR(static_cast<AiTrackModeType>(m), true);
            };
        },
        {},
        {},
    };
}

// Read-only: with an empty syntax and no parser, `set attitude` is refused at prepare time. Each
// axis is rounded to two decimals in both JSON and text.
Control attitude() {
    return Control{
        "attitude",
        "gimbal attitude x, y, z (read only)",
        "",
        [](Device& d, Reading& r) {
            float xyz[3] = {};
            const int rc = d.gimbalGetAttitudeInfoR(xyz, {}, nullptr, GetMethodSync);
            r.value = {{"x", std::stod(fixed(xyz[0], 2))},
                       {"y", std::stod(fixed(xyz[1], 2))},
                       {"z", std::stod(fixed(xyz[2], 2))}};
            r.text = "x " + fixed(xyz[0], 2) + ", y " + fixed(xyz[1], 2) + ", z " + fixed(xyz[2], 2);
            return rc;
        },
        {},
        {},
        {},
    };
}

} // namespace

const std::vector<Control>& controlTable() {
    // A function-local static, so it is built once, on first call; the order here is the order
    // `controls` prints.
    static const std::vector<Control> table = {
        imageControl("brightness", &Device::cameraGetImageBrightnessR, &Device::cameraSetImageBrightnessR,
                     &Device::cameraGetRangeImageBrightnessR),
        imageControl("contrast", &Device::cameraGetImageContrastR, &Device::cameraSetImageContrastR,
                     &Device::cameraGetRangeImageContrastR),
        imageControl("saturation", &Device::cameraGetImageSaturationR, &Device::cameraSetImageSaturationR,
                     &Device::cameraGetRangeImageSaturationR),
        imageControl("sharpness", &Device::cameraGetImageSharpR, &Device::cameraSetImageSharpR,
                     &Device::cameraGetRangeImageSharpR),
        imageControl("hue", &Device::cameraGetImageHueR, &Device::cameraSetImageHueR,
                     &Device::cameraGetRangeImageHueR),
        whiteBalance(),
        exposure(),
        focus(),
        zoom(),
        aiTracking(),
        aiMode(),
        attitude(),
    };
    return table;
}

// Linear search returning the first match, as a pointer into the static table.
const Control* findControl(const std::string& name) {
    for (const auto& control : controlTable())
        if (control.name == name) return &control;
    return nullptr;
}

namespace {

// Wraps findControl with the usage message that prepareGet and prepareSet share.
const Control* knownControl(const std::string& name, std::string& error) {
    const Control* control = findControl(name);
    if (!control) error = "unknown control '" + name + "' (see `korvelctl controls`)";
    return control;
}

} // namespace

std::optional<CameraAction> prepareGet(const std::string& name, std::string& error) {
    const Control* control = knownControl(name, error);
    if (!control) return std::nullopt;
    // A write-only control is refused here, before any camera is looked up.
    if (!control->get) {
        error = name + " can be set but not read";
        return std::nullopt;
    }
    return [control](RunContext& ctx, Device& d) {
        // Checked on the actual device at run time, before the read, and reported as not
        // supported, not as a failed read.
        if (control->readRefusal) {
            const std::string reason = control->readRefusal(d);
            if (!reason.empty())
                return ctx.out.fail(kExitNotSupported, "cannot read " + control->name + ": " + reason);
        }
        Reading reading;
        // runOperation turns the getter's return code into the exit code under the label "read
        // NAME"; a result is printed only on kExitOk.
        const ExitCode rc =
            runOperation(ctx, d, "read " + control->name, [&] { return control->get(d, reading); });
        if (rc != kExitOk) return rc;
        ctx.out.result(Json{{"serial", d.devSn()}, {"control", control->name}, {"value", reading.value}},
                       control->name + ": " + reading.text);
        return kExitOk;
    };
}

std::optional<CameraAction> prepareSet(const std::string& name, const std::vector<std::string>& words,
                                       std::string& error) {
    const Control* control = knownControl(name, error);
    if (!control) return std::nullopt;
    if (!control->parseSet) {
        error = name + " can be read but not set";
        return std::nullopt;
    }
    std::string why;
    // Parse errors are prefixed with the control name; for example, "zoom: expected RATIO (...),
    // not 'wide'".
    auto apply = control->parseSet(words, why);
    if (!apply) {
        error = name + ": " + why;
        return std::nullopt;
    }
    std::string shown;
    // Joins the words with single spaces; the result labels the operation and the printed result.
    for (const auto& w : words)
        shown += (shown.empty() ? "" : " ") + w;
    // Captures the table entry's pointer, the parsed call and the joined words, so nothing is
    // parsed again at run time.
    return [control, apply = *apply, shown](RunContext& ctx, Device& d) {
        const ExitCode rc = runOperation(
            ctx, d, "set " + control->name + " to " + shown, [&] { return apply(d); },
            [&]() -> std::string {
                UvcParamRange range;
                if (!control->range || control->range(d, range) < 0) return {};
                return " (its range is " + std::to_string(range.min) + " to " + std::to_string(range.max) +
                       ")";
            });
        if (rc != kExitOk) return rc;
        ctx.out.result(Json{{"serial", d.devSn()}, {"control", control->name}, {"set", shown}},
                       control->name + " set to " + shown);
        return kExitOk;
    };
}

} // namespace korvelctl
