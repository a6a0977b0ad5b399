// korvelctl's package info and verify against package files written by the test support, valid and with one
// field broken at a time.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "korvel/upgrade/patch_list_apply.h"
#include "run_korvelctl.h"
#include "tests/support/firmware_package.h"
#include "tests/support/temp_dir.h"

using korvelctl::test::runKorvelctl;
using Json = nlohmann::json;
namespace kt = korvel::test;

namespace {

// Module 3 (not the camera) then the camera module 1 with packets 0 and 7.
kt::PackageSpec twoModules() {
    // Version 0x01060203 prints as 1.6.2.3. Module 3 holds 100 pattern bytes, and the camera
    // module holds packets 0 (64 bytes) and 7 (300 bytes).
    kt::PackageSpec spec;
    spec.version = 0x01060203;
    spec.modules.push_back({3, kt::patternBytes(100, 1)});
    spec.modules.push_back(
        {1, kt::buildCameraPackage({{0, kt::patternBytes(64, 2)}, {7, kt::patternBytes(300, 3)}})});
    return spec;
}

// Reads the little-endian word 8 bytes into header k. Header 0 is the package header, so k=1 is
// module[0] (module 3); the verify cases rely on this.
uint32_t moduleOffset(const std::vector<uint8_t>& bytes, size_t k) {
    return kt::le32At(bytes, kt::moduleHeaderAt(k) + 8);
}

} // namespace

TEST(KorvelctlPackage, InfoShowsHeaderModulesAndCameraPackets) {
    kt::TempDir dir;
    const auto spec = twoModules();
    const std::string path = dir.write(kt::packageFileName(spec), kt::buildPackage(spec));
    const auto r = runKorvelctl({"--json", "package", "info", path});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const Json doc = Json::parse(r.out);
    EXPECT_EQ(doc["valid"], true);
    EXPECT_EQ(doc["package"]["model"], "Zelvix_kite_3P");
    EXPECT_EQ(doc["package"]["chip"], "Hi3516CV500");
    EXPECT_EQ(doc["package"]["version"], "1.6.2.3");
    EXPECT_EQ(doc["package"]["build type"], "release");
    EXPECT_EQ(doc["package"]["modules"], 2);
    // Two module headers after the package header: the data area starts at 3 * 256.
    EXPECT_EQ(doc["package"]["data offset"], 768);
    ASSERT_EQ(doc["modules"].size(), 2u);
    EXPECT_EQ(doc["modules"][0]["id"], 3);
    EXPECT_EQ(doc["modules"][0]["size"], 100);
    EXPECT_EQ(doc["modules"][0]["camera"], false);
    EXPECT_EQ(doc["modules"][1]["id"], 1);
    EXPECT_EQ(doc["modules"][1]["camera"], true);
    ASSERT_EQ(doc["packets"].size(), 2u);
    EXPECT_EQ(doc["packets"][0]["id"], 0);
    EXPECT_EQ(doc["packets"][0]["size"], 64);
    EXPECT_EQ(doc["packets"][1]["id"], 7);
    EXPECT_EQ(doc["packets"][1]["size"], 300);

    // Text mode also runs the checks; it shows a status line and lists the camera packets.
    const auto text = runKorvelctl({"package", "info", path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("status"), std::string::npos);
    EXPECT_NE(text.out.find("valid"), std::string::npos);
    EXPECT_NE(text.out.find("camera packets:"), std::string::npos);
}

TEST(KorvelctlPackage, VerifyPassesEveryCheckOfAValidPackage) {
    kt::TempDir dir;
    const auto spec = twoModules();
    const std::string path = dir.write(kt::packageFileName(spec), kt::buildPackage(spec));
    const auto r = runKorvelctl({"--json", "package", "verify", path});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const Json doc = Json::parse(r.out);
    EXPECT_EQ(doc["valid"], true);
    // More than 20 checks run, and every one must pass.
    ASSERT_GT(doc["checks"].size(), 20u);
    for (const auto& check : doc["checks"])
        EXPECT_EQ(check["result"], "ok") << check.dump();
    const auto text = runKorvelctl({"package", "verify", path});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("package valid"), std::string::npos) << text.out;
}

