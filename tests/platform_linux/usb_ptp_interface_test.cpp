// Choosing the PTP interface from descriptor fixtures, and the portable-device identifier's round trip.
#include <gtest/gtest.h>

#include "korvel/base/usb_ids.h"
#include "korvel/platform/linux/usb_ptp_interface.h"

using namespace korvel::platform::linux_backend;

namespace {

// Bulk in, bulk out and interrupt in, each as address, transfer type and max packet size; bit 0x80
// of the address marks an IN endpoint.
const std::vector<UsbEndpointDesc> kPtpEndpoints = {{0x81, 2, 512}, {0x02, 2, 512}, {0x83, 3, 64}};

UsbInterfaceDesc itf(uint8_t number, uint8_t cls, std::string name, std::vector<UsbEndpointDesc> eps) {
    UsbInterfaceDesc d;
    d.number = number;
    d.interfaceClass = cls;
    d.name = std::move(name);
    d.endpoints = std::move(eps);
    return d;
}

} // namespace

TEST(UsbPtpInterface, StillImageOrVendorInterfaceNamedMtpWithAllThreeEndpoints) {
    // A UVC camera (class 14) with a still-image interface at number 3.
    auto p = choosePtpInterface(
        {itf(0, 14, "", {{0x87, 3, 16}}), itf(1, 14, "", {{0x81, 5, 1024}}), itf(3, 6, "", kPtpEndpoints)});
    // Interfaces 0 and 1 are passed over; only interface 3 has class 6 with all three endpoint
    // kinds.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->number, 3);
    EXPECT_EQ(p->bulkIn, 0x81);
    EXPECT_EQ(p->bulkOut, 0x02);
    EXPECT_EQ(p->interruptIn, 0x83);
    // packetSize is 512, the bulk endpoints' size, not the interrupt endpoint's 64.
    EXPECT_EQ(p->packetSize, 512);

    p = choosePtpInterface(
        {itf(0, 0xFF, "ADB Interface", kPtpEndpoints), itf(1, 0xFF, "MTP", kPtpEndpoints)});
    ASSERT_TRUE(p);
    // A vendor-class interface counts only when named MTP, so the ADB interface with identical
    // endpoints is skipped.
    EXPECT_EQ(p->number, 1);

    EXPECT_FALSE(choosePtpInterface({itf(0, 0xFF, "ADB Interface", kPtpEndpoints)}));
    // Still-image class without its interrupt pipe.
    EXPECT_FALSE(choosePtpInterface({itf(0, 6, "", {{0x81, 2, 512}, {0x02, 2, 512}})}));
    // An empty interface list yields nothing.
    EXPECT_FALSE(choosePtpInterface({}));
}

TEST(UsbPtpInterface, IdentifierCarriesTheIdsAndTheLocation) {
    const UsbLocation loc{3, {1, 12}};
    const std::wstring id = portableDeviceId(0x3564, 0xFEF6, loc);
    // The location's bus 3 and port path {1, 12} become "3-1.12", with ports joined by dots.
    EXPECT_EQ(id, L"usb#VID_3564&PID_FEF6#3-1.12#MTP");
    const korvel::UsbIds ids = korvel::parseUsbIds(id);
    EXPECT_EQ(ids.vendorId, 0x3564);
    EXPECT_EQ(ids.productId, 0xFEF6);
    // The parser recovers the full location, compared through UsbLocation's equality.
    EXPECT_EQ(parsePortableDeviceId(id), loc);

    // Refused: a bus without ports, an empty or doubled port segment, port 256, which exceeds a
    // byte, a non-numeric bus, a missing MTP tail, empty input, and a camera device path.
    for (const wchar_t* bad : {L"usb#VID_3564&PID_FEF6#3#MTP", L"usb#VID_3564&PID_FEF6#3-#MTP",
                               L"usb#VID_3564&PID_FEF6#3-1..2#MTP", L"usb#VID_3564&PID_FEF6#3-1.256#MTP",
                               L"usb#VID_3564&PID_FEF6#x-1#MTP", L"usb#VID_3564&PID_FEF6#3-1", L"",
                               L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#CAMSIM0001#{x}"})
        EXPECT_FALSE(parsePortableDeviceId(bad)) << std::string(bad, bad + std::wcslen(bad));
}
