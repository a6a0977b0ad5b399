/*
 * Checks that PkgUg::verify accepts the fixture's package and refuses damaged ones, each with its
 * own log line. Damage is made with fixture helpers, such as reseal, refreshPackage, refreshModule
 * and withCamera, so that only one chosen check fails. The expected lines show the order of the
 * checks: the package header and size first, then the package MD5, then the module headers and
 * module bounds, and only then the camera package and its packets. A successful verify sets
 * valid() and fills modules() and camera(); a later failing verify on the same object clears them
 * again.
 */
#include "package_fixture.h"

#include <functional>

using namespace korvel;
using namespace korvel::test;

namespace {

// Adds nothing to the fixture; each test uses its spec, packets, info, dir, write, bytes and the
// captured log.
class PkgVerify : public PackageFixture {};

TEST_F(PkgVerify, ValidPackageFillsModulesAndPackets) {
    PkgUg pkg(write(bytes()), info, 0);
    ASSERT_TRUE(pkg.verify());
    EXPECT_TRUE(pkg.valid());
    EXPECT_EQ(pkg.version(), 0x01060101u);
    EXPECT_EQ(pkg.pkgSize(), kPkgSize);
    EXPECT_EQ(pkg.chip(), "Hi3516CV500");
    EXPECT_EQ(pkg.buildTypeCode(), 0);
    ASSERT_EQ(pkg.modules().size(), 2u);
    // The camera module is chosen by the device's product in info, not by its position; here it is
    // the module with id 1.
    ASSERT_NE(pkg.camera(), nullptr);
    EXPECT_EQ(pkg.camera()->offset(), kCamOffset);
    ASSERT_EQ(pkg.camera()->packets().size(), 3u);
    // Packets keep their order in the package: index 2 holds the packet with id 7.
    EXPECT_EQ(hdrU32(pkg.camera()->packets()[2], packetfield::packetId), 7u);
    EXPECT_TRUE(log.contains("camera firmware verify successfully", kLogDebug));
}

// The third constructor argument 1 puts verify into upgrade-system mode, where the file name must
// carry the prefix that packageFileName gives with true.
TEST_F(PkgVerify, UgsysPackageNeedsThePrefix) {
    const auto b = bytes();
    EXPECT_TRUE(PkgUg(write(b, packageFileName(spec, true)), info, 1).verify());
    // The same bytes under the plain name are refused, and the rejected name is logged.
    EXPECT_FALSE(PkgUg(write(b), info, 1).verify());
    EXPECT_TRUE(log.contains("file name invalid: " + packageFileName(spec)));
}

TEST_F(PkgVerify, ModelDecidesTheCameraModule) {
    // Packaged for a device whose camera module is 2: module 1 is just another module there.
    info.productName = "Zelvix_wren2";
    // With a product whose camera module is 2, no module matches, so verify fails even though
    // every checksum is right.
    EXPECT_FALSE(PkgUg(write(bytes()), info, 0).verify());
    EXPECT_TRUE(log.contains("could not find camera package"));
    spec.modules[1].id = 2;
    EXPECT_TRUE(PkgUg(write(bytes()), info, 0).verify());
}

TEST_F(PkgVerify, MissingFileOrVersionTextInTheName) {
    // Nothing was written at this path, so the file is missing and verify reports the package as
    // invalid.
    EXPECT_FALSE(PkgUg(dir.file(packageFileName(spec)), info, 0).verify());
    EXPECT_TRUE(log.contains("upgrade package invalid: " + dir.file(packageFileName(spec))));

    // Every checksum is right; only the name lacks "1.6.1.1".
    log.clear();
    const std::string name = "Zelvix_kite_3P_std_Hi3516CV500_1.6.1.2.bin";
    EXPECT_FALSE(PkgUg(write(bytes(), name), info, 0).verify());
    EXPECT_TRUE(log.contains("version in file name: " + name, kLogError));
    EXPECT_TRUE(log.contains("version in pkg header: 1.6.1.1", kLogError));
}

// One damage case: edit is applied to a fresh copy of the package bytes, and expected must appear
// in the log.
struct Corruption {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
    std::string expected; // a fragment of the one failure line
};

TEST_F(PkgVerify, CorruptedPackagesFailWithTheirLine) {
    const std::vector<Corruption> cases = {
        {"header byte", [](auto& b) { b[100] ^= 1; }, "crc32 check failed for package header: 0x"},
        {"magic", [](auto& b) { b[0] = 0x99, reseal(b, 0); },
         "package header error or size error, 0xab20ec99 10892"},
        {"truncated", [](auto& b) { b.pop_back(); }, "package header error or size error, 0xab20ec98 10891"},
        {"grown", [](auto& b) { b.push_back(0); }, "package header error or size error, 0xab20ec98 10893"},
        {"module count beyond the file",
         [](auto& b) {
             // Module headers take 256 bytes each after the 256-byte package header, so 0x00FFFFFF
             // of them cannot fit in a 10892-byte file; reseal keeps the header CRC matching so
             // that this layout check is the one reached.
             setLe32At(b, 12, 0x00FFFFFF);
             reseal(b, 0);
         },
         "package header error or size error"},
        {"data offset not after the module headers",
         [](auto& b) {
             // With two module headers the data can start at 768 at the earliest (256 + 2 × 256);
             // 512 would overlap them.
             setLe32At(b, 4, 512);
             refreshPackage(b);
         },
         "package header error or size error"},
        {"data area byte", [](auto& b) { b[800] ^= 1; }, "md5 check failed: "},
        {"module header byte", [](auto& b) { b[256 + 100] ^= 1; },
         "crc32 check failed for package header: 0x"},
        {"module data byte, package MD5 refreshed",
         [](auto& b) {
             // The package MD5 now fits the edited data, so the fault is caught by module 3's own
             // data CRC, which is reported with the header CRC wording.
             b[800] ^= 1;
             refreshPackage(b);
         },
         "crc32 check failed for package header: 0x"},
        {"module past the end",
         [](auto& b) {
             // 768 + 4294967040 passes 2^32, so a 32-bit sum would wrap round to 512; the expected
             // line shows the module is still refused, with its offset and size.
             setLe32At(b, 256 + 4, 0xFFFFFF00);
             reseal(b, 256);
         },
         "module out of package: device id = 3, offset = 768, size = 4294967040"},
        {"module over the headers",
         [](auto& b) {
             // Offset 0 places module 3 on top of the package and module headers.
             setLe32At(b, 256 + 8, 0);
             reseal(b, 256);
         },
         "module out of package: device id = 3, offset = 0"},
        {"modules overlapping many times",
         [](auto& b) {
             // Module 3, stretched to 10000 bytes from 768, ends at 10768, which is inside the
             // 10892-byte file but runs over module 1 at 1768, so the error names device id 1.
             setLe32At(b, 256 + 4, 10000);
             refreshModule(b, 1);
             refreshPackage(b);
         },
         "module out of package: device id = 1"},
        {"no camera module",
         [](auto& b) {
             // Gives the second module header id 4, so no module has the camera id 1 any more.
             setLe32At(b, 512, 4);
             reseal(b, 512);
         },
         "could not find camera package"},
    };
    // Each case starts from fresh bytes and a cleared log, so an earlier case's lines cannot
    // satisfy a later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        auto b = bytes();
        c.edit(b);
        PkgUg pkg(write(b), info, 0);
        EXPECT_FALSE(pkg.verify());
        EXPECT_FALSE(pkg.valid());
        EXPECT_TRUE(log.containsFragment(c.expected));
        EXPECT_FALSE(log.containsFragment("verify successfully"));
    }
}