// Each case breaks one thing in a fresh valid package. Verify must exit 1, name the field and end
// its check list at a FAILED entry. Info on the same file must also exit 1 and name it.
TEST(KorvelctlPackage, VerifyNamesTheBrokenFieldAndExitsWithOne) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> breakIt;
        const char* field;
        std::string name; // empty: the right name
    };
    const std::vector<Case> cases{
        {"reserved header byte changed, CRC left", [](auto& b) { b[200] ^= 1; }, "hdrCrc", {}},
        {"magic",
         [](auto& b) {
             b[0] ^= 1;
             // After resealing, the failure moves from hdrCrc to the changed field itself.
             kt::reseal(b, 0);
         },
         "magic",
         {}},
        {"package size",
         [](auto& b) {
             kt::setLe32At(b, 8, kt::le32At(b, 8) + 1);
             kt::reseal(b, 0);
         },
         "pkgSize",
         {}},
        {"data byte, digest left", [](auto& b) { b[moduleOffset(b, 1)] ^= 1; }, "md5", {}},
        {"data byte, package digest redone",
         [](auto& b) {
             b[moduleOffset(b, 1)] ^= 1;
             kt::refreshPackage(b);
         },
         "module[0].dataCrc",
         {}},
        {"module header byte, CRC left",
         [](auto& b) { b[kt::moduleHeaderAt(2) + 100] ^= 1; },
         "module[1].hdrCrc",
         {}},
        {"module outside the file",
         [](auto& b) {
             // 0x10000 lies far past this small file's end: three 256-byte headers plus about 500
             // bytes of data.
             kt::setLe32At(b, kt::moduleHeaderAt(1) + 8, 0x10000);
             kt::reseal(b, kt::moduleHeaderAt(1));
         },
         "module[0].offset/size",
         {}},
        {"camera packet byte, outer sums redone",
         [](auto& b) {
             // The last byte of the file belongs to packet 7 of the camera module, which comes
             // last. With both outer sums redone, only the camera package's own md5 can catch it.
             b[b.size() - 1] ^= 1;
             kt::refreshModule(b, 2);
             kt::refreshPackage(b);
         },
         "camera.md5",
         {}},
        {"file name with another version", [](auto&) {}, "version",
         "Zelvix_kite_3P_std_Hi3516CV500_1.6.2.4.bin"},
        {"file name of another model", [](auto&) {}, "model/variant/chip",
         "Zelvix_wren2_std_Hi3516CV500_1.6.2.3.bin"},
        {"truncated below one header", [](auto& b) { b.resize(100); }, "file.size", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kt::TempDir dir;
        const auto spec = twoModules();
        auto bytes = kt::buildPackage(spec);
        c.breakIt(bytes);
        // An empty name means the correct name from the spec; otherwise the mismatched name from
        // the case is used.
        const std::string path = dir.write(c.name.empty() ? kt::packageFileName(spec) : c.name, bytes);
        const auto r = runKorvelctl({"--json", "package", "verify", path});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        const Json doc = Json::parse(r.out);
        EXPECT_EQ(doc["valid"], false);
        EXPECT_EQ(doc["failed field"], c.field);
        ASSERT_FALSE(doc["checks"].empty());
        EXPECT_EQ(doc["checks"].back()["result"], "FAILED");
        const auto info = runKorvelctl({"package", "info", path});
        EXPECT_EQ(info.exitCode, 1);
        EXPECT_NE(info.out.find(std::string("invalid: ") + c.field), std::string::npos) << info.out;
    }
}

