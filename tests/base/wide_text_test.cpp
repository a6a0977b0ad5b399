#include "korvel/base/wide_text.h"

#include <gtest/gtest.h>

using namespace korvel;

TEST(WideText, ConvertsDeviceStrings) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"ZELVIX Camera", L"ZELVIX Camera"},
        {"", L""},
        {"Kamera \xC3\xBC \xE2\x82\xAC \xF0\x9F\x93\xB7", L"Kamera \u00FC \u20AC \U0001F4F7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide);
        EXPECT_EQ(wideToUtf8(c.wide), c.utf8);
    }
}

TEST(WideText, BrokenBytesBecomeReplacementCharacters) {
    EXPECT_EQ(utf8ToWide("A\xFF"
                         "B"),
              L"A\uFFFDB");
    EXPECT_EQ(utf8ToWide("cut \xE2\x82"), L"cut \uFFFD\uFFFD");
    EXPECT_EQ(wideToUtf8(std::wstring(L"x") + static_cast<wchar_t>(0xD800) + L"y"), "x\xEF\xBF\xBDy");
}
