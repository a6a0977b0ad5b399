#pragma once
// What korvelctl's exit status means; scripts test these numbers, so they never change meaning.
namespace korvelctl {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,        // the camera or the library refused or failed the operation
    kExitUsage = 2,         // the command line is wrong
    kExitUnknownCamera = 3, // no camera with that serial number
    kExitNotSupported = 4,  // the operation does not exist on this camera's link or product
    kExitTimedOut = 5,      // the camera did not answer in time
    kExitNothingToDo = 6,   // upgrade: the camera already runs that firmware version
    kExitAbandoned = 7,     // upgrade, log: abandoned on the user's request before it ended
    kExitBadFirmware = 8,   // upgrade: the package does not fit the camera (invalid, other model, too old)
};

// One line per code, for --help and the README.
const char* exitCodeSummary();

} // namespace korvelctl
