// korvelctl resource and thumbnail against the simulated USB camera's resource store: what goes into a slot
// comes back byte for byte, and what a slot cannot give is refused with its reason.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "run_korvelctl.h"
#include "sim/resource_store.h"
#include "tests/support/firmware_package.h"
#include "tests/support/temp_dir.h"

using korvelctl::test::runKorvelctl;
using korvelctl::test::writeTempFile;
namespace kt = korvel::test;

namespace {

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(KorvelctlResource, MaskAndLoopComeBackAsSentAndTheThumbnailIsTheCamerasOwn) {
    kt::TempDir dir;
    // Sizes that are not a multiple of the 51-byte packet, so that the last packet is a short one.
    const auto mask = kt::patternBytes(20000, 3);
    const auto loop = kt::patternBytes(70001, 9);
    const std::string maskPath = dir.write("mask.jpg", mask);
    const std::string loopPath = dir.write("loop.mp4", loop);
    const std::string script = writeTempFile(
        "resource put CS300000000001 2 mask " + maskPath + "\nresource put CS300000000001 1 loop " +
        loopPath + "\nresource get CS300000000001 2 mask " + dir.file("mask-back.jpg") +
        "\nresource get CS300000000001 1 loop " + dir.file("loop-back.mp4") +
        "\nthumbnail CS300000000001 2 " + dir.file("thumb.jpg") + "\n");
    const auto r = runKorvelctl({"--sim", "run", script});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(readBytes(dir.file("mask-back.jpg")), mask);
    EXPECT_EQ(readBytes(dir.file("loop-back.mp4")), loop);
    EXPECT_EQ(readBytes(dir.file("thumb.jpg")), camsim::ResourceStore::thumbnailOf(mask));
    // The upload's progress on the way, tenths of the file.
    EXPECT_NE(r.out.find("sending mask image of slot 2: 50%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sent " + maskPath + " as the mask image of slot 2"), std::string::npos) << r.out;
}

TEST(KorvelctlResource, WhatASlotCannotGiveIsRefusedWithItsReason) {
    kt::TempDir dir;
    const std::string maskPath = dir.write("mask.jpg", kt::patternBytes(3000, 1));
    // Slot 0 holds a mask image, slot 3 nothing.
    const std::string put = "resource put CS300000000001 0 mask " + maskPath + "\n";
    struct Case {
        const char* what;
        std::string line;
        int exit;
        const char* says;
    } cases[] = {
        {"loop of a slot holding a mask", "resource get CS300000000001 0 loop " + dir.file("x.mp4"), 1,
         "the other kind"},
        {"mask of an empty slot", "resource get CS300000000001 3 mask " + dir.file("y.jpg"), 1,
         "nothing to fetch"},
        {"slot out of range", "resource get CS300000000001 4 mask " + dir.file("z.jpg"), 2,
         "a slot is 0 to 3"},
        {"unknown kind", "resource put CS300000000001 0 video " + maskPath, 2, "mask or loop"},
        {"missing local file", "resource put CS300000000001 0 mask " + dir.file("none.jpg"), 2, "no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = runKorvelctl({"--sim", "run", writeTempFile(put + c.line + "\n")});
        EXPECT_EQ(r.exitCode, c.exit) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Resource slots move over the USB link only.
    const auto net = runKorvelctl({"--sim-net", "1", "thumbnail", "BS300000000001", "0", dir.file("t.jpg")});
    EXPECT_EQ(net.exitCode, 4) << net.err;
}
