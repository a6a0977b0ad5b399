#include "korvelctl/exit_codes.h"

namespace korvelctl {

const char* exitCodeSummary() {
    return "Exit status:\n"
           "  0  done\n"
           "  1  the camera or the library failed the operation; package: the file is bad\n"
           "  2  wrong command line\n"
           "  3  no camera with that serial number\n"
           "  4  not supported on this camera's link or product\n"
           "  5  the camera did not answer in time\n";
}

} // namespace korvelctl
