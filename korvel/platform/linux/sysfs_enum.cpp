/*
 * Reads the video4linux and sound classes of a sysfs tree under a given root, resolving their
 * symlinks to canonical device directories. readVideoNode builds one node from three places: its
 * class entry, its parent directory and, when the parent is a USB interface, the device directory
 * above it. listVideoNodes reads all nodes in number order, and selectCaptureNodes keeps one per
 * parent. findVideoNodeByPath maps a device path back to a node, and findAlsaCapture finds a sound
 * card on a node's USB device directory.
 */
#include "korvel/platform/linux/sysfs_enum.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace korvel::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

// A sysfs attribute without its trailing newline; null when it cannot be read.
std::optional<std::string> readAttribute(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string value = text.str();
    // Sysfs attributes end in a newline; trailing carriage returns and spaces are dropped too, so
    // "1a2b\n" reads as "1a2b".
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
        value.pop_back();
    return value;
}

template <typename T> std::optional<T> readNumber(const fs::path& file, int base) {
    const auto text = readAttribute(file);
    if (!text || text->empty()) return std::nullopt;
    T value{};
    const char* last = text->data() + text->size();
    // The whole text must be digits in the given base: "0a" in base 16 gives 10, while "0a x" or
    // an empty attribute gives null.
    if (std::from_chars(text->data(), last, value, base).ptr != last) return std::nullopt;
    return value;
}

// The number after `stem` when the whole name is stem + digits.
std::optional<int> numberAfter(std::string_view name, std::string_view stem) {
    if (name.size() <= stem.size() || name.substr(0, stem.size()) != stem) return std::nullopt;
    int value = 0;
    const char* first = name.data() + stem.size();
    const char* last = name.data() + name.size();
    if (std::from_chars(first, last, value).ptr != last) return std::nullopt;
    return value;
}

fs::path canonicalOrEmpty(const fs::path& path) {
    std::error_code ec;
    // The class entries are symlinks, and parents are compared by the real directory they resolve
    // to. Any error yields an empty path, which callers treat as absent.
    fs::path resolved = fs::canonical(path, ec);
    return ec ? fs::path() : resolved;
}

// A USB interface directory sits below its device's directory, which carries the ids.
void readUsbIdentity(VideoNode& node) {
    const auto interfaceNumber = readNumber<uint8_t>(node.parentDir / "bInterfaceNumber", 16);
    const fs::path deviceDir = node.parentDir.parent_path();
    const auto vendor = readNumber<uint16_t>(deviceDir / "idVendor", 16);
    const auto product = readNumber<uint16_t>(deviceDir / "idProduct", 16);
    // A single missing attribute leaves usb unset, so a parent that is not a USB interface is
    // handled as a plain device.
    if (!interfaceNumber || !vendor || !product) return;
    node.usb = UsbLocation{*vendor, *product, *interfaceNumber, deviceDir.filename().string()};
    node.usbDeviceDir = deviceDir;
}

} // namespace

DevicePathParts VideoNode::pathParts() const {
    DevicePathParts parts;
    parts.usb = usb;
    if (!usb) parts.parentName = parentDir.filename().string();
    parts.node = name;
    return parts;
}

std::optional<VideoNode> readVideoNode(const fs::path& sysRoot, const std::string& name) {
    const auto number = numberAfter(name, "video");
    const fs::path nodeDir = canonicalOrEmpty(sysRoot / "class" / "video4linux" / name);
    if (!number || nodeDir.empty()) return std::nullopt;
    VideoNode node;
    node.name = name;
    node.number = *number;
    node.index = readNumber<int>(nodeDir / "index", 10).value_or(0);
    node.parentDir = canonicalOrEmpty(nodeDir / "device");
    // Without a device link the node stands as its own parent, so it is always selected alone and
    // gets no USB identity.
    if (node.parentDir.empty())
        node.parentDir = nodeDir;
    else
        readUsbIdentity(node);
    // Name order: the USB product string when it is non-empty, else the node's sysfs name
    // attribute, else the node name such as "video0".
    std::optional<std::string> product;
    if (node.usb) product = readAttribute(node.usbDeviceDir / "product");
    if (product && !product->empty())
        node.friendlyName = *product;
    else
        node.friendlyName = readAttribute(nodeDir / "name").value_or(name);
    return node;
}

