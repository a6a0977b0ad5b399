#pragma once
// Downloading a camera file through video frames: the request and state records travel over extension-unit
// selector 4, the data in the frames of the camera's video stream, which the capture layer hands to the
// frame handler of FrameReception.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "korvel/capture/capture_device.h"
#include "korvel/platform/platform.h"
#include "korvel/upgrade/frame_reception.h"

namespace korvel {

class DeviceConnection;

// The two selector-4 transfers; each returns false (after logging its own failure text) when it failed.
struct DownloadLink {
    std::function<bool(const platform::XuBlock&)> request;
    std::function<bool(platform::XuBlock&)> readState;
};

// The transfers over an open device's extension unit.
DownloadLink downloadLinkFor(DeviceConnection& conn);

class FrameDownload {
public:
    // The capture object is made here, once, on the given backend.
    explicit FrameDownload(std::shared_ptr<platform::Platform> backend = platform::platformShared());
    ~FrameDownload();
    FrameDownload(const FrameDownload&) = delete;
    FrameDownload& operator=(const FrameDownload&) = delete;

    // The camera's video device (its name and path as the host lists it) and its extension unit.
    void setVideoDevice(std::wstring name, std::wstring path);
    void setLink(DownloadLink link);
    // Steps the task's progress; empty when the download does not belong to an upgrade task.
    void setProgressStep(std::function<void()> step);

    // Opens the capture device and starts the stream: false (logged) on a configuration, activation or start
    // failure.
    bool streamActivate();
    // Stops and deactivates the capture; safe when nothing runs.
    void stopCapture();

    // Fetches `length` bytes (0: whatever the camera sends) of cameraPath into localPath; with `generate` the
    // camera first builds the file. False (logged) on any failure.
    bool downloadFile(const std::string& cameraPath, const std::string& localPath, uint32_t length,
                      bool generate);

    FrameReception& reception() { return reception_; }
    const VideoConfig& videoConfig() const { return config_; }

private:
    bool readState(DownloadState& state);
    bool checkAnnounced(const DownloadState& state, const std::string& cameraPath, uint32_t length) const;
    bool waitWhileGenerating(DownloadState& state);
    bool receive();
    bool finish();
    bool writeFile(const std::string& localPath);
    void stepProgress() const;

    CaptureDevice capture_;
    VideoConfig config_;
    FrameReception reception_;
    DownloadLink link_;
    std::function<void()> progressStep_;
};

} // namespace korvel
