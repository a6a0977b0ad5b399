#include "package_fixture.h"

#include <filesystem>

using namespace korvel;
using namespace korvel::test;

namespace {

class PkgGenerate : public PackageFixture {
protected:
    std::string source() { return write(bytes()); }
    std::string out(const std::string& name) const { return dir.file(name); }
    // Packet ids of a generated camera package inside package bytes `b` at `camAt`.
    static std::vector<uint32_t> packetIds(const std::vector<uint8_t>& b, size_t camAt) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < le32At(b, camAt + 12); ++i)
            ids.push_back(le32At(b, camAt + 256 * (i + 1)));
        return ids;
    }
};

TEST_F(PkgGenerate, UgsysPackageChecksumsMatchOutsideTools) {
    PkgUg pkg(source(), info, 0);
    ASSERT_TRUE(pkg.generateUgsysFwPackage());
    const std::string ugsys = out("Ugsys_" + packageFileName(spec));
    EXPECT_EQ(pkg.ugsysPath(), ugsys);
    const auto b = TempDir::read(ugsys);
    // Layout by hand: one module header, data from 512; camera package with packets 0 and 7, data from 768.
    ASSERT_EQ(b.size(), 9280u);
    EXPECT_EQ(le32At(b, 4), 512u);
    EXPECT_EQ(le32At(b, 8), 9280u);
    EXPECT_EQ(le32At(b, 12), 1u);
    EXPECT_EQ(le32At(b, 256), 1u);        // module id
    EXPECT_EQ(le32At(b, 256 + 4), 8768u); // size
    EXPECT_EQ(le32At(b, 256 + 8), 512u);  // offset
    EXPECT_EQ(le32At(b, 512 + 4), 768u);  // camera dataOffset
    EXPECT_EQ(le32At(b, 512 + 8), 8768u); // camera pkgSize
    EXPECT_EQ(le32At(b, 512 + 16), 0x5A5A0001u);
    EXPECT_EQ(packetIds(b, 512), (std::vector<uint32_t>{0, 7}));
    EXPECT_EQ(le32At(b, 512 + 512 + 8), 5768u); // packet 7 offset
    EXPECT_EQ(b[52], 0xEF);                     // carried header bytes
    EXPECT_EQ(b[180], 0x77);
    EXPECT_EQ(b[256 + 120], 0xA1);
    EXPECT_EQ(b[512 + 512 + 200], 0xC2);

    // Values computed once with md5sum and python3's zlib.crc32 over the generated file.
    const auto hexAt = [&](size_t at) {
        Md5Digest d{};
        std::copy(b.begin() + at, b.begin() + at + 16, d.begin());
        return md5Hex(d);
    };
    EXPECT_EQ(hexAt(56), "92c76a57a885bcef55446d641ab86750");       // package md5 over [512, end)
    EXPECT_EQ(le32At(b, 252), 0xA346C728u);                         // package hdrCrc
    EXPECT_EQ(le32At(b, 256 + 68), 0xFCF661A4u);                    // module dataCrc
    EXPECT_EQ(hexAt(256 + 72), "92c76a57a885bcef55446d641ab86750"); // module dataMd5
    EXPECT_EQ(le32At(b, 256 + 252), 0x6ED18A40u);
    EXPECT_EQ(hexAt(512 + 20), "bb6982a7bf72f11a3252c2a8cc1114b2"); // camera md5 over [512 + 768, end)
    EXPECT_EQ(le32At(b, 512 + 252), 0xFE6E96EFu);
    EXPECT_EQ(md5Hex(md5(b.data(), b.size())), "6946870fa4e6127a0fbd7f62cd70b0e2");

    // The result is a valid upgrade-system package for the same device.
    PkgUg generated(ugsys, info, 1);
    EXPECT_TRUE(generated.verify());
}

