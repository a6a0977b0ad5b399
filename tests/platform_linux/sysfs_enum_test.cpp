/*
 * Exercises the sysfs reading layer against a fake tree rebuilt before each test: two identical
 * cameras on different ports, a laptop camera and a platform node. listVideoNodes reads each
 * node's identity, and selectCaptureNodes keeps one capture node per parent using a probe. The
 * probe answers true, false or nullopt for "cannot tell". makeDevicePath turns a node's parts into
 * a path, and findVideoNodeByPath maps a path back to a node only while that exact device is
 * present. findAlsaCapture pairs a USB device with the capture card on it.
 */
#include "korvel/platform/linux/sysfs_enum.h"

#include <gtest/gtest.h>

#include <map>

#include "sysfs_fixture.h"

using namespace korvel::platform::linux_backend;
using korvel::test::SysfsFixture;

namespace {

// Answers from a table of node names; nodes not in it are "cannot tell".
CaptureProbe tableProbe(std::map<std::string, bool> answers) {
    // The map is captured by value, so the probe stays valid after tableProbe returns.
    return [answers](const VideoNode& node) -> std::optional<bool> {
        const auto it = answers.find(node.name);
        // A name absent from the table yields nullopt, the answer for a node that could not be
        // asked.
        return it == answers.end() ? std::nullopt : std::optional<bool>(it->second);
    };
}

std::vector<std::string> names(const std::vector<VideoNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& node : nodes)
        out.push_back(node.name);
    return out;
}

class SysfsEnum : public ::testing::Test {
protected:
    // Two identical cameras on different ports, each with a capture and a metadata node; a laptop camera with
    // no product string; a platform device.
    void SetUp() override {
        cameraA = tree.addUsbDevice("1-2.3", 0x3564, 0xFEF6, "ZELVIX Camera");
        tree.addUsbVideoNode(cameraA, 0, 0, 0, "ZELVIX Camera: ZELVIX Camera");
        tree.addUsbVideoNode(cameraA, 0, 1, 1, "ZELVIX Camera: ZELVIX Camera");
        cameraB = tree.addUsbDevice("1-4", 0x3564, 0xFEF6, "ZELVIX Camera");
        tree.addUsbVideoNode(cameraB, 0, 2, 0, "ZELVIX Camera: ZELVIX Camera");
        tree.addUsbVideoNode(cameraB, 0, 3, 1, "ZELVIX Camera: ZELVIX Camera");
        laptop = tree.addUsbDevice("3-6", 0x04F2, 0xB6D0, "");
        tree.addUsbVideoNode(laptop, 0, 10, 0, "Integrated Camera: Integrated C");
        tree.addUsbVideoNode(laptop, 0, 11, 1, "Integrated Camera: Integrated C");
        tree.addPlatformVideoNode("vivid.0", 4, "vivid");
    }

    SysfsFixture tree;
    std::filesystem::path cameraA, cameraB, laptop;
};

} // namespace

TEST_F(SysfsEnum, ReadsIdentityOfEachNode) {
    const auto nodes = listVideoNodes(tree.sysRoot());
    // Nodes come out in numeric order: video10 and video11 follow video4, which a plain text sort
    // would not give.
    ASSERT_EQ(names(nodes), (std::vector<std::string>{"video0", "video1", "video2", "video3", "video4",
                                                      "video10", "video11"}));
    const VideoNode& a = nodes[0];
    EXPECT_EQ(a.friendlyName, "ZELVIX Camera");
    ASSERT_TRUE(a.usb);
    EXPECT_EQ(a.usb->vendorId, 0x3564);
    EXPECT_EQ(a.usb->productId, 0xFEF6);
    EXPECT_EQ(a.usb->interfaceNumber, 0);
    EXPECT_EQ(a.usb->port, "1-2.3");
    // usbDeviceDir is a resolved path, hence the comparison with the canonical fixture directory.
    EXPECT_EQ(a.usbDeviceDir, std::filesystem::canonical(cameraA));
    EXPECT_EQ(nodes[1].index, 1);

    const VideoNode& platformNode = nodes[4];
    EXPECT_FALSE(platformNode.usb);
    EXPECT_EQ(platformNode.friendlyName, "vivid");
    EXPECT_EQ(makeDevicePath(platformNode.pathParts()), L"\\\\?\\V4L2#vivid.0#/dev/video4");
    // Without a product string the card name stands in.
    EXPECT_EQ(nodes[5].friendlyName, "Integrated Camera: Integrated C");
}

