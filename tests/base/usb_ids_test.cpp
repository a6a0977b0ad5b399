// USB ids as device paths carry them.
#include <gtest/gtest.h>

#include <climits>

#include "korvel/base/usb_ids.h"

using namespace korvel;

TEST(UsbIds, HexNumberAfterMarker) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"USB#VID_3564&PID_FEF0&MI_00", 0x3564},
        {"USB#VID_6e30&", 0x6E30},
        {"USB#VID_&PID_FEF0", 0},
        {"USB#NOVENDOR", 0},
        {"VID_1&VID_2", 1},
        {"VID_7FFFFFFF", INT_MAX},
        {"VID_80000000", 0},
        {"VID_0003564", 0x3564},
        {"VID_12G4", 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexNumberAfter(c.text, "VID_"), c.value);
    }
}

TEST(UsbIds, PathIsUpperCasedBeforeTheSearch) {
    const UsbIds ids = parseUsbIds(L"\\\\?\\usb#vid_6e30&pid_fef5&mi_00#7&2a&0&0000#{guid}");
    EXPECT_EQ(ids.vendorId, 0x6E30);
    EXPECT_EQ(ids.productId, 0xFEF5);
    // Characters outside ASCII cannot form a marker.
    EXPECT_EQ(parseUsbIds(L"VID\u00DF3564").vendorId, 0);
    EXPECT_EQ(upperAsciiPath(L"a\u00E9z"), "A?Z");
}

TEST(UsbIds, CameraVendors) {
    EXPECT_TRUE(isCameraVendor(0x3564));
    EXPECT_TRUE(isCameraVendor(0x6E30));
    EXPECT_FALSE(isCameraVendor(0x046D));
    EXPECT_FALSE(isCameraVendor(0));
}
