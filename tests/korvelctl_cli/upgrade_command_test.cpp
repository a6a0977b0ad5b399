// korvelctl upgrade against the simulated cameras' upgrade system: a package made by `package make-sim`
// goes in with its progress shown, the camera comes back running it, and what is refused is refused before
// the camera is touched.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_korvelctl.h"
#include "tests/support/firmware_package.h"
#include "tests/support/temp_dir.h"

using korvelctl::test::runKorvelctl;
using Json = nlohmann::json;
namespace kt = korvel::test;

namespace {

// Waits of the library and the simulated cameras run this many times as long: a whole upgrade takes a few
// seconds instead of about a minute, with room for a busy machine's delays.
const char* kScale = "0.1";
const char* kCamera = "CS300000000001";

// Writes the simulated cameras' package of `version` into `dir`; returns its path.
std::string makeSimPackage(const kt::TempDir& dir, const std::string& version) {
    const auto r = runKorvelctl({"--json", "package", "make-sim", dir.path().string(), version});
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    if (r.exitCode != 0) return {};
    return Json::parse(r.out)["package"].get<std::string>();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(KorvelctlUpgrade, MakeSimWritesAValidPackageNamedForTheSimulatedCameras) {
    kt::TempDir dir;
    const std::string path = makeSimPackage(dir, "1.2.4.0");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path());
    const auto info = runKorvelctl({"--json", "package", "info", path});
    ASSERT_EQ(info.exitCode, 0) << info.out;
    const Json doc = Json::parse(info.out);
    EXPECT_EQ(doc["valid"], true);
    EXPECT_EQ(doc["package"]["version"], "1.2.4.0");
    // The name a camera's upgrade insists on: model_variant_chip_version.bin.
    EXPECT_EQ(std::filesystem::path(path).filename().string(),
              doc["package"]["model"].get<std::string>() + "_" +
                  doc["package"]["variant"].get<std::string>() + "_" +
                  doc["package"]["chip"].get<std::string>() + "_1.2.4.0.bin");

    EXPECT_EQ(runKorvelctl({"package", "make-sim", dir.path().string(), "1.2.300.0"}).exitCode, 2);
    EXPECT_EQ(runKorvelctl({"package", "make-sim", dir.path().string(), "1.2.4"}).exitCode, 2);
    EXPECT_EQ(runKorvelctl({"package", "make-sim", "/nonexistent/korvel-no-dir"}).exitCode, 1);
}

TEST(KorvelctlUpgrade, PlainLinesGoToHundredAndInfoShowsTheNewVersion) {
    kt::TempDir dir;
    const std::string package = makeSimPackage(dir, "1.2.4.0");
    ASSERT_FALSE(package.empty());
    const std::string script = korvelctl::test::writeTempFile(
        "info " + std::string(kCamera) + "\nupgrade " + kCamera + " " + package + "\ninfo " + kCamera + "\n");
    const auto r = runKorvelctl({"--sim", "--sim-time-scale", kScale, "run", script});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // stdout is not a terminal: whole lines, no carriage returns.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    const auto out = lines(r.out);
    std::vector<int> percents;
    std::vector<std::string> firmware;
    for (const auto& line : out) {
        int percent = -1;
        if (line.find("%  ") != std::string::npos && std::sscanf(line.c_str(), "%d%%", &percent) == 1)
            percents.push_back(percent);
        if (line.rfind("firmware:", 0) == 0) firmware.push_back(line.substr(line.find_last_of(' ') + 1));
    }
    ASSERT_GE(percents.size(), 5u) << r.out;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << r.out;
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_NE(r.out.find("entering the upgrade system"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("installing the new firmware"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("100%  done"), std::string::npos) << r.out;
    ASSERT_EQ(firmware.size(), 2u) << r.out;
    EXPECT_EQ(firmware[0], "1.2.3.4");
    EXPECT_EQ(firmware[1], "1.2.4.0");
    EXPECT_NE(r.out.find("it now runs 1.2.4.0"), std::string::npos) << r.out;
}

TEST(KorvelctlUpgrade, JsonGivesOneObjectPerProgressEventThenTheResult) {
    kt::TempDir dir;
    const std::string package = makeSimPackage(dir, "1.2.5.0");
    ASSERT_FALSE(package.empty());
    const auto r = runKorvelctl(
        {"--sim", "--sim-time-scale", kScale, "--json", "upgrade", kCamera, package, "--type", "uvc"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    std::vector<int> progress;
    std::string rest;
    for (const auto& line : lines(r.out)) {
        if (line.rfind("{\"event\"", 0) == 0) {
            const Json event = Json::parse(line);
            EXPECT_EQ(event["event"], "progress");
            EXPECT_TRUE(event["phase"].is_string());
            EXPECT_GE(event["elapsed"].get<double>(), 0.0);
            progress.push_back(event["progress"].get<int>());
        } else {
            rest += line + "\n";
        }
    }
    ASSERT_GE(progress.size(), 10u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(progress[progress.size() - 2], 99);
    const Json result = Json::parse(rest);
    EXPECT_EQ(result["serial"], kCamera);
    EXPECT_EQ(result["from"], "1.2.3.4");
    EXPECT_EQ(result["package"], "1.2.5.0");
    EXPECT_EQ(result["firmware"], "1.2.5.0");
}

TEST(KorvelctlUpgrade, WhatCannotBeInstalledIsRefusedWithItsExitCode) {
    kt::TempDir dir;
    const std::string current = makeSimPackage(dir, "1.2.3.4");
    ASSERT_FALSE(current.empty());
    kt::TempDir other;
    const std::string next = makeSimPackage(other, "1.2.4.0");
    ASSERT_FALSE(next.empty());
    auto bytes = readBytes(next);

    // A header byte changed without its CRC: not a package at all.
    auto brokenHeader = bytes;
    brokenHeader[200] ^= 1;
    kt::TempDir a;
    const std::string brokenHeaderPath =
        a.write(std::filesystem::path(next).filename().string(), brokenHeader);
    // A data byte changed with the header intact: the library's check refuses it.
    auto brokenData = bytes;
    brokenData[brokenData.size() - 10] ^= 1;
    kt::TempDir b;
    const std::string brokenDataPath = b.write(std::filesystem::path(next).filename().string(), brokenData);
    // A sound package of another model and chip.
    kt::PackageSpec spec;
    spec.version = 0x01020400;
    spec.modules = {
        {1, kt::buildCameraPackage({{0, kt::patternBytes(5000, 3)}, {7, kt::patternBytes(700, 4)}})}};
    kt::TempDir c;
    const std::string otherModel = c.write(kt::packageFileName(spec), kt::buildPackage(spec));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        const char* says;
    } cases[] = {
        {"the version the camera runs", {"upgrade", kCamera, current}, 6, "already runs 1.2.3.4"},
        {"header broken", {"upgrade", kCamera, brokenHeaderPath}, 8, "not a firmware package"},
        {"data broken", {"upgrade", kCamera, brokenDataPath}, 8, "no usable package"},
        {"another model", {"upgrade", kCamera, otherModel}, 8, "no usable package"},
        {"missing file", {"upgrade", kCamera, dir.file("none.bin")}, 2, "no firmware file"},
        {"unknown type", {"upgrade", kCamera, next, "--type", "usb"}, 2, "--type"},
        {"no such camera", {"--wait", "3", "upgrade", "CS399999999999", next}, 3, "no camera"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> args{"--sim", "--sim-time-scale", kScale};
        args.insert(args.end(), k.args.begin(), k.args.end());
        const auto r = runKorvelctl(args);
        EXPECT_EQ(r.exitCode, k.exit) << r.err << r.out;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
        // Nothing was installed: the camera still runs its own firmware.
        EXPECT_EQ(r.out.find("100%"), std::string::npos) << r.out;
    }
    // A time scale needs simulated cameras.
    EXPECT_EQ(runKorvelctl({"--sim-time-scale", "0.5", "list"}).exitCode, 2);
}
