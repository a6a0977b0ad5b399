#pragma once
// The package builder lives with the simulated camera (korvelctl makes packages for it too); tests reach it
// under their own namespace.
#include "sim/firmware_package.h"

namespace korvel::test {

using camsim::buildCameraPackage;
using camsim::buildPackage;
using camsim::le32At;
using camsim::moduleHeaderAt;
using camsim::ModuleSpec;
using camsim::packageFileName;
using camsim::PackageSpec;
using camsim::PacketSpec;
using camsim::patternBytes;
using camsim::refreshModule;
using camsim::refreshPackage;
using camsim::reseal;
using camsim::setLe32At;

} // namespace korvel::test
