#pragma once
// Video nodes and sound cards as sysfs shows them. The root is a parameter so that tests can point it at a
// tree they build in a temporary directory.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvel/platform/linux/device_path.h"

namespace korvel::platform::linux_backend {

struct VideoNode {
    std::string name;                // "video0"
    int number = -1;                 // 0 for "video0"
    int index = 0;                   // the node's position among its parent's nodes (sysfs `index`)
    std::string friendlyName;        // UTF-8: the USB product string, else the card name
    std::filesystem::path parentDir; // canonical sysfs directory of the parent (a USB interface for cameras)
    std::optional<UsbLocation> usb;
    std::filesystem::path usbDeviceDir; // canonical sysfs directory of the USB device, when there is one

    DevicePathParts pathParts() const;
};

// One node by name ("video3"); null when sysfs has no such node.
std::optional<VideoNode> readVideoNode(const std::filesystem::path& sysRoot, const std::string& name);

// The node a device path (as makeDevicePath writes it) leads to, when that node still belongs to the same
// device; null otherwise.
std::optional<VideoNode> findVideoNodeByPath(const std::filesystem::path& sysRoot,
                                             const std::wstring& devicePath);

// Every node under class/video4linux, ordered by number.
std::vector<VideoNode> listVideoNodes(const std::filesystem::path& sysRoot);

// Whether a node captures video: true or false when the node could be asked, null when it could not.
using CaptureProbe = std::function<std::optional<bool>(const VideoNode&)>;

// One node per parent device: the lowest-numbered node that captures video. Where the probe cannot tell,
// the parent's first node (index 0) stands for it: video drivers register the capture node before its
// metadata node.
std::vector<VideoNode> selectCaptureNodes(const std::vector<VideoNode>& nodes, const CaptureProbe& probe);

struct AlsaCapture {
    int card = -1;
    int pcmDevice = 0;
    std::string cardId;           // sysfs `id`, e.g. "Camera"
    std::string friendlyName;     // UTF-8: the USB product string, else the card id
    std::string alsaName() const; // "hw:CARD=<id>,DEV=<pcm>"
};

// The first sound card with a capture PCM that sits on this USB device (any of its interfaces).
std::optional<AlsaCapture> findAlsaCapture(const std::filesystem::path& sysRoot,
                                           const std::filesystem::path& usbDeviceDir);

} // namespace korvel::platform::linux_backend
