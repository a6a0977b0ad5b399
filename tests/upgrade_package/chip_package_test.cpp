/*
 * Tests extractChipPackage, which takes a package file, a chip name and an output directory, and
 * returns the path of that chip's package or "" on failure. A file whose name already carries the
 * chip is copied without being read. A file named with "All" is walked as a bundle: each header is
 * checked and each package skipped by its size until the chip's package is found. That package is
 * written under the bundle's name with "All" replaced by the chip. Failures are checked through
 * the fixture's captured log lines.
 */
#include "korvel/upgrade/chip_package.h"

#include "package_fixture.h"

#include <filesystem>

using namespace korvel;
using namespace korvel::test;

namespace {

class ChipPackage : public PackageFixture {
protected:
    // Packages for three chips laid end to end; returns each package's bytes through `parts`.
    std::vector<uint8_t> bundle(std::vector<std::vector<uint8_t>>& parts) {
        std::vector<uint8_t> all;
        for (const char* chip : {"Hi3516DV300", "Hi3516CV500", "SSC336Q"}) {
            spec.chip = chip;
            // Sizes 1000, 1010 and 1020, with seeds 0, 1 and 2, make the three packages differ.
            // The first keeps the fixture's 1000-byte module, so its package is 10892 bytes long.
            spec.modules[0].data = patternBytes(1000 + parts.size() * 10, static_cast<uint8_t>(parts.size()));
            parts.push_back(bytes());
            all.insert(all.end(), parts.back().begin(), parts.back().end());
        }
        return all;
    }
    const std::string kBundleName = "Zelvix_kite_3P_std_All_1.6.1.1.bin";
    TempDir out;
};

TEST_F(ChipPackage, SingleChipFileIsCopiedWithoutReadingIt) {
    const std::vector<uint8_t> junk = patternBytes(10, 5); // not even a header: it is not read
    const std::string given = write(junk, "anything_Hi3516CV500_x.bin");
    // The given name already contains the chip, so the file is copied into the output directory
    // unchanged.
    const std::string result = extractChipPackage(given, "Hi3516CV500", out.dir());
    EXPECT_EQ(result, out.file("anything_Hi3516CV500_x.bin"));
    EXPECT_EQ(TempDir::read(result), junk);
    // Already in the output directory: the same path comes back and the file stays.
    EXPECT_EQ(extractChipPackage(result, "Hi3516CV500", out.dir()), result);
    EXPECT_EQ(TempDir::read(result), junk);
}

TEST_F(ChipPackage, BundleGivesThePackageOfTheChip) {
    std::vector<std::vector<uint8_t>> parts;
    const std::string given = write(bundle(parts), kBundleName);
    const std::string result = extractChipPackage(given, "SSC336Q", out.dir());
    // The bundle's "All" in the file name becomes the requested chip.
    EXPECT_EQ(result, out.file("Zelvix_kite_3P_std_SSC336Q_1.6.1.1.bin"));
    // parts[2] is the third package of the bundle, so the extracted bytes must match it exactly.
    EXPECT_EQ(TempDir::read(result), parts[2]);
    EXPECT_EQ(extractChipPackage(given, "Hi3516DV300", out.dir()),
              out.file("Zelvix_kite_3P_std_Hi3516DV300_1.6.1.1.bin"));
    // The extracted package is a valid package for its chip.
    info.platform = "SSC336Q";
    // The platform is set to the extracted chip, so the check against the device's identity can
    // pass.
    EXPECT_TRUE(PkgUg(result, info, 0).verify());
}

TEST_F(ChipPackage, BundleWithoutTheChipWalksEveryPackage) {
    std::vector<std::vector<uint8_t>> parts;
    const std::string given = write(bundle(parts), kBundleName);
    // Reaching the end without finding the chip returns "" but is not an error: nothing is written
    // and nothing is logged.
    EXPECT_EQ(extractChipPackage(given, "SSD268G", out.dir()), "");
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ChipPackage, BadBundlesFailWithTheirLine) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
        std::string name;
        std::string expected;
    };
    // Every case asks for a chip that is absent, so extraction walks the whole bundle and reaches
    // the damage wherever it lies.
    const std::vector<Case> cases = {
        {"last package runs past the end", [](auto& b) { b.resize(b.size() - 1); }, kBundleName,
         "package header error or size error, 0xab20ec98"},
        {"header byte of the second package", [](auto& b) { b[10892 + 20] ^= 1; }, kBundleName,
         "crc32 check failed for package header: 0x"},
        {"package size zero would never advance",
         [](auto& b) {
             // Zeroes the size field at byte 8 of the first header and reseals it, so the header
             // checksum passes and only the size check can reject it.
             setLe32At(b, 8, 0);
             reseal(b, 0);
         },
         kBundleName, "package header error or size error, 0xab20ec98"},
        {"trailing bytes shorter than a header", [](auto& b) { b.resize(b.size() + 100); }, kBundleName,
         "read error"},
        {"name without All", [](auto&) {}, "Zelvix_kite_3P_std_1.6.1.1.bin", "file name invalid: "},
        {"name without the version", [](auto&) {}, "Zelvix_kite_3P_std_All_1.6.1.bin",
         "version in pkg header: 1.6.1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        std::vector<std::vector<uint8_t>> parts;
        auto b = bundle(parts);
        c.edit(b);
        EXPECT_EQ(extractChipPackage(write(b, c.name), "SSD268G", out.dir()), "");
        EXPECT_TRUE(log.containsFragment(c.expected));
    }
}

TEST_F(ChipPackage, ChipTextNeverLeadsOutOfTheDirectory) {
    // A chip string containing a path separator and "..".
    spec.chip = "../escape";
    const std::string given = write(bytes(), kBundleName);
    EXPECT_EQ(extractChipPackage(given, "../escape", out.dir()), "");
    // The name built from the chip is refused before any output file is opened.
    EXPECT_TRUE(log.contains("file name invalid: Zelvix_kite_3P_std_../escape_1.6.1.1.bin"));
    EXPECT_FALSE(std::filesystem::exists(out.dir() + "../escape_1.6.1.1.bin"));
}

TEST_F(ChipPackage, MissingFileOrOutputDirectory) {
    EXPECT_EQ(extractChipPackage(dir.file("gone.bin"), "SSC336Q", out.dir()), "");
    // A missing input file is logged at warning level.
    EXPECT_TRUE(log.contains("file does not exist: " + dir.file("gone.bin"), kLogWarning));
    std::vector<std::vector<uint8_t>> parts;
    const std::string given = write(bundle(parts), kBundleName);
    // The output subdirectory does not exist and is not created, so opening the output file fails.
    const std::string missing = out.dir() + "no/";
    EXPECT_EQ(extractChipPackage(given, "SSC336Q", missing), "");
    EXPECT_TRUE(
        log.contains("open output file failed: " + missing + "Zelvix_kite_3P_std_SSC336Q_1.6.1.1.bin"));
}

} // namespace