std::optional<VideoNode> findVideoNodeByPath(const fs::path& sysRoot, const std::wstring& devicePath) {
    const auto parts = parseDevicePath(devicePath);
    if (!parts) return std::nullopt;
    auto node = readVideoNode(sysRoot, parts->node);
    // The path is rebuilt from what sysfs shows now and compared, which rejects a node number that
    // another device has taken since the path was made.
    if (!node || makeDevicePath(node->pathParts()) != devicePath) return std::nullopt;
    return node;
}

std::vector<VideoNode> listVideoNodes(const fs::path& sysRoot) {
    std::vector<VideoNode> nodes;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysRoot / "class" / "video4linux", ec)) {
        if (auto node = readVideoNode(sysRoot, entry.path().filename().string()))
            nodes.push_back(std::move(*node));
    }
    // Sorting is numeric, so video10 comes after video2, an order that sorting the directory names
    // would not give.
    std::sort(nodes.begin(), nodes.end(),
              [](const VideoNode& a, const VideoNode& b) { return a.number < b.number; });
    return nodes;
}

std::vector<VideoNode> selectCaptureNodes(const std::vector<VideoNode>& nodes, const CaptureProbe& probe) {
    std::vector<VideoNode> selected;
    std::set<fs::path> parentsTaken;
    for (const auto& node : nodes) {
        if (parentsTaken.count(node.parentDir)) continue;
        const std::optional<bool> captures = probe ? probe(node) : std::nullopt;
        // With no probe, or a probe that cannot tell, the index decides. For a parent with video0
        // (index 0) and video1 (index 1), video0 is taken and video1 is then skipped by the parent
        // check.
        if (captures.value_or(node.index == 0)) {
            parentsTaken.insert(node.parentDir);
            selected.push_back(node);
        }
    }
    return selected;
}

std::string AlsaCapture::alsaName() const {
    return "hw:CARD=" + cardId + ",DEV=" + std::to_string(pcmDevice);
}

std::optional<AlsaCapture> findAlsaCapture(const fs::path& sysRoot, const fs::path& usbDeviceDir) {
    if (usbDeviceDir.empty()) return std::nullopt;
    std::vector<AlsaCapture> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysRoot / "class" / "sound", ec)) {
        const auto card = numberAfter(entry.path().filename().string(), "card");
        // A card's device link resolves to a USB interface directory, and its parent is compared
        // with the device directory, so a card on any interface of the device matches.
        if (!card || canonicalOrEmpty(entry.path() / "device").parent_path() != usbDeviceDir) continue;
        const std::string pcmStem = "pcmC" + std::to_string(*card) + "D";
        std::optional<int> firstCapture;
        std::error_code inner;
        for (const auto& pcm : fs::directory_iterator(entry.path(), inner)) {
            std::string pcmName = pcm.path().filename().string();
            // Capture PCMs end in 'c', as in pcmC1D0c. Once the 'c' is removed, the stem for card
            // 1 is "pcmC1D" and the rest is the device number. The lowest number is kept.
            if (pcmName.empty() || pcmName.back() != 'c') continue;
            pcmName.pop_back();
            const auto device = numberAfter(pcmName, pcmStem);
            if (device && (!firstCapture || *device < *firstCapture)) firstCapture = device;
        }
        if (!firstCapture) continue;
        AlsaCapture capture;
        capture.card = *card;
        capture.pcmDevice = *firstCapture;
        capture.cardId = readAttribute(entry.path() / "id").value_or(std::to_string(*card));
        const auto product = readAttribute(usbDeviceDir / "product");
        capture.friendlyName = product && !product->empty() ? *product : capture.cardId;
        found.push_back(std::move(capture));
    }
    if (found.empty()) return std::nullopt;
    return *std::min_element(found.begin(), found.end(),
                             [](const AlsaCapture& a, const AlsaCapture& b) { return a.card < b.card; });
}

} // namespace korvel::platform::linux_backend
