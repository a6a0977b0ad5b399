/*
 * Gives the exit-status table printed as the --help footer. Its numbers must mirror the ExitCode
 * enumerators, so changing one without the other misleads scripts that test them.
 */
#include "korvelctl/exit_codes.h"

namespace korvelctl {

const char* exitCodeSummary() {
    // Each line covers one code and is aligned for the terminal.
    return "Exit status:\n"
           "  0  done\n"
           "  1  the camera or the library failed the operation; package: the file is bad\n"
           "  2  wrong command line\n"
           "  3  no camera with that serial number\n"
           "  4  not supported on this camera's link or product\n"
           "  5  the camera did not answer in time\n"
           "  6  upgrade: nothing to do, the camera already runs that version (--force upgrades anyway)\n"
           "  7  upgrade, log: abandoned at Ctrl-C; the message says what state the camera is left in\n"
           "  8  upgrade: the package does not fit the camera (invalid, another model, or too old)\n";
}

} // namespace korvelctl
