#pragma once
// What a command does to one camera, and how a library operation's result becomes an exit code.
#include <functional>
#include <string>

#include "korvelctl/exit_codes.h"
#include "korvelctl/library_log.h"
#include "korvelctl/output.h"

class Device;

namespace korvelctl {

struct Invocation;

struct RunContext {
    Output& out;
    LibraryLog& log;
    const Invocation& invocation;
};

using CameraAction = std::function<ExitCode(RunContext&, Device&)>;

// A reading of a control: its JSON value and the text a person reads.
struct Reading {
    Json value;
    std::string text;
};

// The link of a device as a word: "usb", "network", "mtp".
std::string linkName(const Device& device);

// Runs one library operation. A negative result becomes the exit code the library's log lines point to
// (time-out, refused on this link, other failure), reported with `what` (e.g. "read brightness") and, for
// other failures, the text `hint` gives (e.g. the control's range; empty: nothing).
ExitCode runOperation(RunContext& ctx, Device& device, const std::string& what,
                      const std::function<int()>& call, const std::function<std::string()>& hint = {});

} // namespace korvelctl
