/*
 * Checks the lookups that turn a device path, a product code or a name and platform pair into a
 * product type, and a product type back into its model code, protocol version and USB product id.
 * Each test walks a table of cases and streams the input into every failed expectation, so one run
 * names every mismatching row. Type 8 is what every unrecognized input yields here, and types 8, 9
 * and -1 map back to "Unknown" with protocol version 0 and id 0.
 */
#include "korvel/device/product_table.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvel;

// Ids are read as hexadecimal numbers after the vid_ and pid_ markers without regard to case, so
// the upper-case row still gives type 0. A missing or unparsable marker counts as 0, which matches
// no product, and 03564 parses to the same number as 3564.
TEST(ProductTable, TypeFromDevicePath) {
    struct Case {
        const wchar_t* path;
        int type;
    } cases[] = {
        {L"\\\\?\\usb#vid_3564&pid_fef6&mi_00#7&1a2b&0&0000#{65e8773d}", 3},
        {L"\\\\?\\USB#VID_3564&PID_FEF0&MI_00#x", 0},
        {L"\\\\?\\usb#vid_6e30&pid_fef4#x", 1},
        {L"usb#vid_6e30&pid_fef8", 2},
        {L"usb#vid_3564&pid_fef2", 4},
        {L"usb#vid_3564&pid_fef3", 5},
        {L"usb#vid_3564&pid_fef1", 6},
        {L"usb#vid_3564&pid_fefa", 7},
        {L"usb#vid_1234&pid_fef6", 8},   // foreign vendor
        {L"usb#vid_3564&pid_fef5", 8},   // unlisted product
        {L"usb#vid_3564", 8},            // no product marker: product 0
        {L"usb#pid_fef6", 8},            // no vendor marker: vendor 0
        {L"usb#vid_zz&pid_fef6", 8},     // unparsable vendor: 0
        {L"usb#vid_03564&pid_0fef6", 3}, // leading zeros are still the same numbers
    };
    for (const auto& c : cases)
        EXPECT_EQ(productTypeFromDevicePath(c.path), c.type) << std::string(c.path, c.path + wcslen(c.path));
}

// With an empty path the code decides: 3 and 8 pass through, while 42 and -1 fall back to 8. A
// path that names a known product wins over the code.
TEST(ProductTable, ProductCodeOnlyWithoutPath) {
    EXPECT_EQ(productTypeFromPathOrCode(L"", 3), 3);
    EXPECT_EQ(productTypeFromPathOrCode(L"", 8), 8);
    EXPECT_EQ(productTypeFromPathOrCode(L"", 42), 8);
    EXPECT_EQ(productTypeFromPathOrCode(L"", -1), 8);
    EXPECT_EQ(productTypeFromPathOrCode(L"usb#vid_3564&pid_fefa", 3), 7); // the path wins
}

// One row per type ties the three reverse lookups together; in these rows only types 2, 3 and 7
// report protocol version 3.
TEST(ProductTable, ModelCodesProtocolVersionsAndUsbIds) {
    struct Case {
        int type;
        const char* model;
        int protoVer;
        uint16_t pid;
    } cases[] = {
        {0, "KWA-5104-CE", 0, 0xFEF0}, {1, "KWA-5205-CE", 0, 0xFEF4}, {2, "KWA-5304-CE", 3, 0xFEF8},
        {3, "KSA-5118-CW", 3, 0xFEF6}, {4, "KWA-5208-C", 0, 0xFEF2},  {5, "KWA-5202-C", 0, 0xFEF3},
        {6, "KSA-5303-C", 0, 0xFEF1},  {7, "KHA-5210-CA", 3, 0xFEFA}, {8, "Unknown", 0, 0},
        {9, "Unknown", 0, 0},          {-1, "Unknown", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(modelCodeOf(c.type), c.model) << c.type;
        EXPECT_EQ(protocolVersionOf(c.type), c.protoVer) << c.type;
        EXPECT_EQ(usbProductIdOf(c.type), c.pid) << c.type;
    }
}

// The same name can give different types on different platforms, names compare case-sensitively (a
// lower-case first letter gives 8), and empty strings give 8.
TEST(ProductTable, TypeFromDeviceInformation) {
    struct Case {
        const char* name;
        const char* platform;
        int type;
    } cases[] = {
        {"Zelvix_wren_2P", "SSC339G", 1},     {"Zelvix_wren_2P", "Hi3516DV300", 0},
        {"Zelvix_wren_2P", "Hi3516CV500", 0}, {"Zelvix_wren_2P", "SSC336Q", 0},
        {"Zelvix_lark", "SSC339G", 5},        {"Zelvix_lark", "SSC336Q", 4},
        {"Zelvix_ox_1P", "SSC336Q", 6},       {"Zelvix_wren2", "SSD268G", 2},
        {"Zelvix_kiteair", "SSC359G", 3},     {"Zelvix_linkbox", "SSC359G", 7},
        {"Zelvix_ox_1P", "SSC339G", 8},       {"Zelvix_kite_3P", "Hi3559A", 8},
        {"zelvix_lark", "SSC336Q", 8},        {"", "", 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(productTypeFromInfo(c.name, c.platform), c.type) << c.name << " " << c.platform;
}

// All three strings must match exactly: a changed letter case, a different middle field or a
// shortened platform each makes the triple invalid.
TEST(ProductTable, ValidDeviceInformationIsExactAndCaseSensitive) {
    EXPECT_TRUE(isValidDevInfo("Zelvix_kite_3P", "KA_E", "Hi3559A"));
    EXPECT_TRUE(isValidDevInfo("Zelvix_linkbox", "KA_W", "SSD268G"));
    EXPECT_FALSE(isValidDevInfo("Zelvix_Linkbox", "KA_W", "SSD268G"));
    EXPECT_FALSE(isValidDevInfo("Zelvix_linkbox", "KA_X", "SSD268G"));
    EXPECT_FALSE(isValidDevInfo("Zelvix_linkbox", "KA_W", "SSD268"));
    EXPECT_FALSE(isValidDevInfo("", "", ""));
}

// One name is 4K on any non-empty platform, even an unlisted one, while the others depend on the
// platform; an empty name or platform gives false in every row.
TEST(ProductTable, FourK) {
    struct Case {
        const char* name;
        const char* platform;
        bool fourK;
    } cases[] = {
        {"Zelvix_wren_2P", "SSC339G", true},  {"Zelvix_lark", "SSC339G", true},
        {"Zelvix_wren_2P", "SSC336Q", false}, {"Zelvix_lark", "SSC336Q", false},
        {"Zelvix_wren2", "SSD268G", true},    {"Zelvix_wren2", "anything", true},
        {"Zelvix_kiteair", "SSC359G", true},  {"Zelvix_ox_1P", "SSC339G", false},
        {"Zelvix_wren2", "", false},          {"", "SSC339G", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is4K(c.name, c.platform), c.fourK) << c.name << " " << c.platform;
}
