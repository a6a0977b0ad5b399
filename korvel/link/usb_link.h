#pragma once
// The USB video link: one camera's video device opened through the platform seam, with its vendor extension
// unit (60-byte control transfers) and the standard control interfaces the command layer uses.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvel/platform/platform.h"

namespace korvel {

// Extension-unit control selectors.
enum XuSelector : uint8_t {
    kXuFileTransState = 1,
    kXuMessage = 2,
    kXuUpload = 3,
    kXuDownload = 4,
    kXuUpgradeCmd = 5,
    kXuControl = 6,
    kXuPreset = 7,
};

struct VideoFormatInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t maxFrameRate = 0; // from the shortest frame interval
    int32_t minFrameRate = 0; // from the longest frame interval
    uint32_t formatCode = 0;  // fourcc
};

// Which standard control interfaces the open found.
struct UvcControlSet {
    bool videoProcNode = false;
    bool videoProcAmp = false;
    bool cameraTerminalNode = false;
    bool cameraControl = false;
};

class UsbLink {
public:
    UsbLink(std::wstring devicePath, std::wstring friendlyName);

    // Finds the video device by its path and opens it (extension unit, control interfaces, paired audio).
    // 0 on success, also when it is open already; -1 when the device cannot be found or opened.
    int open();
    // Releases the device and everything reached through it.
    void close();
    bool isOpen() const;

    // Locates the extension unit of the open device.
    bool initExtensionUnit();
    // 60-byte transfers on one selector: 0 or -1. A read that fails with "device not connected" for the sixth
    // time in a row reopens the device in place, through the reopen handler when one is set.
    int xuGet(uint8_t selector, uint8_t* block60);
    int xuSet(uint8_t selector, const uint8_t* block60);

    // Runs the in-place reopen instead of a bare close and open: the owner serialises it with the frames on
    // the link and hands the new device to whatever else holds the old one.
    void setReopenHandler(std::function<void()> handler);

    // The capture formats, read on the first call and kept.
    std::vector<VideoFormatInfo> videoFormatInfo();

    // Looks for the camera's own microphone; remembers and returns it when found.
    std::optional<platform::AudioDeviceInfo> findPairedAudio();
    std::optional<platform::AudioDeviceInfo> pairedAudio() const;
    // Seeds the pairing with what the finder already knew.
    void setPairedAudio(platform::AudioDeviceInfo audio);

    // The open device for the standard controls; null when not open.
    std::shared_ptr<platform::UvcDevice> device() const;
    UvcControlSet controls() const;

    const std::string& narrowPath() const { return narrowPath_; }
    const std::wstring& devicePath() const { return devicePath_; }

private:
    // The open device with its extension unit located (locating it first when needed); null on failure.
    std::shared_ptr<platform::UvcDevice> extensionUnitDevice();
    bool initExtensionUnitOn(platform::UvcDevice& device);
    void reopenAfterDisconnects();

    const std::wstring devicePath_;
    const std::wstring friendlyName_;
    const std::string narrowPath_;

    mutable std::mutex mutex_; // guards everything below; transfers run outside it
    std::shared_ptr<platform::UvcDevice> device_;
    bool xuReady_ = false;
    UvcControlSet controls_;
    int notConnectedFailures_ = 0;
    std::optional<std::vector<VideoFormatInfo>> formats_;
    std::optional<platform::AudioDeviceInfo> audio_;
    std::function<void()> reopenHandler_;
};

} // namespace korvel
