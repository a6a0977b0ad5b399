// Which host devices the finders accept, and how the USB ids are read from a device path.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "korvel/log/log.h"
#include "korvel/registry/usb_acceptance.h"
#include "korvel/registry/usb_enumeration.h"
#include "support/log_capture.h"

using namespace korvel;
using korvel::test::FakePlatform;
using korvel::test::LogCapture;

namespace {

// One host device and what the finders should make of it. The same table drives both the video
// test and the portable test.
struct AcceptanceCase {
    const char* what;
    std::wstring name;
    std::wstring path;
    bool accepted;
    const char* vidLine; // the video finder's id line, or null when none is due
};

// A name passes when it contains the upper-case six-letter mark anywhere. Otherwise the ids
// decide: vendor 0x3564 or 0x6e30 with product 0xfef0 to 0xfefa, upper- or lower-case in the path.
// The id line appears only for rows with one of those vendors, even when the product id is out of
// range or missing (read as 0x0000).
const AcceptanceCase kAcceptanceCases[] = {
    {"name rule alone", L"ZELVIX Camera", L"\\\\?\\usb#something_else", true, nullptr},
    {"exactly the six letters", L"ZELVIX", L"\\\\?\\usb#x", true, nullptr},
    {"a five-letter name", L"ZELVI", L"\\\\?\\usb#x", false, nullptr},
    {"name rule is case-sensitive", L"zelvix camera", L"\\\\?\\usb#x", false, nullptr},
    {"name mark inside the name", L"My ZELVIX cam", L"\\\\?\\usb#x", true, nullptr},
    {"lowest product id", L"Webcam", L"\\\\?\\USB#VID_3564&PID_FEF0&MI_00#1", true,
     "uvc vid = 0x3564, pid = 0xfef0"},
    {"highest product id", L"Webcam", L"\\\\?\\USB#VID_3564&PID_FEFA&MI_00#1", true,
     "uvc vid = 0x3564, pid = 0xfefa"},
    {"one above the range", L"Webcam", L"\\\\?\\USB#VID_3564&PID_FEFB&MI_00#1", false,
     "uvc vid = 0x3564, pid = 0xfefb"},
    {"one below the range", L"Webcam", L"\\\\?\\USB#VID_3564&PID_FEEF&MI_00#1", false,
     "uvc vid = 0x3564, pid = 0xfeef"},
    {"lower-case path, second vendor", L"Webcam", L"\\\\?\\usb#vid_6e30&pid_fef5&mi_00#1", true,
     "uvc vid = 0x6e30, pid = 0xfef5"},
    {"foreign vendor", L"Webcam", L"\\\\?\\USB#VID_1234&PID_FEF0&MI_00#1", false, nullptr},
    {"no product id", L"Webcam", L"\\\\?\\USB#VID_3564#1", false, "uvc vid = 0x3564, pid = 0x0000"},
    {"vendor id beyond an int", L"Webcam", L"\\\\?\\USB#VID_1000003564&PID_FEF0#1", false, nullptr},
};

} // namespace

TEST(UsbAcceptance, VideoDevicesByNameOrIds) {
    for (const AcceptanceCase& c : kAcceptanceCases) {
        SCOPED_TRACE(c.what);
        FakePlatform host;
        // An unrelated camera is listed before the row's device, so a result count of one or zero
        // also shows that the other camera is never accepted.
        host.setVideo({{L"Other camera", L"\\\\?\\USB#VID_046D&PID_0825#9"}, {c.name, c.path}});
        LogCapture log;
        const auto found = videoCandidates(host);
        ASSERT_EQ(found.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(found[0].friendlyName, c.name);
            EXPECT_EQ(found[0].devicePath, c.path);
        }
        if (c.vidLine) {
            EXPECT_TRUE(log.contains(c.vidLine, kLogDebug));
        } else {
            // With no line due, no "uvc vid" fragment may appear at all, not even for the other
            // camera.
            EXPECT_FALSE(log.containsFragment("uvc vid"));
        }
    }
}

TEST(UsbAcceptance, PortableDevicesByTheSameRulesWithoutTheIdLine) {
    for (const AcceptanceCase& c : kAcceptanceCases) {
        SCOPED_TRACE(c.what);
        FakePlatform host;
        // PortableDeviceInfo takes the path first and the name second, the reverse of the video
        // entry.
        host.setPortable({{c.path, c.name}});
        LogCapture log;
        const auto found = portableCandidates(host);
        ASSERT_EQ(found.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(found[0].devicePath, c.path);
        }
        // The portable finder never logs the id line, whatever the row.
        EXPECT_FALSE(log.containsFragment("uvc vid"));
    }
}

TEST(UsbAcceptance, PortableDeviceWithoutNameIsLoggedAndJudgedByItsIds) {
    FakePlatform host;
    // Two nameless devices differ only in vendor id. Both are logged as nameless, and only the
    // known vendor passes on its ids.
    host.setPortable(
        {{L"\\\\?\\usb#vid_3564&pid_fef6#mtp", L""}, {L"\\\\?\\usb#vid_1234&pid_fef6#mtp", L""}});
    LogCapture log;
    const auto found = portableCandidates(host);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].devicePath, L"\\\\?\\usb#vid_3564&pid_fef6#mtp");
    EXPECT_EQ(log.count("The device did not provide a friendly name."), 2);
}

TEST(UsbAcceptance, VideoDeviceWithoutPathIsSkipped) {
    FakePlatform host;
    // A device whose name alone would pass is dropped when its path is empty.
    host.setVideo({{L"ZELVIX Camera", L""}});
    EXPECT_TRUE(videoCandidates(host).empty());
}
