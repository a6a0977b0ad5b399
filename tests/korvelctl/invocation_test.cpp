/*
 * Tests how korvelctl's command line becomes an Invocation and how script lines are split into
 * words. parse prepends the program name and calls parseInvocation. Its outcome is Run, Error or
 * Help, with text; on Run, the Invocation holds the command, serial, name, values and global
 * options. Global options may come before or after the command, and every refused line must come
 * with a message.
 */
#include <gtest/gtest.h>

#include "korvelctl/invocation.h"

using namespace korvelctl;

namespace {

// args is taken by value, so the inserted program name never reaches the caller's vector.
ParseOutcome parse(std::vector<const char*> args, Invocation& inv) {
    args.insert(args.begin(), "korvelctl");
    return parseInvocation(static_cast<int>(args.size()), args.data(), inv);
}

} // namespace

TEST(Invocation, CommandsTakeTheirWords) {
    Invocation inv;
    // The words after the command fill serial, then name, and the rest go to values in order.
    ASSERT_EQ(parse({"set", "CS1", "hue", "-10"}, inv).kind, ParseOutcome::Run);
    EXPECT_EQ(inv.command, "set");
    EXPECT_EQ(inv.serial, "CS1");
    EXPECT_EQ(inv.name, "hue");
    EXPECT_EQ(inv.values, std::vector<std::string>{"-10"});

    Invocation gimbal;
    ASSERT_EQ(parse({"gimbal", "CS1", "move", "-20.5", "10"}, gimbal).kind, ParseOutcome::Run);
    EXPECT_EQ(gimbal.name, "move");
    EXPECT_EQ(gimbal.values, (std::vector<std::string>{"-20.5", "10"}));

    Invocation preset;
    ASSERT_EQ(parse({"preset", "CS1", "add", "3", "door"}, preset).kind, ParseOutcome::Run);
    EXPECT_EQ(preset.values, (std::vector<std::string>{"3", "door"}));
}

TEST(Invocation, GlobalOptionsGoBeforeOrAfterTheCommand) {
    struct Case {
        std::vector<const char*> args;
        int sim;
        bool json;
        std::string serial;
    } cases[] = {
        {{"--sim", "list"}, 1, false, ""},
        {{"--sim", "3", "list"}, 3, false, ""},
        {{"--sim=2", "--json", "list"}, 2, true, ""},
        {{"list", "--sim", "--json"}, 1, true, ""},
        {{"info", "--sim", "CS300000000001"}, 1, false, "CS300000000001"},
        {{"info", "CS300000000001", "--sim", "2"}, 2, false, "CS300000000001"},
        {{"list"}, 0, false, ""},
    };
    // --sim alone means 1. A number may follow as its own word or after =. A serial after --sim is
    // not taken as its count, and without --sim the count is 0.
    for (const auto& c : cases) {
        Invocation inv;
        ASSERT_EQ(parse(c.args, inv).kind, ParseOutcome::Run) << c.args[0];
        EXPECT_EQ(inv.simCount, c.sim) << c.args[0];
        EXPECT_EQ(inv.json, c.json) << c.args[0];
        EXPECT_EQ(inv.serial, c.serial) << c.args[0];
    }
}

TEST(Invocation, WatchOptionsAndLogLevel) {
    Invocation inv;
    ASSERT_EQ(
        parse({"--log-level", "warning", "status", "CS1", "--watch", "--count", "3", "--duration", "2.5"},
              inv)
            .kind,
        ParseOutcome::Run);
    EXPECT_TRUE(inv.watch);
    EXPECT_EQ(inv.count, 3);
    EXPECT_DOUBLE_EQ(inv.durationSeconds, 2.5);
    // The level "warning" is stored as 200.
    EXPECT_EQ(inv.logLevel, 200);
}

TEST(Invocation, WrongCommandLinesAreErrors) {
    // Among the refused lines, --sim must stay within its range (0 and 9 both fail), --count needs
    // --watch, and --wait may not be negative.
    const std::vector<std::vector<const char*>> bad = {
        {},
        {"frobnicate"},
        {"info"},
        {"get", "CS1"},
        {"set", "CS1", "zoom"},
        {"list", "extra"},
        {"--sim", "0", "list"},
        {"--sim", "9", "list"},
        {"--log-level", "loud", "list"},
        {"preset", "CS1", "rename"},
        {"gimbal", "CS1", "spin"},
        {"status", "CS1", "--count", "3"},
        {"--wait", "-1", "list"},
    };
    for (const auto& args : bad) {
        Invocation inv;
        const auto outcome = parse(args, inv);
        EXPECT_EQ(outcome.kind, ParseOutcome::Error) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(outcome.text.empty());
    }
}

TEST(Invocation, HelpIsNotAnError) {
    Invocation inv;
    const auto top = parse({"--help"}, inv);
    EXPECT_EQ(top.kind, ParseOutcome::Help);
    EXPECT_NE(top.text.find("status"), std::string::npos);
    EXPECT_NE(top.text.find("Exit status"), std::string::npos);
    // --help after a command gives that command's own help, here the gimbal actions.
    const auto sub = parse({"gimbal", "--help"}, inv);
    EXPECT_EQ(sub.kind, ParseOutcome::Help);
    EXPECT_NE(sub.text.find("ACTION"), std::string::npos);
}

TEST(Invocation, RunTakesAFile) {
    Invocation inv;
    ASSERT_EQ(parse({"--sim", "2", "run", "demo.txt"}, inv).kind, ParseOutcome::Run);
    EXPECT_EQ(inv.command, "run");
    EXPECT_EQ(inv.script, "demo.txt");
    EXPECT_EQ(inv.simCount, 2);
}

TEST(ScriptWords, BlanksSeparateQuotesAndBackslashesGroup) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"list", {"list"}},
        {"  set  CS1   zoom 2.0 ", {"set", "CS1", "zoom", "2.0"}},
        {"preset CS1 add 3 \"front door\"", {"preset", "CS1", "add", "3", "front door"}},
        {"preset CS1 add 3 'it''s'", {"preset", "CS1", "add", "3", "its"}},
        {"preset CS1 add 3 front\\ door", {"preset", "CS1", "add", "3", "front door"}},
        {"set CS1 hue \"\"", {"set", "CS1", "hue", ""}},
        {"", {}},
    };
    // Words are split on blanks. Quotes group, and adjacent quoted pieces join into one word, so
    // 'it''s' gives its. A backslash keeps the blank after it, "" gives an empty word, and an
    // empty line gives no words.
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string error;
        ASSERT_TRUE(splitWords(c.line, words, error)) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> words;
    std::string error;
    // A double quote left open is refused with its message.
    EXPECT_FALSE(splitWords("preset CS1 add 3 \"door", words, error));
    EXPECT_EQ(error, "unterminated \" quote");
}

TEST(Invocation, NetworkCamerasByAddressAndSimulatedOnes) {
    Invocation inv;
    // --camera may repeat before or after the command, and the addresses are kept in order.
    // --sim-net 2 gives simulatedCount 2, while 9 is refused.
    ASSERT_EQ(
        parse({"--camera", "10.0.0.5", "info", "--camera", "10.0.0.6", "BS1", "--sim-net", "2"}, inv).kind,
        ParseOutcome::Run);
    EXPECT_EQ(inv.cameraAddresses, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(inv.serial, "BS1");
    EXPECT_EQ(inv.simNetCount, 2);
    EXPECT_EQ(inv.simulatedCount(), 2);

    Invocation tooMany;
    EXPECT_EQ(parse({"--sim-net", "9", "list"}, tooMany).kind, ParseOutcome::Error);
}
