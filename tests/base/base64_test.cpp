#include "korvel/base/base64.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// RFC 4648 test vectors.
TEST(Base64, StandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : vectors) {
        EXPECT_EQ(base64Encode(std::string_view(plain)), text);
        const auto decoded = base64Decode(text);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
    const uint8_t binary[] = {0xFB, 0xFF, 0x00};
    EXPECT_EQ(base64Encode(binary, sizeof binary), "+/8A");
}

TEST(Base64, MalformedTextIsRefused) {
    for (const char* text :
         {"Zg=", "Zm9vY", "Zg==Zg==", "Z===", "====", "Zm 9", " Zm9v", "Zm9v\n", "Zm9!", "Zg=a"})
        EXPECT_FALSE(base64Decode(text)) << text;
}

} // namespace
} // namespace korvel
