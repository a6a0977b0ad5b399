#pragma once
// A valid two-module package (module 3 of 1000 bytes, then the camera module with packets 0, 3 and 7) in a
// temporary directory, with the log captured.
//
// Layout (worked out by hand): package header 0-255, module headers at 256 (id 3) and 512 (id 1), data area
// from 768: module 3 at 768 (1000 bytes), camera module at 1768 (9124 bytes). Camera package: header, packet
// headers at +256, +512, +768, data area from +1024: packet 0 at +1024 (5000 bytes), packet 3 at +6024 (100
// bytes), packet 7 at +6124 (3000 bytes). Package size 10892.
#include "korvel/Device.h"
#include "korvel/base/crc.h"
#include "korvel/log/log.h"
#include "korvel/upgrade/pkg_ug.h"
#include "support/firmware_package.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace korvel::test {

inline constexpr size_t kCamOffset = 1768;
inline constexpr size_t kPkgSize = 10892;

class PackageFixture : public ::testing::Test {
protected:
    PackageFixture() {
        info.productName = "Zelvix_kite_3P";
        packets = {{0, patternBytes(5000, 2)}, {3, patternBytes(100, 3)}, {7, patternBytes(3000, 4)}};
        spec.modules = {{3, patternBytes(1000, 1)}, {1, buildCameraPackage(packets)}};
    }

    std::vector<uint8_t> bytes() const { return buildPackage(spec); }
    std::string write(const std::vector<uint8_t>& b, const std::string& name) const {
        return dir.write(name, b);
    }
    std::string write(const std::vector<uint8_t>& b) const { return dir.write(packageFileName(spec), b); }
    // The package with the camera package replaced by `cam`, every outer checksum made to fit.
    std::vector<uint8_t> withCamera(const std::vector<uint8_t>& cam) const {
        PackageSpec s = spec;
        s.modules[1].data = cam;
        return buildPackage(s);
    }

    TempDir dir;
    LogCapture log;
    Device::DevInfo info;
    std::vector<PacketSpec> packets;
    PackageSpec spec;
};

} // namespace korvel::test