TEST_F(PkgVerify, OnlyTheFirstFailureInCheckOrderIsReported) {
    // Package data, a module header and the camera package are all bad; the package digest is checked first.
    auto cam = buildCameraPackage(packets);
    // The camera package's data area starts at 1024, so byte 2000 lies in packet 0.
    cam[2000] ^= 1;
    auto b = withCamera(cam);
    // Byte 800 lies in module 3's data (768 to 1768), which is covered by the package MD5.
    b[800] ^= 1;
    // Inside the camera module's header, which begins at 512.
    b[512 + 100] ^= 1;
    EXPECT_FALSE(PkgUg(write(b), info, 0).verify());
    // Verify stops at its first failure: exactly one line is logged.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text.rfind("md5 check failed: ", 0), 0u);

    // With the package digest made right, the module header comes next; the camera is never reported.
    log.clear();
    // Fixes the package digest and header while leaving the module header damage, which is checked
    // next.
    refreshPackage(b);
    EXPECT_FALSE(PkgUg(write(b), info, 0).verify());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text.rfind("crc32 check failed for package header: ", 0), 0u);
}

TEST_F(PkgVerify, MismatchLinesNameStoredThenComputed) {
    auto b = bytes();
    b[800] ^= 1;
    refreshPackage(b);
    // Module 3's stored CRC (python3: zlib.crc32 of the 1000 pattern bytes) against the one of the edited
    // data.
    EXPECT_FALSE(PkgUg(write(b), info, 0).verify());
    // The module header keeps its data CRC at offset 68.
    const uint32_t stored = le32At(b, 256 + 68);
    char expected[80];
    std::snprintf(expected, sizeof expected, "crc32 check failed for package header: 0x%08x vs 0x", stored);
    EXPECT_TRUE(log.containsFragment(expected));
    EXPECT_EQ(stored, 0x5767E22Eu);
}