TEST_F(SysfsEnum, OneCaptureNodePerCamera) {
    const auto nodes = listVideoNodes(tree.sysRoot());
    struct Case {
        const char* what;
        std::map<std::string, bool> answers;
        std::vector<std::string> expected;
    };
    // With an empty table every answer is nullopt, so each parent's first node is kept. When
    // video0 says false, video1 is taken for camera A. When both laptop nodes say false, the
    // laptop gets no entry.
    const Case cases[] = {
        {"nodes answer",
         {{"video0", true},
          {"video1", false},
          {"video2", true},
          {"video3", false},
          {"video4", true},
          {"video10", true},
          {"video11", false}},
         {"video0", "video2", "video4", "video10"}},
        {"nodes cannot be asked: first node of each parent", {}, {"video0", "video2", "video4", "video10"}},
        {"first node is not a capture node",
         {{"video0", false}, {"video1", true}},
         {"video1", "video2", "video4", "video10"}},
        {"a parent without capture nodes",
         {{"video10", false}, {"video11", false}},
         {"video0", "video2", "video4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(selectCaptureNodes(nodes, tableProbe(c.answers))), c.expected);
    }
}

TEST_F(SysfsEnum, IdenticalCamerasGetDistinctStablePaths) {
    // With a null probe the first node of each camera is chosen here, video0 and video2.
    const auto first = selectCaptureNodes(listVideoNodes(tree.sysRoot()), nullptr);
    const auto again = selectCaptureNodes(listVideoNodes(tree.sysRoot()), nullptr);
    ASSERT_GE(first.size(), 2u);
    const std::wstring a = makeDevicePath(first[0].pathParts());
    const std::wstring b = makeDevicePath(first[1].pathParts());
    // Only the port segment, 1-2.3 against 1-4, tells the two identical cameras apart.
    EXPECT_EQ(a, L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-2.3#/dev/video0");
    EXPECT_EQ(b, L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-4#/dev/video2");
    // A fresh enumeration yields the same path, so paths stay stable between listings.
    EXPECT_EQ(makeDevicePath(again[0].pathParts()), a);
}

TEST_F(SysfsEnum, PathLeadsBackToItsNodeWhileTheDeviceIsThere) {
    const std::wstring path = L"\\\\?\\USB#VID_3564&PID_FEF6&MI_00#1-4#/dev/video2";
    const auto node = findVideoNodeByPath(tree.sysRoot(), path);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, "video2");
    EXPECT_EQ(node->usbDeviceDir, std::filesystem::canonical(cameraB));

    // Camera B is unplugged and another device takes video2: the old path no longer leads anywhere.
    tree.removeVideoNode(2);
    // With the node gone the path resolves to nothing.
    EXPECT_FALSE(findVideoNodeByPath(tree.sysRoot(), path));
    const auto other = tree.addUsbDevice("2-1", 0x3564, 0xFEF0, "ZELVIX Camera");
    tree.addUsbVideoNode(other, 0, 2, 0, "ZELVIX Camera");
    // The name video2 is back but on another port and product id, so the old path must still fail:
    // the whole identity has to match, not just the node name.
    EXPECT_FALSE(findVideoNodeByPath(tree.sysRoot(), path));
    EXPECT_TRUE(findVideoNodeByPath(tree.sysRoot(), L"\\\\?\\USB#VID_3564&PID_FEF0&MI_00#2-1#/dev/video2"));
    // The right device but a node number it does not have is refused.
    EXPECT_FALSE(findVideoNodeByPath(tree.sysRoot(), L"\\\\?\\USB#VID_3564&PID_FEF0&MI_00#2-1#/dev/video9"));
}

TEST_F(SysfsEnum, MissingTreeListsNothing) {
    // A missing root gives an empty list and no sound card rather than an error.
    EXPECT_TRUE(listVideoNodes(tree.sysRoot() / "absent").empty());
    EXPECT_FALSE(findAlsaCapture(tree.sysRoot() / "absent", cameraA));
}

TEST_F(SysfsEnum, PairsTheCaptureCardOnTheSameUsbDevice) {
    // Camera A: a playback-only card first, then its microphone on interface 3. Camera B: a microphone too.
    tree.addSoundCard(cameraA, 4, 1, "Speaker", {"pcmC1D0p", "controlC1"});
    // Card 1 has only a playback PCM, ending in p, so card 2's capture PCM pcmC2D1c is chosen:
    // card 2, PCM device 1, on interface 3.
    tree.addSoundCard(cameraA, 3, 2, "Camera", {"pcmC2D1c", "pcmC2D0p", "controlC2"});
    tree.addSoundCard(cameraB, 3, 3, "Camera_1", {"pcmC3D0c"});

    const auto a = findAlsaCapture(tree.sysRoot(), std::filesystem::canonical(cameraA));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->card, 2);
    EXPECT_EQ(a->pcmDevice, 1);
    // The ALSA name is built from the card id and PCM device, not from the card number.
    EXPECT_EQ(a->alsaName(), "hw:CARD=Camera,DEV=1");
    // The friendly name is the USB device's product string, not the card id "Camera".
    EXPECT_EQ(a->friendlyName, "ZELVIX Camera");

    const auto b = findAlsaCapture(tree.sysRoot(), std::filesystem::canonical(cameraB));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->alsaName(), "hw:CARD=Camera_1,DEV=0");

    // The laptop has no sound card, so nothing is paired.
    EXPECT_FALSE(findAlsaCapture(tree.sysRoot(), std::filesystem::canonical(laptop)));
}
