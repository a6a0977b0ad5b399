/*
 * Turns `preset` and `gimbal` subcommands into CameraActions. The prepare functions check the
 * arguments first and report problems through error without touching a camera. On success they
 * return a lambda that captures the parsed values and runs later against a Device. Each lambda
 * sends every library call through runOperation and stops at the first exit code other than
 * kExitOk. A change ends with done, which prints a record keyed by serial plus a sentence. Listing
 * reads the id list first, then each preset's name with a call of its own.
 */
#include "korvelctl/camera_moves.h"

#include <cstring>

#include <korvel/korvel.h>

#include "korvelctl/value_parse.h"

namespace korvelctl {
namespace {

// Preset ids travel as one byte; 255 means "no such preset" in answers.
constexpr int kMaxPresetId = 254;
// The camera keeps at most this many bytes of a preset name.
constexpr size_t kMaxPresetName = 48;
// Speeds and angles travel as hundredths in 16 bits.
constexpr double kMaxGimbalValue = 327.0;

// Only the first argument is checked. An empty list, or a first argument outside 0..254, fails
// with the range message. Callers check the argument count themselves.
std::optional<int> presetId(const std::vector<std::string>& args, std::string& error) {
    const auto id = args.empty() ? std::nullopt : parseInt(args[0], 0, kMaxPresetId);
    if (!id) error = "expected a preset id from 0 to " + std::to_string(kMaxPresetId);
    return id;
}

// Acknowledges a command that changes something: the JSON record and the sentence.
ExitCode done(RunContext& ctx, Device& d, Json fields, const std::string& sentence) {
    // The serial comes first and the given fields are merged in. A "serial" key in fields would
    // replace it.
    Json doc{{"serial", d.devSn()}};
    doc.update(fields);
    ctx.out.result(doc, sentence);
    return kExitOk;
}

ExitCode listPresets(RunContext& ctx, Device& d) {
    DevDataArray list;
    ExitCode rc = runOperation(ctx, d, "list the presets",
                               [&] { return d.aiGetGimbalPresetListR(&list, {}, nullptr, GetMethodSync); });
    if (rc != kExitOk) return rc;
    Json rows = Json::array();
    // A negative count is read as no presets, and at most 16 entries of values are read.
    const int count = list.count < 0 ? 0 : std::min(list.count, 16);
    for (int i = 0; i < count; ++i) {
        const int id = list.values[i];
        DevDataArray name;
        // Each name is read with its own call. The first failure ends the listing with its code,
        // and nothing is printed.
        rc = runOperation(ctx, d, "read the name of preset " + std::to_string(id), [&] {
            return d.aiGetGimbalPresetNameWithIdR(&name, id, {}, nullptr, GetMethodSync);
        });
        if (rc != kExitOk) return rc;
        // The name stops at the first null byte or at the buffer's end, whichever comes first.
        rows.push_back({{"id", id}, {"name", std::string(name.text, strnlen(name.text, sizeof name.text))}});
    }
    ctx.out.result(Json{{"serial", d.devSn()}, {"presets", rows}},
                   rows.empty() ? "no presets" : formatTable({"ID", "NAME"}, {"id", "name"}, rows));
    return kExitOk;
}

std::optional<CameraAction> prepareAdd(const std::vector<std::string>& args, std::string& error) {
    const auto id = presetId(args, error);
    if (!id) return std::nullopt;
    // Two arguments at most, id and name. More means the shell split a name that has blanks.
    if (args.size() > 2) {
        error = "add takes an id and one name (quote a name with blanks)";
        return std::nullopt;
    }
    // A name left out defaults to the id, so id 3 is named "preset 3".
    const std::string name = args.size() == 2 ? args[1] : "preset " + std::to_string(*id);
    // Bytes are counted, not characters, and the memcpy below copies name.size() bytes bounded
    // only by this check.
    if (name.size() > kMaxPresetName) {
        error = "a preset name has at most " + std::to_string(kMaxPresetName) + " bytes";
        return std::nullopt;
    }
    return [id = *id, name](RunContext& ctx, Device& d) {
        // The preset keeps where the gimbal points now.
        float xyz[3] = {};
        // The current attitude is read first, and its three values become pos1 to pos3 of the
        // preset.
        ExitCode rc = runOperation(ctx, d, "read the gimbal attitude",
                                   [&] { return d.gimbalGetAttitudeInfoR(xyz, {}, nullptr, GetMethodSync); });
        if (rc != kExitOk) return rc;
        PresetPosInfo info;
        info.id = id;
        info.pos1 = xyz[0];
        info.pos2 = xyz[1];
        info.pos3 = xyz[2];
        info.nameLen = static_cast<int32_t>(name.size());
        // No terminating null is copied; nameLen carries the length.
        std::memcpy(info.name, name.data(), name.size());
        rc = runOperation(ctx, d, "add preset " + std::to_string(id),
                          [&] { return d.aiAddGimbalPresetR(&info); });
        if (rc != kExitOk) return rc;
        return done(ctx, d, {{"preset", id}, {"name", name}, {"added", true}},
                    "preset " + std::to_string(id) + " (" + name + ") saved at the current position");
    };
}

// recall and delete: one id, one call.
std::optional<CameraAction> prepareById(const std::string& action, const std::vector<std::string>& args,
                                        std::string& error) {
    const auto id = presetId(args, error);
    if (!id) return std::nullopt;
    // The preset id must be the only argument; presetId has already checked its range.
    if (args.size() != 1) {
        error = action + " takes one preset id";
        return std::nullopt;
    }
    // The choice is kept as a bool, so the lambda picks between the trigger and delete calls when
    // it runs.
    const bool recall = action == "recall";
    return [id = *id, recall](RunContext& ctx, Device& d) {
        const std::string what = (recall ? "recall preset " : "delete preset ") + std::to_string(id);
        const ExitCode rc = runOperation(
            ctx, d, what, [&] { return recall ? d.aiTrgGimbalPresetR(id) : d.aiDelGimbalPresetR(id); });
        if (rc != kExitOk) return rc;
        return done(ctx, d, {{"preset", id}, {recall ? "recalled" : "deleted", true}},
                    "preset " + std::to_string(id) + (recall ? " recalled" : " deleted"));
    };
}

// Two or three numbers: pan/yaw, tilt/pitch and an optional third axis (0 when left out).
std::optional<std::array<double, 3>> threeAxes(const std::vector<std::string>& args,
                                               const std::string& syntax, std::string& error) {
    // The array is value-initialised, so a third axis left out stays 0.
    std::array<double, 3> axes{};
    if (args.size() < 2 || args.size() > 3) {
        error = "expected " + syntax;
        return std::nullopt;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        // Each value must lie within ±327. For example, "12.5" is accepted, while "400" or "abc"
        // fails with the syntax in the message.
        const auto value = parseNumber(args[i], -kMaxGimbalValue, kMaxGimbalValue);
        if (!value) {
            error = "expected " + syntax + "; '" + args[i] + "' is not a number from -327 to 327";
            return std::nullopt;
        }
        axes[i] = *value;
    }
    return axes;
}

std::string axesText(const std::array<double, 3>& a) {
    char text[96];
    // %g keeps whole numbers short: axes 10, -5.5 and 0 print as "10, -5.5, 0".
    std::snprintf(text, sizeof text, "%g, %g, %g", a[0], a[1], a[2]);
    return text;
}

} // namespace

std::optional<CameraAction> preparePreset(const std::string& action, const std::vector<std::string>& args,
                                          std::string& error) {
    if (action == "list") {
        if (!args.empty()) {
            error = "list takes no arguments";
            return std::nullopt;
        }
        // listPresets needs no prepared values, so the function itself becomes the action.
        return CameraAction(listPresets);
    }
    if (action == "add") return prepareAdd(args, error);
    if (action == "recall" || action == "delete") return prepareById(action, args, error);
    error = "unknown preset action '" + action + "' (list, add, recall, delete)";
    return std::nullopt;
}

std::optional<CameraAction> prepareGimbal(const std::string& action, const std::vector<std::string>& args,
                                          std::string& error) {
    if (action == "move" || action == "angle") {
        // move sends the three values as speeds with double precision. angle sends them as float
        // angles to the motor call.
        const bool move = action == "move";
        const auto axes =
            threeAxes(args, move ? "PAN-SPEED TILT-SPEED [ROLL-SPEED]" : "YAW PITCH [ROLL]", error);
        if (!axes) return std::nullopt;
        return [a = *axes, move](RunContext& ctx, Device& d) {
            const ExitCode rc = runOperation(ctx, d, move ? "move the gimbal" : "turn the gimbal", [&] {
                return move ? d.gimbalSpeedCtrlR(a[0], a[1], a[2])
                            : d.aiSetGimbalMotorAngleR(static_cast<float>(a[0]), static_cast<float>(a[1]),
                                                       static_cast<float>(a[2]));
            });
            if (rc != kExitOk) return rc;
            // The record holds the three numbers as an array under "speed" or "angle".
            return done(ctx, d, {{move ? "speed" : "angle", {a[0], a[1], a[2]}}},
                        (move ? "gimbal moving at " : "gimbal turning to ") + axesText(a));
        };
    }
    if (action == "stop" || action == "reset") {
        if (!args.empty()) {
            error = action + " takes no arguments";
            return std::nullopt;
        }
        const bool stop = action == "stop";
        // Neither call takes values; stop and reset differ only in the library call and the
        // wording.
        return [stop](RunContext& ctx, Device& d) {
            const ExitCode rc = runOperation(ctx, d, stop ? "stop the gimbal" : "reset the gimbal",
                                             [&] { return stop ? d.aiSetGimbalStop() : d.gimbalRstPosR(); });
            if (rc != kExitOk) return rc;
            return done(ctx, d, {{stop ? "stopped" : "reset", true}},
                        stop ? "gimbal stopped" : "gimbal reset");
        };
    }
    error = "unknown gimbal action '" + action + "' (move, angle, stop, reset)";
    return std::nullopt;
}

} // namespace korvelctl
