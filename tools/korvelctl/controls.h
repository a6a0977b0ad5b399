#pragma once
// The controls people use, by name: how to read each one and how to turn the words of `set` into the call
// that changes it. Parsing happens before any camera is looked up, so a wrong value costs no waiting.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <korvel/CommandTypes.h>

#include "korvelctl/camera_action.h"

namespace korvelctl {

struct Control {
    using Getter = std::function<int(Device&, Reading&)>;
    // The call that applies the words, or an empty optional with `error` saying what was expected.
    using SetParser = std::function<std::optional<std::function<int(Device&)>>(
        const std::vector<std::string>& words, std::string& error)>;
    // Why this device cannot read the control (empty when it can): for refusals the library makes silently.
    using ReadRefusal = std::function<std::string(Device&)>;
    // The control's range as the camera reports it: 0, or negative when it cannot tell.
    using RangeReader = std::function<int(Device&, UvcParamRange&)>;

    std::string name;
    std::string summary;
    std::string syntax; // what `set` takes; empty: read-only
    Getter get;         // empty: write-only
    SetParser parseSet; // empty: read-only
    ReadRefusal readRefusal;
    RangeReader range; // empty: no range to show when a value is refused
};

const std::vector<Control>& controlTable();
const Control* findControl(const std::string& name);

// The action of `get SN CONTROL` / `set SN CONTROL VALUE...`, or an empty optional with a usage message.
std::optional<CameraAction> prepareGet(const std::string& control, std::string& error);
std::optional<CameraAction> prepareSet(const std::string& control, const std::vector<std::string>& words,
                                       std::string& error);

} // namespace korvelctl
