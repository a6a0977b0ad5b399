// Extension-unit control 6 on the camera's main system: the control blocks it takes, and everything else it
// refuses; while a helper program runs on the camera, control 6 is the helper's.
#include <gtest/gtest.h>

#include "sim/camera.h"
#include "sim/usb_helper.h"

using namespace camsim;
using korvel::platform::kErrFailed;
using korvel::platform::kOk;
using korvel::platform::XuBlock;

namespace {

// Copies head to the front of a zeroed block, so every byte after the given head stays zero unless
// a case sets it.
XuBlock blockOf(std::initializer_list<uint8_t> head) {
    XuBlock b{};
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

// Each case gets a fresh camera, so its transfer log starts empty and afterwards holds exactly
// that case's one transfer.
std::shared_ptr<Camera> usbCamera(int productType) {
    CameraConfig cfg;
    cfg.productType = productType;
    cfg.link = Link::Usb;
    return std::make_shared<Camera>(cfg);
}

// A helper that takes every block.
struct TakesEverything : UsbHelper {
    // Answers kOk to every get and set, and ignores stream on and off.
    int xuGet(uint8_t, XuBlock&) override { return kOk; }
    int xuSet(uint8_t, const XuBlock&) override { return kOk; }
    void streamOn() override {}
    void streamOff() override {}
};

} // namespace

TEST(ControlBlocks, TheMainSystemTakesKnownCodesInTheirLayoutOnly) {
    struct Case {
        const char* name;
        int productType;
        XuBlock block;
        bool taken;
    };
    // A flip block that is valid except for a nonzero byte at offset 59, well past its one
    // argument.
    XuBlock trailing = blockOf({0x14, 1, 1});
    trailing[59] = 5;
    // An upload packet: seq 1, a CRC, 52 bytes of data.
    XuBlock packet = blockOf({1, 0, 0, 0, 0x12, 0x34, 52, 0, 'd', 'a', 't', 'a'});
    // Each block reads as a code, a count, then that many argument bytes. The count must match the
    // code's layout exactly, and a rename must be exactly count characters with no zero among
    // them.
    const Case cases[] = {
        {"flip", 3, blockOf({0x14, 1, 1}), true},
        {"button action of three bytes", 3, blockOf({0x08, 3, 1, 2, 3}), true},
        {"suspend time of two bytes", 2, blockOf({0x0B, 2, 0x34, 0x12}), true},
        {"rename", 2, blockOf({0x1D, 3, 'c', 'a', 'm'}), true},
        {"LED brightness on product type 2", 2, blockOf({0x1A, 1, 50}), true},
        {"LED brightness on product type 3", 3, blockOf({0x1A, 1, 50}), false},
        {"code the camera has not", 3, blockOf({0x02, 1, 1}), false},
        {"code past the last", 3, blockOf({0x1E, 1, 1}), false},
        {"flip with a count of two", 3, blockOf({0x14, 2, 1, 0}), false},
        {"flip without its argument", 3, blockOf({0x14, 0}), false},
        {"byte after the arguments", 3, trailing, false},
        {"rename with a zero inside the name", 2, blockOf({0x1D, 3, 'c', 0, 'm'}), false},
        {"rename of no name", 2, blockOf({0x1D, 0}), false},
        {"rename longer than its count", 2, blockOf({0x1D, 2, 'c', 'a', 'm'}), false},
        {"upload packet with no helper running", 3, packet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cam = usbCamera(c.productType);
        EXPECT_EQ(cam->xuSet(6, c.block), c.taken ? kOk : kErrFailed);
        // Every xuSet, whether taken or refused, leaves exactly one transfer in the log, and that
        // transfer carries the same result the call returned.
        ASSERT_EQ(cam->xuTransfers().size(), 1u);
        EXPECT_EQ(cam->xuTransfers()[0].result, c.taken ? kOk : kErrFailed);
    }
}

TEST(ControlBlocks, WhileAHelperRunsItsPacketsAreItsOwn) {
    auto cam = usbCamera(3);
    XuBlock packet = blockOf({1, 0, 0, 0, 0x12, 0x34, 52, 0, 'd', 'a', 't', 'a'});
    // With no helper, the main system refuses the upload packet. Once a helper is set, the same
    // packet goes to the helper, and clearing the helper brings the refusal back.
    EXPECT_EQ(cam->xuSet(6, packet), kErrFailed);
    cam->setUsbHelper(std::make_shared<TakesEverything>());
    EXPECT_EQ(cam->xuSet(6, packet), kOk);
    cam->setUsbHelper(nullptr);
    EXPECT_EQ(cam->xuSet(6, packet), kErrFailed);
}