TEST_F(PkgVerify, CorruptedCameraPackagesFailWithTheirLine) {
    const std::vector<Corruption> cases = {
        {"camera header byte", [](auto& c) { c[30] ^= 1; }, "crc32 check failed for package header: 0x"},
        {"camera magic",
         [](auto& c) {
             c[0] = 0x42;
             reseal(c, 0);
         },
         "package header error"},
        {"camera package larger than its module",
         [](auto& c) {
             // The camera package fills its 9124-byte module (1024 of headers plus packets of
             // 5000, 100 and 3000 bytes); one byte more no longer fits.
             setLe32At(c, 8, 9125);
             reseal(c, 0);
         },
         "package header error"},
        {"packet count beyond the camera package",
         [](auto& c) {
             // The data offset is moved along with the count (256 × 1001) so that only the fit
             // within the package fails.
             setLe32At(c, 12, 1000);
             setLe32At(c, 4, 256 * 1001);
             reseal(c, 0);
         },
         "package header error"},
        {"camera data byte", [](auto& c) { c[2000] ^= 1; }, "md5 check failed: "},
        {"packet header byte", [](auto& c) { c[512 + 30] ^= 1; },
         "crc32 check failed for package header: 0x"},
        {"packet past the camera package",
         [](auto& c) {
             // Packet 7's header is the third, at 768; its data starts at 6124 (1024 + 5000 +
             // 100), and 3001 bytes would end at 9125, one byte past the camera package.
             setLe32At(c, 768 + 4, 3001);
             reseal(c, 768);
         },
         "packet out of camera package: packet id = 7, offset = 6124, size = 3001"},
        {"packet over the packet headers",
         [](auto& c) {
             // Offset 0 places packet 0 on the camera and packet headers.
             setLe32At(c, 256 + 8, 0);
             reseal(c, 256);
         },
         "packet out of camera package: packet id = 0, offset = 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        auto cam = buildCameraPackage(packets);
        c.edit(cam);
        // withCamera places the edited camera package into a whole package in module 1's place.
        PkgUg pkg(write(withCamera(cam)), info, 0);
        EXPECT_FALSE(pkg.verify());
        EXPECT_TRUE(log.containsFragment(c.expected));
        EXPECT_FALSE(log.containsFragment("verify successfully"));
    }
}

TEST_F(PkgVerify, PacketDataCheckedAgainstItsOwnDigest) {
    // Packet 3's data edited and the camera digest made to fit: only the packet's MD5 can catch it.
    auto cam = buildCameraPackage(packets);
    // Packet 3's data starts at 6024 (1024 + 5000 bytes of packet 0).
    cam[6024] ^= 0xFF;
    // The camera MD5 covers the data from 1024 to the end and is stored at offset 20; rewriting it
    // and then resealing the header hides the edit from every check above the packet.
    const Md5Digest d = md5(cam.data() + 1024, cam.size() - 1024);
    std::copy(d.begin(), d.end(), cam.begin() + 20);
    reseal(cam, 0);
    EXPECT_FALSE(PkgUg(write(withCamera(cam)), info, 0).verify());
    // The stored digest of packet 3 is md5 of the 100 pattern bytes (python3 hashlib).
    EXPECT_TRUE(log.containsFragment(" vs 23f04714b3d05589eeb0858b7c1a6d8f"));
    // Digest mismatches are logged as warnings, not errors.
    for (const auto& l : log.lines()) {
        if (l.text.rfind("md5 check failed", 0) == 0) {
            EXPECT_EQ(l.level, kLogWarning);
        }
    }
}

TEST_F(PkgVerify, FileChangedAfterAPassIsCheckedAgain) {
    const std::string path = write(bytes());
    PkgUg pkg(path, info, 0);
    ASSERT_TRUE(pkg.verify());
    auto b = bytes();
    b[5000] ^= 1;
    // Rewrites the same path, since write uses the same default name.
    write(b);
    // Verify reads the file again instead of keeping the earlier result, and it clears the module
    // list when it fails.
    EXPECT_FALSE(pkg.verify());
    EXPECT_FALSE(pkg.valid());
    EXPECT_TRUE(pkg.modules().empty());
}

} // namespace
