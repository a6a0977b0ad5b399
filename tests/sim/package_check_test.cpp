// The camera updater's checks on a package the host left on its MTP storage: a sound package is installed as
// what it is (a renewed upgrade system or a main image); one damaged at any level, or made for another
// camera, is refused. Each damaged case re-seals the layers around the damage, so that no outer check
// refuses the package before the one under test.
#include <gtest/gtest.h>

#include <functional>

#include "sim/package_check.h"
#include "support/firmware_package.h"

namespace korvel::test {
namespace {

using camsim::PackageKind;

// One module (the camera module, id 2 for this model) at 512; inside it the camera package header at 512,
// three packet headers at 768, 1024, 1280, and packet data from 1536.
constexpr size_t kCameraAt = 512;
constexpr size_t kPacketDataAt = kCameraAt + 256 * 4;

PackageSpec spec(const std::string& chip = "SSC359G") {
    PackageSpec s;
    s.model = "Zelvix_kiteair";
    s.variant = "KA_E";
    s.chip = chip;
    s.version = 0x02000100;
    return s;
}

std::vector<uint8_t> package(PackageSpec s, std::vector<uint32_t> packets, uint32_t moduleId = 2) {
    std::vector<PacketSpec> p;
    for (const uint32_t id : packets)
        p.push_back({id, patternBytes(600, static_cast<uint8_t>(id))});
    s.modules = {{moduleId, buildCameraPackage(p)}};
    return buildPackage(s);
}

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> edit;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class PackageCheck : public ::testing::TestWithParam<Damage> {};

TEST(PackageCheckKinds, SoundPackagesAreTakenForWhatTheyAre) {
    const auto installed = package(spec(), {0, 3, 9});
    EXPECT_EQ(camsim::checkPackage(package(spec(), {0, 3, 9}), installed), PackageKind::MainImage);
    // Packet 0 and the chip's updater packet (9 on this chip) alone: the upgrade system.
    EXPECT_EQ(camsim::checkPackage(package(spec(), {0, 9}), installed), PackageKind::UpgradeSystem);
    // Without an installed image any product's package passes.
    EXPECT_EQ(camsim::checkPackage(package(spec("SSC336Q"), {0, 10}), {}), PackageKind::UpgradeSystem);
    EXPECT_EQ(camsim::packageVersion(installed), 0x02000100u);
    EXPECT_EQ(camsim::packageVersion({1, 2, 3}), 0u);
}

TEST_P(PackageCheck, DamagedPackageIsRefused) {
    const auto installed = package(spec(), {0, 3, 9});
    auto bytes = package(spec(), {0, 3, 9});
    ASSERT_EQ(camsim::checkPackage(bytes, installed), PackageKind::MainImage);
    GetParam().edit(bytes);
    EXPECT_EQ(camsim::checkPackage(bytes, installed), PackageKind::Refused);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, PackageCheck,
    ::testing::Values(
        Damage{"Magic", [](auto& b) { setLe32At(b, 0, 0xAB20EC99), reseal(b, 0); }},
        Damage{"HeaderCrc", [](auto& b) { b[120] ^= 1; }},
        Damage{"SizeField",
               [](auto& b) { setLe32At(b, 8, static_cast<uint32_t>(b.size() + 1)), reseal(b, 0); }},
        Damage{"Truncated", [](auto& b) { b.pop_back(), refreshPackage(b); }},
        Damage{"DataMd5", [](auto& b) { b[kPacketDataAt + 10] ^= 1, refreshModule(b, 1); }},
        Damage{"ModuleCrc", [](auto& b) { b[kPacketDataAt + 10] ^= 1, refreshPackage(b); }},
        Damage{"ModuleHeaderCrc", [](auto& b) { b[256 + 100] ^= 1, refreshPackage(b); }},
        Damage{"ModuleOutOfFile",
               [](auto& b) { setLe32At(b, 256 + 4, 1u << 20), reseal(b, 256), refreshPackage(b); }},
        Damage{
            "CameraMagic",
            [](auto& b) { b[kCameraAt] ^= 1, reseal(b, kCameraAt), refreshModule(b, 1), refreshPackage(b); }},
        Damage{"PacketHeaderCrc",
               [](auto& b) { b[kCameraAt + 256 + 100] ^= 1, refreshModule(b, 1), refreshPackage(b); }},
        Damage{"OtherChip",
               [](auto& b) {
                   b = package(spec("SSD268G"), {0, 3, 9});
               }},
        Damage{"NoCameraModule",
               [](auto& b) {
                   b = package(spec(), {0, 3, 9}, 1);
               }},
        Damage{"NoPacketZero",
               [](auto& b) {
                   b = package(spec(), {3, 9});
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel::test
