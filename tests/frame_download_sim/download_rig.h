#pragma once
// A file download against a simulated camera plugged into the simulated USB backend: the camera's sandbox
// and the host's output directory live in one temporary directory.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "korvel/upgrade/frame_download.h"
#include "sim/camera.h"
#include "sim/frame_sender.h"
#include "sim/sim_platform.h"
#include "support/temp_dir.h"

namespace korvel::test {

class DeviceRig;

// A Device on a simulated USB camera with its link open; downloads need no start-up exchange. Null when the
// link cannot be opened.
std::unique_ptr<DeviceRig> openedUsbRig();

// Attaches a file sender to the camera, serving files from `root`; the guard detaches it again.
class SenderAttachment {
public:
    SenderAttachment(std::shared_ptr<camsim::Camera> camera, const std::filesystem::path& root);
    ~SenderAttachment();
    std::shared_ptr<camsim::FrameSenderHelper> helper;

private:
    std::shared_ptr<camsim::Camera> camera_;
};

std::vector<uint8_t> patternBytes(size_t size, uint32_t seed);
std::vector<uint8_t> readFile(const std::filesystem::path& path);

// A request the host wrote to selector 4, with what the host had received when it wrote it.
struct SentRequest {
    uint8_t req = 0;
    uint32_t value = 0; // offset or restart packet
    uint32_t rcvdMaxThen = 0;
    Clock::time_point at;
};

class DownloadRig {
public:
    explicit DownloadRig(double timeScale = 0.05);
    ~DownloadRig();

    // Puts a file into the camera's sandbox at its camera path.
    void putCameraFile(const std::string& cameraPath, const std::vector<uint8_t>& bytes);
    std::filesystem::path hostPath(const std::string& name) const { return dir.path() / "host" / name; }
    bool download(const std::string& cameraPath, const std::string& localName, uint32_t length,
                  bool generate = false);
    std::vector<SentRequest> requests() const;
    void editSender(const std::function<void(camsim::FrameSender&)>& change);
    void editStream(const std::function<void(camsim::VideoStreamFaults&)>& change);
    // Selector-4 reads the camera answered.
    size_t stateReads() const;

    TempDir dir;
    std::shared_ptr<camsim::SimPlatform> sim = std::make_shared<camsim::SimPlatform>();
    std::shared_ptr<camsim::Camera> camera;
    std::wstring devicePath;
    std::unique_ptr<SenderAttachment> sender;
    FrameDownload download_{sim};
    std::atomic<int> progressSteps{0};

private:
    mutable std::mutex mutex_;
    std::vector<SentRequest> requests_;
};

} // namespace korvel::test