TEST(KorvelctlPackage, AMissingFileOrActionIsReported) {
    // A missing file is not a usage error: it exits 1 and is reported as invalid at the "file"
    // field on stdout.
    const auto missing = runKorvelctl({"package", "verify", "/nonexistent/korvel-no-such.bin"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("invalid: file"), std::string::npos) << missing.out;
    // An unknown action, or info with no path, is a usage error (2).
    EXPECT_EQ(runKorvelctl({"package", "explode", "x"}).exitCode, 2);
    EXPECT_EQ(runKorvelctl({"package", "info"}).exitCode, 2);
}

// The two packages differ only in version and in bytes 500 to 519 of packet 7, which are XORed
// with 0x5a. Applying the patch list to the old bytes must rebuild the new package byte for byte.
TEST(KorvelctlPackage, DiffWritesAPatchListThatTurnsTheOldPackageIntoTheNew) {
    kt::TempDir dir;
    // The old files get their own directory, so the broken copy below can reuse the new package's
    // file name without overwriting newPath.
    kt::TempDir oldDir;
    auto oldSpec = twoModules();
    auto newSpec = twoModules();
    newSpec.version = 0x01060204;
    auto packet = kt::patternBytes(3000, 3);
    for (size_t i = 500; i < 520; ++i)
        packet[i] ^= 0x5a;
    oldSpec.modules[1].data =
        kt::buildCameraPackage({{0, kt::patternBytes(64, 2)}, {7, kt::patternBytes(3000, 3)}});
    newSpec.modules[1].data = kt::buildCameraPackage({{0, kt::patternBytes(64, 2)}, {7, packet}});
    const auto oldBytes = kt::buildPackage(oldSpec);
    const auto newBytes = kt::buildPackage(newSpec);
    const std::string oldPath = oldDir.write(kt::packageFileName(oldSpec), oldBytes);
    const std::string newPath = dir.write(kt::packageFileName(newSpec), newBytes);
    const std::string patchPath = dir.file("patch.bin");

    const auto r = runKorvelctl({"--json", "package", "diff", oldPath, newPath, patchPath});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const Json doc = Json::parse(r.out);
    EXPECT_EQ(doc["patch list"], patchPath);
    // The last segment end equals the new package's length.
    EXPECT_EQ(doc["segment ends"].back(), newBytes.size());

    std::ifstream in(patchPath, std::ios::binary);
    const std::vector<uint8_t> list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(doc["size"], list.size());
    std::vector<uint8_t> patched;
    std::string why;
    ASSERT_TRUE(
        korvel::applyPatchList(oldBytes.data(), oldBytes.size(), list.data(), list.size(), patched, &why))
        << why;
    EXPECT_EQ(patched, newBytes);

    // A broken new package is refused before anything is written; a missing OUT is a usage error.
    auto broken = newBytes;
    // Byte 200 sits in the package header's reserved area, which breaks its CRC as in the verify
    // cases. Diff must exit 1 and leave OUT uncreated.
    broken[200] ^= 1;
    const std::string brokenPath = oldDir.write(kt::packageFileName(newSpec), broken);
    const std::string unwritten = dir.file("never.bin");
    EXPECT_EQ(runKorvelctl({"package", "diff", oldPath, brokenPath, unwritten}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(unwritten));
    // Without OUT the command is a usage error (2).
    EXPECT_EQ(runKorvelctl({"package", "diff", oldPath, newPath}).exitCode, 2);

    // An old image shorter than the new package is padded with zeros to its length, as a camera reads it.
    std::vector<uint8_t> shortOld(oldBytes.begin(), oldBytes.end() - 100);
    const std::string shortPath = oldDir.write("short.bin", shortOld);
    const auto fitted = runKorvelctl({"--json", "package", "diff", shortPath, newPath, patchPath});
    ASSERT_EQ(fitted.exitCode, 0) << fitted.err << fitted.out;
    EXPECT_EQ(Json::parse(fitted.out)["old image fitted to"], newBytes.size());
    std::ifstream again(patchPath, std::ios::binary);
    const std::vector<uint8_t> list2((std::istreambuf_iterator<char>(again)),
                                     std::istreambuf_iterator<char>());
    // The short old image is padded with zeros to the new length, just as the tool reported
    // fitting it, before the second patch list is applied.
    shortOld.resize(newBytes.size(), 0);
    ASSERT_TRUE(
        korvel::applyPatchList(shortOld.data(), shortOld.size(), list2.data(), list2.size(), patched, &why))
        << why;
    EXPECT_EQ(patched, newBytes);
    // Info with two paths is a usage error (2).
    EXPECT_EQ(runKorvelctl({"package", "info", oldPath, newPath}).exitCode, 2);
}
