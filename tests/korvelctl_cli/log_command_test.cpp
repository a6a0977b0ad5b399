// korvelctl log against the simulated USB camera: the camera packs the logs it keeps, and the archive arrives
// in the directory given, named for the camera, holding what the camera logged.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

#include "run_korvelctl.h"
#include "sim_support/tar_gz_reader.h"
#include "tests/support/temp_dir.h"

using korvelctl::test::runKorvelctl;
using Json = nlohmann::json;
namespace kt = korvel::test;

TEST(KorvelctlLog, TheArchiveArrivesInTheDirectoryWithTheCamerasLogs) {
    kt::TempDir dir;
    const auto r = runKorvelctl(
        {"--sim", "--sim-time-scale", "0.1", "--json", "log", "CS300000000001", dir.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // The last document is the result; progress objects come before it, one per line.
    const std::string result =
        r.out.substr(r.out.rfind("\n{\n") == std::string::npos ? 0 : r.out.rfind("\n{\n") + 1);
    const Json doc = Json::parse(result);
    const std::filesystem::path archive = doc["archive"].get<std::string>();
    EXPECT_EQ(archive.parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(archive.filename().string(),
                                 std::regex("zelvix_[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2}_"
                                            "CS300000000001\\.tar\\.gz")))
        << archive;
    EXPECT_EQ(doc["size"], std::filesystem::file_size(archive));
    const auto entries = korvel::test::readTarGz(archive.string());
    ASSERT_TRUE(entries) << archive << " is no gzip-compressed tar archive";
    ASSERT_EQ(entries->count("log/messages"), 1u);
    const auto& messages = entries->at("log/messages");
    EXPECT_NE(std::string(messages.begin(), messages.end()).find("camsim-1 boot: main system"),
              std::string::npos);
}

TEST(KorvelctlLog, WhatCannotFetchALogIsRefused) {
    kt::TempDir dir;
    const auto notDir = runKorvelctl({"--sim", "log", "CS300000000001", dir.file("none")});
    EXPECT_EQ(notDir.exitCode, 2) << notDir.err;
    EXPECT_NE(notDir.err.find("is not a directory"), std::string::npos) << notDir.err;
    // Log archives travel over USB or MTP.
    const auto net = runKorvelctl({"--sim-net", "1", "log", "BS300000000001", dir.path().string()});
    EXPECT_EQ(net.exitCode, 4) << net.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