TEST_F(PkgGenerate, UgsysAlreadyWritesNothing) {
    const std::string path = write(bytes(), packageFileName(spec, true));
    PkgUg pkg(path, info, 1);
    EXPECT_TRUE(pkg.generateUgsysFwPackage());
    EXPECT_TRUE(log.contains("current package is already used for ugsys", kLogInfo));
    EXPECT_FALSE(pkg.valid()); // not even read
    EXPECT_FALSE(std::filesystem::exists(out("Ugsys_" + packageFileName(spec, true))));
}

TEST_F(PkgGenerate, UgsysPacketsFollowTheChip) {
    struct Case {
        const char* chip;
        uint32_t updater;
    } cases[] = {{"SSC336Q", 10}, {"SSC339G", 10}, {"SSC359G", 9}, {"SSD268G", 9}, {"Hi3516DV300", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        spec.chip = c.chip;
        packets = {{0, patternBytes(300, 1)}, {c.updater, patternBytes(200, 2)}, {5, patternBytes(10, 3)}};
        spec.modules[1].data = buildCameraPackage(packets);
        PkgUg pkg(source(), info, 0);
        ASSERT_TRUE(pkg.generateUgsysFwPackage());
        const auto b = TempDir::read(pkg.ugsysPath());
        EXPECT_EQ(packetIds(b, 512), (std::vector<uint32_t>{0, c.updater}));
    }
}

TEST_F(PkgGenerate, PacketZeroAlwaysThereAndRepeatedWhenListedTwice) {
    PkgUg pkg(source(), info, 0);
    const std::string a = out("a_Hi3516CV500.bin");
    ASSERT_TRUE(pkg.generatePackage({1}, {7}, a));
    auto b = TempDir::read(a);
    EXPECT_EQ(packetIds(b, 512), (std::vector<uint32_t>{7, 0}));

    const std::string twice = out("b_Hi3516CV500.bin");
    ASSERT_TRUE(pkg.generatePackage({3, 1}, {0, 3, 0}, twice));
    b = TempDir::read(twice);
    // Module 3 first (768, 1000 bytes), then the camera package at 1768 with packets 0, 3, 0.
    const size_t cam = 1768;
    EXPECT_EQ(le32At(b, 256 + 8), 768u);
    EXPECT_EQ(le32At(b, 512 + 8), cam);
    EXPECT_EQ(packetIds(b, cam), (std::vector<uint32_t>{0, 3, 0}));
    EXPECT_EQ(le32At(b, cam + 4), 1024u);
    const uint32_t first = le32At(b, cam + 256 + 8), second = le32At(b, cam + 768 + 8);
    EXPECT_EQ(first, 1024u);
    EXPECT_EQ(second, 1024u + 5000 + 100);
    EXPECT_TRUE(std::equal(b.begin() + cam + first, b.begin() + cam + first + 5000, packets[0].data.begin()));
    EXPECT_TRUE(
        std::equal(b.begin() + cam + second, b.begin() + cam + second + 5000, packets[0].data.begin()));
    EXPECT_EQ(b.size(), cam + 1024 + 5000 + 100 + 5000);
    EXPECT_FALSE(std::filesystem::exists(twice + ".cam_temp"));
}

TEST_F(PkgGenerate, RepeatedIdsInTheSourceAreCountedAsWritten) {
    // Two packets with id 3 and two modules with id 3: every header with a listed id is copied, and the
    // counts and data offsets must count the copies, not the ids asked for.
    packets.push_back({3, patternBytes(50, 7)});
    spec.modules = {{3, patternBytes(1000, 1)}, {1, buildCameraPackage(packets)}, {3, patternBytes(20, 8)}};
    PkgUg pkg(source(), info, 0);
    const std::string o = out("g_Hi3516CV500.bin");
    ASSERT_TRUE(pkg.generatePackage({3, 1}, {3}, o));
    const auto b = TempDir::read(o);
    // Three module headers (3, 3, 1): data from 1024; module 3 copies at 1024 and 2024, camera at 2044.
    EXPECT_EQ(le32At(b, 12), 3u);
    EXPECT_EQ(le32At(b, 4), 1024u);
    EXPECT_EQ(le32At(b, 256 + 8), 1024u);
    EXPECT_EQ(le32At(b, 512 + 8), 2024u);
    EXPECT_EQ(le32At(b, 768 + 8), 2044u);
    // Camera package: packets 3, 3, 0 with data from 1024: 100 + 50 + 5000 bytes.
    const size_t cam = 2044;
    EXPECT_EQ(le32At(b, cam + 12), 3u);
    EXPECT_EQ(le32At(b, cam + 4), 1024u);
    EXPECT_EQ(packetIds(b, cam), (std::vector<uint32_t>{3, 3, 0}));
    EXPECT_EQ(le32At(b, cam + 8), 1024u + 100 + 50 + 5000);
    EXPECT_EQ(b.size(), cam + 1024 + 5150);
    // The output is a well-formed package: its own verification passes once it carries a matching name.
    const std::string named = out("Zelvix_kite_3P_std_Hi3516CV500_1.6.1.1_dup.bin");
    std::filesystem::rename(o, named);
    EXPECT_TRUE(PkgUg(named, info, 0).verify());
}

TEST_F(PkgGenerate, CameraModuleWithoutPacketsFails) {
    PkgUg pkg(source(), info, 0);
    const std::string o = out("c_Hi3516CV500.bin");
    // A camera package left over from an earlier run must not be taken in.
    write(buildCameraPackage(packets), "c_Hi3516CV500.bin.cam_temp");
    EXPECT_FALSE(pkg.generatePackage({1}, {}, o));
    EXPECT_TRUE(log.contains("open file failed: " + o + ".cam_temp"));
    EXPECT_FALSE(std::filesystem::exists(o + ".cam_temp"));
    // Without the camera module an empty packet list is fine.
    EXPECT_TRUE(pkg.generatePackage({3}, {}, o));
    const auto b = TempDir::read(o);
    EXPECT_EQ(b.size(), 512u + 1000);
    EXPECT_TRUE(std::equal(b.begin() + 512, b.end(), spec.modules[0].data.begin()));
}

TEST_F(PkgGenerate, FailuresLogTheirLine) {
    PkgUg pkg(source(), info, 0);
    EXPECT_FALSE(pkg.generatePackage({5}, {0}, out("d_Hi3516CV500.bin")));
    EXPECT_TRUE(log.contains("cannot find module with device id = 5"));
    EXPECT_FALSE(pkg.generatePackage({1}, {4}, out("d_Hi3516CV500.bin")));
    EXPECT_TRUE(log.contains("cannot find module with packet id = 4"));
    EXPECT_TRUE(log.contains("generateCameraModule camera package failed"));
    EXPECT_FALSE(pkg.generatePackage({1}, {0}, out("no_chip_here.bin")));
    EXPECT_FALSE(std::filesystem::exists(out("no_chip_here.bin")));
    EXPECT_FALSE(pkg.generatePackage({1}, {0}, dir.file("missing/e_Hi3516CV500.bin")));
    EXPECT_TRUE(log.contains("open file failed: " + dir.file("missing/e_Hi3516CV500.bin.cam_temp")));
}

TEST_F(PkgGenerate, NeverWritesOverItsSource) {
    const std::string path = source();
    const auto before = TempDir::read(path);
    PkgUg pkg(path, info, 0);
    EXPECT_FALSE(pkg.generatePackage({3}, {}, path));
    EXPECT_FALSE(pkg.extractUpdaterFs(path));
    EXPECT_EQ(TempDir::read(path), before);
}

TEST_F(PkgGenerate, InvalidSourceIsReported) {
    auto b = bytes();
    b[900] ^= 1;
    PkgUg pkg(write(b), info, 0);
    EXPECT_FALSE(pkg.generateUgsysFwPackage());
    EXPECT_TRUE(log.contains("firmware invalid", kLogWarning));
    EXPECT_FALSE(pkg.generatePackage({3}, {}, out("f_Hi3516CV500.bin")));
    EXPECT_TRUE(log.contains("firmware invalid", kLogError));
    std::vector<uint32_t> offsets;
    EXPECT_FALSE(pkg.generateFwHeader(out("fwheader.bin"), offsets));
    EXPECT_TRUE(offsets.empty());
}

TEST_F(PkgGenerate, SkeletonLayoutAndCrcRules) {
    const auto src = bytes();
    PkgUg pkg(write(src), info, 0);
    std::vector<uint32_t> offsets{42};
    ASSERT_TRUE(pkg.generateFwHeader(out("fwheader.bin"), offsets));
    const auto s = TempDir::read(out("fwheader.bin"));
    // 768 bytes of headers, module 3 whole (1000), the camera package's headers (1024).
    ASSERT_EQ(s.size(), 768u + 1000 + 1024);
    // The package header keeps its stored CRC byte for byte.
    EXPECT_TRUE(std::equal(s.begin(), s.begin() + 256, src.begin()));
    struct Piece {
        size_t header, skelOffset, skelSize;
    } pieces[] = {{256, 768, 1000}, {512, 1768, 1024}};
    for (const auto& p : pieces) {
        EXPECT_EQ(le32At(s, p.header + 152), p.skelOffset);
        EXPECT_EQ(le32At(s, p.header + 156), p.skelSize);
        // Fresh CRC over the edited copy; everything else as in the package.
        EXPECT_EQ(le32At(s, p.header + 252), crc32(s.data() + p.header, 252));
        EXPECT_NE(le32At(s, p.header + 252), le32At(src, p.header + 252));
        EXPECT_TRUE(std::equal(s.begin() + p.header, s.begin() + p.header + 152, src.begin() + p.header));
    }
    EXPECT_TRUE(std::equal(s.begin() + 768, s.end(), src.begin() + 768));
    // Packets 3 and 7 do not start the camera data area: 1768 + 6024, 1768 + 6124; then the package size.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{42, 7792, 7892, kPkgSize}));
}

TEST_F(PkgGenerate, SkeletonNeedsAValidPackage) {
    spec.modules[1].id = 9; // no camera module
    PkgUg pkg(write(bytes()), info, 0);
    std::vector<uint32_t> offsets;
    EXPECT_FALSE(pkg.generateFwHeader(out("fwheader.bin"), offsets));
    EXPECT_TRUE(log.contains("firmware invalid"));
    EXPECT_FALSE(std::filesystem::exists(out("fwheader.bin")));
}

TEST_F(PkgGenerate, UpdaterFsIsTheLastPacketOfTheChip) {
    packets.push_back({7, patternBytes(700, 9)});
    spec.modules[1].data = buildCameraPackage(packets);
    PkgUg pkg(source(), info, 0);
    ASSERT_TRUE(pkg.extractUpdaterFs(out("ugfs.bin")));
    EXPECT_EQ(TempDir::read(out("ugfs.bin")), packets[3].data);

    spec.chip = "Hi3559A";
    PkgUg other(source(), info, 0);
    EXPECT_FALSE(other.extractUpdaterFs(out("ugfs2.bin")));
    EXPECT_TRUE(log.contains("only support some chips at present", kLogWarning));

    spec.chip = "SSC359G";
    PkgUg noPacket(source(), info, 0);
    EXPECT_FALSE(noPacket.extractUpdaterFs(out("ugfs3.bin")));
    EXPECT_TRUE(log.contains("cannot find updaterfs", kLogWarning));
}

TEST_F(PkgGenerate, EmptyUpdaterPacketIsMissing) {
    packets[2].data.clear();
    spec.modules[1].data = buildCameraPackage(packets);
    PkgUg pkg(source(), info, 0);
    EXPECT_FALSE(pkg.extractUpdaterFs(out("ugfs.bin")));
    EXPECT_TRUE(log.contains("cannot find updaterfs"));
}

} // namespace
