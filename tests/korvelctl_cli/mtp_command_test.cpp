// korvelctl's mtp commands against a simulated camera plugged in as a portable device: a round trip of a file
// through the camera's storage, and the refusals.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "run_korvelctl.h"
#include "tests/support/temp_dir.h"

using korvelctl::test::runKorvelctl;
using korvelctl::test::writeTempFile;
using Json = nlohmann::json;

TEST(KorvelctlMtp, PutListGetRenameAndDeleteOnOneCamera) {
    korvel::test::TempDir dir;
    const std::string local = dir.file("note.txt");
    std::ofstream(local) << "hello camera\n";
    const std::string back = dir.file("back.txt");
    const std::string script = writeTempFile("mtp put CS300000000001 " + local +
                                             "\n"
                                             "mtp mkdir CS300000000001 clips\n"
                                             "mtp ls CS300000000001\n"
                                             "mtp get CS300000000001 /note.txt " +
                                             back +
                                             "\n"
                                             "mtp mv CS300000000001 /note.txt renamed.txt\n"
                                             "mtp rm CS300000000001 /clips\n"
                                             "mtp ls CS300000000001 /\n");
    const auto r = runKorvelctl({"--sim-mtp", "1", "--json", "run", script});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // One JSON document per command.
    std::vector<Json> docs;
    std::istringstream in(r.out);
    for (Json doc; in >> std::ws && in.peek() != EOF;) {
        in >> doc;
        docs.push_back(doc);
    }
    ASSERT_EQ(docs.size(), 7u) << r.out;
    ASSERT_EQ(docs[2]["files"].size(), 2u) << docs[2].dump();
    EXPECT_EQ(docs[2]["files"][0]["name"], "clips");
    EXPECT_EQ(docs[2]["files"][0]["type"], "folder");
    EXPECT_EQ(docs[2]["files"][1]["name"], "note.txt");
    EXPECT_EQ(docs[2]["files"][1]["size"], 13);
    ASSERT_EQ(docs[6]["files"].size(), 1u) << docs[6].dump();
    EXPECT_EQ(docs[6]["files"][0]["name"], "renamed.txt");
    std::ifstream copied(back);
    std::string line;
    std::getline(copied, line);
    EXPECT_EQ(line, "hello camera");
}

TEST(KorvelctlMtp, RefusalsHaveTheirExitCodes) {
    // A USB camera has no MTP storage: not supported (4).
    const auto usb = runKorvelctl({"--sim", "mtp", "ls", "CS300000000001"});
    EXPECT_EQ(usb.exitCode, 4) << usb.err;
    EXPECT_NE(usb.err.find("usb link"), std::string::npos) << usb.err;
    korvel::test::TempDir dir;
    // A missing file on the camera: failed (1). Wrong words: usage (2), before any camera is sought.
    EXPECT_EQ(runKorvelctl({"--sim-mtp", "1", "mtp", "get", "CS300000000001", "/absent.txt", dir.file("x")})
                  .exitCode,
              1);
    EXPECT_EQ(runKorvelctl({"--sim-mtp", "1", "mtp", "mv", "CS300000000001", "/a"}).exitCode, 2);
    EXPECT_EQ(runKorvelctl({"--sim-mtp", "1", "mtp", "chmod", "CS300000000001", "/a"}).exitCode, 2);
}
