/*
 * Tests the helpers in package_format. They cover packed versions to text and back, build-type and
 * chip codes, updater packet and camera module ids, path splitting, and reading and sealing the
 * fixed-size package header.
 */
#include "korvel/upgrade/package_format.h"

#include <gtest/gtest.h>

using namespace korvel;

TEST(PackageFormat, VersionTextBothWays) {
    struct Case {
        // One byte per part, most significant first: 0x0A00FF07 reads 10.0.255.7.
        uint32_t packed;
        const char* text;
    } cases[] = {{0x01060101, "1.6.1.1"},
                 {0x00000000, "0.0.0.0"},
                 {0xFFFFFFFF, "255.255.255.255"},
                 {0x0A00FF07, "10.0.255.7"}};
    for (const auto& c : cases) {
        EXPECT_EQ(versionText(c.packed), c.text);
        EXPECT_EQ(versionFromText(c.text), c.packed) << c.text;
    }
    // Fewer parts fold the same way.
    EXPECT_EQ(versionFromText("1.2"), 0x0102u);
    EXPECT_EQ(versionFromText("7"), 7u);
}

TEST(PackageFormat, UnparsableVersionTextIsZero) {
    // An empty part, more than four parts, a part above 255, a non-digit, a leading space or sign,
    // or an overflowing part all give 0.
    for (const char* text : {"", ".", "1.", ".1", "1..2", "1.2.3.4.5", "1.256.0.0", "a.b.c.d", "1.2.3.4x",
                             " 1.2.3.4", "-1.2.3.4", "99999999999.1.1.1"})
        EXPECT_EQ(versionFromText(text), 0u) << '"' << text << '"';
}

TEST(PackageFormat, CodesAndIds) {
    // The match is exact and case-sensitive; any other text gives 3.
    EXPECT_EQ(buildTypeCode("release"), 0);
    EXPECT_EQ(buildTypeCode("test"), 1);
    EXPECT_EQ(buildTypeCode("debug"), 2);
    EXPECT_EQ(buildTypeCode("Release"), 3);
    EXPECT_EQ(buildTypeCode(""), 3);

    const char* chips[] = {"Hi3559A", "Hi3519A", "Hi3516DV300", "Hi3516CV500",
                           "SSC336Q", "SSC339G", "SSC359G",     "SSD268G"};
    // The code is the chip's index in this list, and a partial name gives -1.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(chipCode(chips[i]), i);
    EXPECT_EQ(chipCode("Hi3516"), -1);

    EXPECT_EQ(updaterFsPacketId("Hi3516DV300"), 7);
    EXPECT_EQ(updaterFsPacketId("Hi3516CV500"), 7);
    EXPECT_EQ(updaterFsPacketId("SSC336Q"), 10);
    EXPECT_EQ(updaterFsPacketId("SSC339G"), 10);
    EXPECT_EQ(updaterFsPacketId("SSC359G"), 9);
    EXPECT_EQ(updaterFsPacketId("SSD268G"), 9);
    EXPECT_EQ(updaterFsPacketId("Hi3559A"), -1);

    EXPECT_EQ(camModuleIdForModel("Zelvix_kiteair"), 2u);
    EXPECT_EQ(camModuleIdForModel("Zelvix_wren2"), 2u);
    EXPECT_EQ(camModuleIdForModel("Zelvix_linkbox"), 2u);
    EXPECT_EQ(camModuleIdForModel("Zelvix_kite_3P"), 1u);
    EXPECT_EQ(camModuleIdForModel(""), 1u);
}

TEST(PackageFormat, PathPiecesSplitOnBothSeparators) {
    EXPECT_EQ(pathFileName("C:\\fw\\a_b.bin"), "a_b.bin");
    EXPECT_EQ(pathFileName("/tmp/x\\y/z.bin"), "z.bin");
    EXPECT_EQ(pathFileName("plain.bin"), "plain.bin");
    // The directory part keeps its trailing separator, and a bare file name gives "".
    EXPECT_EQ(pathDirPart("/tmp/x\\y.bin"), "/tmp/x\\");
    EXPECT_EQ(pathDirPart("plain.bin"), "");
}

TEST(PackageFormat, HeaderFieldsAtTheirOffsets) {
    PkgHeader h{};
    // Bytes 98 EC 20 AB at 0 are the package magic; a full 16-byte text field has no NUL and must stop at 16.
    h[0] = 0x98, h[1] = 0xEC, h[2] = 0x20, h[3] = 0xAB;
    for (size_t i = 0; i < 16; ++i)
        h[pkgfield::model + i] = 'M';
    h[pkgfield::variant] = 'v';
    EXPECT_EQ(hdrU32(h, pkgfield::magic), kPkgMagic);
    EXPECT_EQ(hdrText(h, pkgfield::model), std::string(16, 'M'));
    EXPECT_EQ(hdrText(h, pkgfield::variant), "v");
    // An untouched all-zero field reads as empty text.
    EXPECT_EQ(hdrText(h, pkgfield::chip), "");
    // All-zero header: CRC-32 of 252 zero bytes (python3: zlib.crc32(bytes(252))).
    PkgHeader zero{};
    sealHeader(zero);
    // The checksum covers bytes 0–251 and is stored little-endian at 252–255, so 0xA66359F1 puts
    // F1 at 252 and A6 at 255.
    EXPECT_EQ(storedHdrCrc(zero), 0xA66359F1u);
    EXPECT_EQ(zero[252], 0xF1);
    EXPECT_EQ(zero[255], 0xA6);
}
