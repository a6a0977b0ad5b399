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
};

// One line per code, for --help and the README.
const char* exitCodeSummary();

} // namespace korvelctl
