// korvelctl end to end: the built program against its simulated cameras. The first simulated camera's serial
// number is CS300000000001 (product type 3, index 1), the second's CS300000000002.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "run_korvelctl.h"

using korvelctl::test::runKorvelctl;
using korvelctl::test::writeTempFile;
using Json = nlohmann::json;

namespace {

const std::string kFirst = "CS300000000001";
const std::string kSecond = "CS300000000002";

// Splits on newlines and drops each newline. Text after the last newline is dropped, so empty
// output gives no lines and the line counts cover only finished lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

} // namespace

TEST(KorvelctlCli, ListsEverySimulatedCameraAsJson) {
    // "--sim 2" gives two cameras in serial order; simulated USB cameras report a null ip.
    const auto r = runKorvelctl({"--sim", "2", "--json", "list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json doc = Json::parse(r.out);
    ASSERT_EQ(doc["cameras"].size(), 2u) << r.out;
    EXPECT_EQ(doc["cameras"][0]["serial"], kFirst);
    EXPECT_EQ(doc["cameras"][1]["serial"], kSecond);
    for (const auto& camera : doc["cameras"]) {
        EXPECT_EQ(camera["link"], "usb");
        EXPECT_EQ(camera["model"], "KSA-5118-CW");
        EXPECT_EQ(camera["firmware"], "1.2.3.4");
        EXPECT_TRUE(camera["ip"].is_null());
    }
}

TEST(KorvelctlCli, ListTableHasAHeaderAndARowPerCamera) {
    // Plain --sim gives one camera, so the table is a header plus one row; rfind with position 0
    // tests for a prefix.
    const auto r = runKorvelctl({"--sim", "list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0].rfind("LINK  SERIAL", 0), 0u) << out[0];
    EXPECT_NE(out[1].find(kFirst), std::string::npos);
    EXPECT_NE(out[1].find("KSA-5118-CW"), std::string::npos);
}

TEST(KorvelctlCli, AnUnknownCameraExitsWithThreeAndNamesTheOnesFound) {
    // Exit 3 is the "camera not found" code. The error message lists the serial numbers that were
    // found, and stdout stays empty.
    const auto r = runKorvelctl({"--sim", "--wait", "4", "info", "CS399999999999"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "korvelctl: no camera with serial number CS399999999999 (found: " + kFirst + ")\n");
    EXPECT_TRUE(r.out.empty());
}

// Every case exits with 2 even though the last one has no --sim, so no camera exists at all. The
// zoom 0.5 case is below the ratio range, and 300 is above the highest preset id, 254.
TEST(KorvelctlCli, WrongWordsExitWithTwoBeforeAnyCameraIsSought) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--sim", "set", kFirst, "zoom", "0.5"}, "zoom: expected RATIO"},
        {{"--sim", "get", kFirst, "loudness"}, "unknown control 'loudness'"},
        {{"--sim", "set", kFirst, "attitude", "1"}, "attitude can be read but not set"},
        {{"--sim", "preset", kFirst, "add", "300"}, "expected a preset id from 0 to 254"},
        {{"--sim", "gimbal", kFirst, "move", "10"}, "expected PAN-SPEED TILT-SPEED"},
        {{"get", kFirst}, "CONTROL is required"},
    };
    for (const auto& c : cases) {
        const auto r = runKorvelctl(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(KorvelctlCli, AScriptSetsAndReadsBackOnTheSameCameras) {
    // The comment line is echoed as it is. Each command is echoed after "$ korvelctl" and then its
    // output. A value set earlier in the same run is read back later, and zoom "2x" reads back as
    // "2.00x".
    const std::string script = "# brightness round trip\n"
                               "set " +
                               kFirst +
                               " brightness 70\n"
                               "get " +
                               kFirst +
                               " brightness\n"
                               "set " +
                               kSecond +
                               " zoom 2x\n"
                               "get " +
                               kSecond +
                               " zoom\n"
                               "preset " +
                               kFirst +
                               " add 1 \"front door\"\n"
                               "preset " +
                               kFirst + " list\n";
    const auto r = runKorvelctl({"--sim", "2", "run", writeTempFile(script)});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto out = lines(r.out);
    const std::vector<std::string> expected = {
        "# brightness round trip",
        "$ korvelctl set " + kFirst + " brightness 70",
        "brightness set to 70",
        "$ korvelctl get " + kFirst + " brightness",
        "brightness: 70",
        "$ korvelctl set " + kSecond + " zoom 2x",
        "zoom set to 2x",
        "$ korvelctl get " + kSecond + " zoom",
        "zoom: 2.00x",
        "$ korvelctl preset " + kFirst + " add 1 \"front door\"",
        "preset 1 (front door) saved at the current position",
        "$ korvelctl preset " + kFirst + " list",
        "ID  NAME",
        "1   front door",
    };
    EXPECT_EQ(out, expected) << r.out;
}

TEST(KorvelctlCli, AScriptWithABadLineRunsNothing) {
    const auto r = runKorvelctl({"--sim", "run", writeTempFile("list\nset " + kFirst + " hue many\n")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("line 2: hue: expected a whole number"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST(KorvelctlCli, WatchPrintsStatusAndEventsAsJsonLinesAndStopsAtTheCount) {
    // --count 4 caps the output at four lines in all. The first is a status line, and at least one
    // of the rest must be an event carrying a label.
    const auto r = runKorvelctl({"--sim", "--json", "status", kFirst, "--watch", "--count", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    const Json first = Json::parse(out[0]);
    EXPECT_EQ(first["kind"], "status");
    EXPECT_TRUE(first["fields"].contains("switches"));
    bool sawEvent = false;
    for (size_t i = 1; i < out.size(); ++i) {
        const Json line = Json::parse(out[i]);
        if (line["kind"] == "event") {
            sawEvent = true;
            EXPECT_TRUE(line.contains("label"));
        }
    }
    EXPECT_TRUE(sawEvent) << r.out;
}

TEST(KorvelctlCli, HelpAndControlsNeedNoCamera) {
    // Neither --help nor controls needs --sim; the controls list starts with brightness.
    const auto help = runKorvelctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    const auto controls = runKorvelctl({"--json", "controls"});
    ASSERT_EQ(controls.exitCode, 0);
    const Json doc = Json::parse(controls.out);
    EXPECT_EQ(doc["controls"][0]["name"], "brightness");
}

// Network cameras: --sim-net serves them over real UDP on loopback and adds them by address (their serial
// numbers carry the network link's first letter, B).
TEST(KorvelctlCli, SimulatedNetworkCamerasJoinByAddressAndAnswerOverUdp) {
    const std::string script = "list\n"
                               "set BS300000000002 brightness 70\n"
                               "preset BS300000000002 add 4 desk\n"
                               "preset BS300000000002 list\n"
                               "status BS300000000002 --watch --count 2\n"
                               "get BS300000000002 brightness\n";
    // One network camera and one USB camera; the network camera has index 2, so its serial number
    // ends in 2.
    const auto r = runKorvelctl({"--sim-net", "1", "--sim", "1", "--json", "run", writeTempFile(script)});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    std::vector<Json> docs; // one JSON document per command
    std::istringstream in(r.out);
    // Documents may span several lines, so the stream is read one JSON value at a time, skipping
    // whitespace, until it ends.
    while ((in >> std::ws).peek() != EOF) {
        Json doc;
        in >> doc;
        docs.push_back(doc);
    }
    // At least six documents, one per command, are expected; the watch is allowed to add more.
    ASSERT_GE(docs.size(), 6u) << r.out;
    ASSERT_EQ(docs[0]["cameras"].size(), 2u) << docs[0];
    bool sawNetwork = false;
    for (const auto& camera : docs[0]["cameras"]) {
        if (camera["link"] != "network") continue;
        sawNetwork = true;
        EXPECT_EQ(camera["serial"], "BS300000000002");
        // The address must start with "127.", the loopback range the simulation serves on.
        EXPECT_EQ(camera["ip"].get<std::string>().rfind("127.", 0), 0u) << camera;
    }
    EXPECT_TRUE(sawNetwork) << docs[0];
    EXPECT_NE(r.out.find("\"desk\""), std::string::npos) << r.out;
    // The status reports that arrived during the watch carry the new brightness back.
    EXPECT_EQ(docs.back()["value"], 70) << docs.back();
}

TEST(KorvelctlCli, CameraAddressesAreCheckedAndASilentOneTimesOut) {
    // The address is checked before any network use, so a non-IPv4 word is a usage error (2).
    const auto bad = runKorvelctl({"--camera", "cam-7", "list"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "korvelctl: not an IPv4 address: cam-7\n");
    // Nothing answers at this loopback address, so the run ends with the no-answer code 5.
    const auto silent = runKorvelctl({"--camera", "127.0.0.254", "list"});
    EXPECT_EQ(silent.exitCode, 5);
    EXPECT_EQ(silent.err, "korvelctl: no camera answered at 127.0.0.254\n");
}
