/*
 * Checks the parsers that command words go through: bounded whole numbers and decimals, on/off
 * words, "auto" or a number, log level names, and the sorting of library log failure lines into
 * exit codes.
 */
#include <gtest/gtest.h>

#include "korvelctl/library_log.h"
#include "korvelctl/value_parse.h"

using namespace korvelctl;

TEST(ValueParse, Integers) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"50", 50},
        {"-10", -10},
        {"0", 0},
        {"100", 100},
        {"101", std::nullopt},
        {"-101", std::nullopt},
        {"", std::nullopt},
        {"5x", std::nullopt},
        {" 5", std::nullopt},
        {"1e2", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // The whole text must be a decimal integer, with no space or exponent. Both bounds are
    // accepted, 101 is rejected, and a number too large for int gives nullopt rather than
    // wrapping.
    for (const auto& c : cases)
        EXPECT_EQ(parseInt(c.text, -100, 100), c.expected) << c.text;
}

TEST(ValueParse, NumbersWithAnOptionalUnit) {
    // The unit is optional and matched in either case. It is allowed only when one is passed, and
    // a unit alone is rejected.
    EXPECT_EQ(parseNumber("2.5", 1.0, 10.0, "x"), 2.5);
    EXPECT_EQ(parseNumber("2.5x", 1.0, 10.0, "x"), 2.5);
    EXPECT_EQ(parseNumber("2.5X", 1.0, 10.0, "x"), 2.5);
    EXPECT_EQ(parseNumber("x", 1.0, 10.0, "x"), std::nullopt);
    EXPECT_EQ(parseNumber("2.5x", 1.0, 10.0), std::nullopt);
    EXPECT_EQ(parseNumber("0.5", 1.0, 10.0, "x"), std::nullopt);
    // NaN and infinity are refused even though the bounds are wide.
    EXPECT_EQ(parseNumber("nan", -1e9, 1e9), std::nullopt);
    EXPECT_EQ(parseNumber("inf", -1e9, 1e9), std::nullopt);
    EXPECT_EQ(parseNumber("-12.25", -90.0, 90.0), -12.25);
}

TEST(ValueParse, SwitchesAndAuto) {
    // Switch words match in any case; "onn" and "2" show that only whole known words are accepted.
    for (const char* on : {"on", "ON", "true", "yes", "1"})
        EXPECT_EQ(parseSwitch(on), true) << on;
    for (const char* off : {"off", "Off", "false", "no", "0"})
        EXPECT_EQ(parseSwitch(off), false) << off;
    for (const char* bad : {"", "2", "enable", "onn"})
        EXPECT_EQ(parseSwitch(bad), std::nullopt) << bad;

    // "auto" in any case gives isAuto; anything else must be a number within the bounds, and
    // "automatic" is refused.
    const auto automatic = parseAutoOr("Auto", 0, 10);
    ASSERT_TRUE(automatic);
    EXPECT_TRUE(automatic->isAuto);
    const auto manual = parseAutoOr("7", 0, 10);
    ASSERT_TRUE(manual);
    EXPECT_FALSE(manual->isAuto);
    EXPECT_EQ(manual->value, 7);
    EXPECT_FALSE(parseAutoOr("11", 0, 10));
    EXPECT_FALSE(parseAutoOr("automatic", 0, 10));
}

TEST(LibraryLogLevels, NamesAndNumbers) {
    EXPECT_EQ(parseLogLevel("off"), 0);
    EXPECT_EQ(parseLogLevel("error"), 100);
    EXPECT_EQ(parseLogLevel("warning"), 200);
    EXPECT_EQ(parseLogLevel("info"), 300);
    EXPECT_EQ(parseLogLevel("debug"), 400);
    // Numbers are accepted only where they equal a named level, so 150 is refused and so is 500,
    // which lies above debug.
    EXPECT_EQ(parseLogLevel("300"), 300);
    EXPECT_EQ(parseLogLevel("150"), std::nullopt);
    EXPECT_EQ(parseLogLevel("500"), std::nullopt);
    EXPECT_EQ(parseLogLevel("verbose"), std::nullopt);
}

TEST(LibraryLogFailures, TimeOutAndLinkRefusalAreToldApart) {
    // With no log lines, or with ret_val 254 alone, the result is a plain failure.
    EXPECT_EQ(classifyFailure({}), kExitFailed);
    EXPECT_EQ(classifyFailure({"error occurred in cameraGetWdrR, ret_val = 254"}), kExitFailed);
    EXPECT_EQ(classifyFailure({"try to resend", "error occurred in cameraGetWdrR, ret_val = 253"}),
              kExitTimedOut);
    // The sync result as a signed byte: -3 is 253, -2 (254, the camera's error) is no time-out.
    EXPECT_EQ(classifyFailure({"error occurred in cameraGetWhiteBalanceR, ret_val = -3"}), kExitTimedOut);
    EXPECT_EQ(classifyFailure({"error occurred in cameraGetWhiteBalanceR, ret_val = -2"}), kExitFailed);
    EXPECT_EQ(classifyFailure({"error occurred in cameraGetWhiteBalanceR, ret_val = -33"}), kExitFailed);
    // A "not in uvc mode" line makes the result "not supported", whatever failure line follows it.
    EXPECT_EQ(classifyFailure({"uvcExtSet not in uvc mode: 1", "cameraSetAiModeU 22 failed"}),
              kExitNotSupported);
}
