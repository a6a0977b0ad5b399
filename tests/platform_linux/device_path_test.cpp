/*
 * Checks the wide-string device paths built from USB or platform node parts. The tests cover their
 * exact text, that a registry-style reader finds the vendor and product ids in them, and that
 * parsing then rebuilding gives back the identical path. They also check that parsing refuses
 * every malformed variant. makeDevicePath and parseDevicePath must be exact inverses for every
 * path makeDevicePath produces.
 */
#include "korvel/platform/linux/device_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

using namespace korvel::platform::linux_backend;

namespace {

// The registry's reading of a path: upper-case it, read the hex digits after the first "VID_" / "PID_".
unsigned registryId(std::wstring path, const std::wstring& marker) {
    // Upper-casing first means this reader would find a lower-case marker too, whereas
    // parseDevicePath refuses lower-case markers, as the refusal list below shows.
    std::transform(path.begin(), path.end(), path.begin(), [](wchar_t c) { return std::towupper(c); });
    const size_t at = path.find(marker);
    if (at == std::wstring::npos) return 0;
    // wcstoul stops at the first non-hex character, so for "VID_3564&PID_..." it reads up to '&'
    // and returns 0x3564; a path without the marker yields 0.
    return static_cast<unsigned>(std::wcstoul(path.c_str() + at + marker.size(), nullptr, 16));
}

DevicePathParts usbParts(uint16_t vid, uint16_t pid, uint8_t mi, const char* port, const char* node) {
    DevicePathParts parts;
    // Only usb and node are set, leaving parentName empty; parts without usb describe a platform
    // node instead.
    parts.usb = UsbLocation{vid, pid, mi, port};
    parts.node = node;
    return parts;
}

} // namespace

TEST(DevicePath, UsbFormCarriesTheIdsTheRegistryReads) {
    const std::wstring path = makeDevicePath(usbParts(0x3564, 0xFEF6, 0, "1-2.3", "video0"));
    EXPECT_EQ(path, L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2.3#/dev/video0");
    EXPECT_EQ(registryId(path, L"VID_"), 0x3564u);
    EXPECT_EQ(registryId(path, L"PID_"), 0xFEF6u);
    // Interface 0x0A becomes MI_0A: two upper-case hex digits, fixed width like the four-digit
    // ids.
    EXPECT_EQ(makeDevicePath(usbParts(0x6E30, 0xFEF0, 0x0A, "3-1", "video12")),
              L"\\\\?\\USB#VID_6E30&PID_FEF0&MI_0A#3-1#/dev/video12");
}

TEST(DevicePath, RoundTrips) {
    DevicePathParts platformNode;
    platformNode.parentName = "vivid.0";
    platformNode.node = "video4";
    // Without usb the V4L2 form is used, with parentName standing where the ids and port would be.
    EXPECT_EQ(makeDevicePath(platformNode), L"\\\\?\\V4L2#vivid.0#/dev/video4");
    const DevicePathParts cases[] = {usbParts(0x3564, 0xFEF6, 0, "1-2.3", "video0"),
                                     usbParts(0x6E30, 0xFEFA, 2, "2-1.4.1", "video17"), platformNode};
    for (const auto& parts : cases) {
        const std::wstring path = makeDevicePath(parts);
        // The path is narrowed one wchar_t at a time for the trace, which keeps these ASCII paths
        // readable.
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        const auto parsed = parseDevicePath(path);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->node, parts.node);
        EXPECT_EQ(parsed->parentName, parts.parentName);
        // ASSERT rather than EXPECT, because the block below dereferences parsed->usb and needs
        // both sides to agree.
        ASSERT_EQ(parsed->usb.has_value(), parts.usb.has_value());
        if (parts.usb) {
            EXPECT_EQ(parsed->usb->vendorId, parts.usb->vendorId);
            EXPECT_EQ(parsed->usb->productId, parts.usb->productId);
            EXPECT_EQ(parsed->usb->interfaceNumber, parts.usb->interfaceNumber);
            EXPECT_EQ(parsed->usb->port, parts.usb->port);
        }
        // Rebuilding from the parsed parts must reproduce the exact string, so parsing may drop or
        // alter nothing that makeDevicePath writes.
        EXPECT_EQ(makeDevicePath(*parsed), path);
    }
}

TEST(DevicePath, RefusesPathsItDidNotMake) {
    // Each entry breaks one rule: no prefix at all, a node that is not videoN, a missing or
    // suffixed node number, a traversing or relative node path, an empty port, a missing MI field,
    // lower-case markers or bus name, a non-hex or five-digit id, an extra segment, an empty
    // platform parent, or an unknown bus.
    const wchar_t* refused[] = {
        L"",
        L"/dev/video0",
        L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2#/dev/sda",
        L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2#/dev/video",
        L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2#/dev/video0x",
        L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2#/dev/../etc/video0",
        L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2#video0",
        L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00##/dev/video0",
        L"\\\\?\\USB#VID_3564&PID_FEF6#1-2#/dev/video0",
        L"\\\\?\\USB#vid_3564&pid_fef6&mi_00#1-2#/dev/video0",
        L"\\\\?\\USB#VID_35G4&PID_FEF6&MI_00#1-2#/dev/video0",
        L"\\\\?\\USB#VID_35640&PID_FEF6&MI_00#1-2#/dev/video0",
        L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2#x#/dev/video0",
        L"\\\\?\\V4L2##/dev/video0",
        L"\\\\?\\PCI#x#/dev/video0",
        L"\\\\?\\usb#VID_3564&PID_FEF6&MI_00#1-2#/dev/video0",
    };
    for (const wchar_t* path : refused) {
        SCOPED_TRACE(std::string(path, path + std::wcslen(path)));
        EXPECT_FALSE(parseDevicePath(path));
    }
}
