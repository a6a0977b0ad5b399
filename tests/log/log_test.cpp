/*
 * Tests logPrint and the log handler registry. The built-in sink puts a prefix of its level on
 * each message and sends errors to stderr and other levels to stdout. A sink installed with
 * dev_set_log_handler gets the raw level and the format with its arguments. Each test's TearDown
 * puts the built-in sink back.
 */
#include "korvel/Log.h"
#include "korvel/log/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace korvel;

namespace {

struct Received {
    int calls = 0;
    int level = 0;
    std::string text;
};

// Formats into 256 bytes, so the recorded text is at most 255 characters. Only the last call's
// level and text are kept; calls counts them all.
void recordingSink(int level, const char* format, va_list args, void* user) {
    auto* r = static_cast<Received*>(user);
    char buf[256];
    std::vsnprintf(buf, sizeof buf, format, args);
    r->calls++;
    r->level = level;
    r->text = buf;
}

// Restores the built-in sink after each test so tests do not leak sinks into each other.
class LogTest : public ::testing::Test {
protected:
    void TearDown() override { dev_set_log_handler(nullptr, nullptr); }
};

// Runs fn with stdout/stderr redirected to temporary files and returns what each received.
template <class Fn>
std::pair<std::string, std::string> captureStreams(Fn fn) {
    // Flushing first keeps output that is still buffered from earlier out of this capture.
    fflush(stdout);
    fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fn();
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    return {out, err};
}

} // namespace

TEST_F(LogTest, BuiltinSinkPrefixesAndStreamsByLevel) {
    auto [out, err] = captureStreams([] {
        logPrint(100, "e %d", 1);
        logPrint(200, "w %s", "x");
        logPrint(300, "i");
        logPrint(400, "d");
    });
    // Level 100 alone reaches stderr; 200, 300 and 400 go to stdout with the prefixes d-w, d-i and
    // d-d.
    EXPECT_EQ(err, "d-e: e 1\n");
    EXPECT_EQ(out, "d-w: w x\nd-i: i\nd-d: d\n");
}

TEST_F(LogTest, UnknownLevelIsSilentInBuiltinSinkButReachesAnInstalledSink) {
    auto [out, err] = captureStreams([] { logPrint(250, "odd"); });
    EXPECT_EQ(out + err, "");

    Received r;
    dev_set_log_handler(&recordingSink, &r);
    logPrint(250, "odd %d", 7);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.level, 250);
    EXPECT_EQ(r.text, "odd 7");
}

TEST_F(LogTest, LongMessageIsCutTo4095CharactersAndStillPrinted) {
    const std::string longText(5000, 'x');
    auto [out, err] = captureStreams([&] { logPrint(300, "%s", longText.c_str()); });
    // 5000 characters come out as 4095, and the newline after the cut text is still printed.
    EXPECT_EQ(out, "d-i: " + std::string(4095, 'x') + "\n");
}

TEST_F(LogTest, SetAndGetHandlerIncludingNullArguments) {
    int marker = 0;
    Received r;
    dev_set_log_handler(&recordingSink, &r);
    dev_log_handler h = nullptr;
    void* u = nullptr;
    dev_get_log_handler(&h, &u);
    EXPECT_EQ(h, &recordingSink);
    EXPECT_EQ(u, &r);

    // A null sink reinstates the built-in one but keeps the user pointer.
    dev_set_log_handler(nullptr, &marker);
    // Either out-pointer may be null; only the other one is filled.
    dev_get_log_handler(&h, nullptr);
    EXPECT_EQ(h, &builtinLogSink);
    void* only = nullptr;
    dev_get_log_handler(nullptr, &only);
    EXPECT_EQ(only, &marker);
    // With both pointers null the call must simply return.
    dev_get_log_handler(nullptr, nullptr);
}
