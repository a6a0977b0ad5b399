// korvelctl: find, inspect and control cameras from the command line (`korvelctl --help`).
#include "korvelctl/command_line.h"
#include "korvelctl/sim_cameras.h"

int main(int argc, char** argv) {
    return korvelctl::runCommandLine(argc, argv,
                                     {korvelctl::startSimulatedCameras, korvelctl::writeSimFirmwarePackage});
}
