/*
 * Tests korvelctl's text output. It covers tables and records made from Json, failure reporting
 * through Output in JSON mode, and the labels and change lists made from status bytes.
 */
#include <cstdio>
#include <gtest/gtest.h>

#include "korvelctl/output.h"
#include "korvelctl/status_text.h"

using namespace korvelctl;

TEST(OutputFormat, TableColumnsArePaddedToTheWidestCell) {
    const Json rows = Json::array({
        {{"sn", "CS300000000001"}, {"link", "usb"}, {"ip", nullptr}},
        {{"sn", "B1"}, {"link", "network"}, {"ip", "127.0.0.10"}},
    });
    // Every column but the last is padded to its widest cell plus two blanks, so "CS300000000001"
    // gives 14 + 2 = 16. A null shows as "-", and an empty row array leaves only the header.
    EXPECT_EQ(formatTable({"SERIAL", "LINK", "IP"}, {"sn", "link", "ip"}, rows),
              "SERIAL          LINK     IP\n"
              "CS300000000001  usb      -\n"
              "B1              network  127.0.0.10\n");
    EXPECT_EQ(formatTable({"A"}, {"a"}, Json::array()), "A\n");
}

TEST(OutputFormat, RecordValuesAlignAndNestedObjectsIndent) {
    Json record;
    record["serial"] = "CS300000000001";
    record["zoom"] = 2.5;
    record["inited"] = true;
    record["modes"] = Json::array({1, 2});
    record["status"] = {{"report", 60}, {"switches", "0x0003"}};
    // Keys are padded to the longest key at their level, plus the colon. Booleans show as yes,
    // arrays join with ", ", and a nested object follows on its own lines, indented two blanks.
    EXPECT_EQ(formatRecord(record), "serial: CS300000000001\n"
                                    "zoom:   2.5\n"
                                    "inited: yes\n"
                                    "modes:  1, 2\n"
                                    "status:\n"
                                    "  report:   60\n"
                                    "  switches: 0x0003\n");
}

TEST(OutputFormat, FailuresGoToStderrAndAsJsonToStdout) {
    char outBuf[512] = {};
    char errBuf[512] = {};
    // fmemopen writes into the arrays. Both streams are closed before the arrays are read, so
    // everything has been flushed.
    std::FILE* out = fmemopen(outBuf, sizeof outBuf, "w");
    std::FILE* err = fmemopen(errBuf, sizeof errBuf, "w");
    Output json(true, out, err);
    // fail returns the code it is given. With json on, the message goes to err with the korvelctl
    // prefix, and a JSON document with exit, reason and error goes to out.
    EXPECT_EQ(json.fail(kExitTimedOut, "camera X did not answer"), kExitTimedOut);
    std::fclose(out);
    std::fclose(err);
    EXPECT_STREQ(errBuf, "korvelctl: camera X did not answer\n");
    const Json doc = Json::parse(outBuf);
    EXPECT_EQ(doc["exit"], 5);
    EXPECT_EQ(doc["reason"], "timed-out");
    EXPECT_EQ(doc["error"], "camera X did not answer");
}

TEST(StatusText, EventLabelsNameTheirSource) {
    EXPECT_EQ(eventLabel(1009), "camera warning 8");
    EXPECT_EQ(eventLabel(2006), "new file");
    EXPECT_EQ(eventLabel(0), "status switch changed (byte 30 bit 1)");
    // An event number without a label is shown as "event" followed by the number.
    EXPECT_EQ(eventLabel(4242), "event 4242");
}

TEST(StatusText, ChangesListOnlyTheFieldsThatMoved) {
    StatusBytes before{};
    StatusBytes after{};
    after[0] = 60;
    after[30] = 0x03;
    after[31] = 0x01;
    after[40] = 2;
    // Bytes 31 and 30 are the high and low halves of switches, so 0x01 and 0x03 give 0x0103.
    // Comparing a status with itself lists nothing.
    EXPECT_EQ(
        statusChanges(before, after),
        (std::vector<std::string>{"report 0 -> 60", "switches 0x0000 -> 0x0103", "ai mode class 0 -> 2"}));
    EXPECT_TRUE(statusChanges(after, after).empty());
    const Json fields = statusFields(after);
    EXPECT_EQ(fields["report"], 60);
    EXPECT_EQ(fields["switches"], "0x0103");
}
