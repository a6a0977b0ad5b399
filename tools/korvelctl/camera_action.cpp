/*
 * Turns failed camera operations into korvelctl exit codes and messages. runOperation marks the
 * start of an operation in the log and runs the call. On a negative result, classifyFailure reads
 * only that operation's log lines to choose the code. The message names the camera by serial
 * number, and for unsupported operations it also names the link given by linkName.
 */
#include "korvelctl/camera_action.h"

#include <korvel/Device.h>

namespace korvelctl {

std::string linkName(const Device& device) {
    switch (device.devMode()) {
    case Device::DevModeUvc:
        return "usb";
    case Device::DevModeNet:
        return "network";
    case Device::DevModeMtp:
        return "mtp";
    }
    // Reached when devMode returns a value outside the three cases.
    return "unknown";
}

ExitCode runOperation(RunContext& ctx, Device& device, const std::string& what,
                      const std::function<int()>& call, const std::function<std::string()>& hint) {
    ctx.log.startOperation();
    // Any non-negative result counts as success.
    if (call() >= 0) return kExitOk;
    const ExitCode code = classifyFailure(ctx.log.operationLines());
    const std::string camera = "camera " + device.devSn();
    switch (code) {
    case kExitTimedOut:
        return ctx.out.fail(code, camera + " did not answer in time (" + what + ")");
    case kExitNotSupported:
        return ctx.out.fail(code, "cannot " + what + ": not supported on the " + linkName(device) +
                                      " link of " + camera);
    default:
        // hint is called only on this path, and only when it is set.
        return ctx.out.fail(code, camera + " could not " + what + (hint ? hint() : std::string()));
    }
}

} // namespace korvelctl
