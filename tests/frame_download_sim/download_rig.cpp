#include "download_rig.h"

#include <fstream>

#include "korvel/base/bytes.h"
#include "korvel/base/clock.h"
#include "sim_support/device_rig.h"

namespace korvel::test {

namespace fs = std::filesystem;

std::unique_ptr<DeviceRig> openedUsbRig() {
    auto rig = std::make_unique<DeviceRig>(SimLink::Usb, camsim::CameraConfig{});
    if (!rig->open()) return nullptr;
    return rig;
}

SenderAttachment::SenderAttachment(std::shared_ptr<camsim::Camera> camera, const fs::path& root)
    : helper(std::make_shared<camsim::FrameSenderHelper>(camera)), camera_(std::move(camera)) {
    helper->edit([&](camsim::FrameSender& s, camsim::VideoStreamFaults&) { s.root = root; });
    camera_->setUsbHelper(helper);
}

SenderAttachment::~SenderAttachment() {
    camera_->setUsbHelper(nullptr);
    helper.reset();
}

std::vector<uint8_t> patternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

DownloadRig::DownloadRig(double timeScale) {
    Clock::setTimeScaleForTesting(timeScale);
    camsim::CameraConfig config;
    config.link = camsim::Link::Usb;
    camera = std::make_shared<camsim::Camera>(config);
    devicePath = sim->plugUsb(camera);
    fs::create_directories(dir.path() / "camera");
    fs::create_directories(dir.path() / "host");
    sender = std::make_unique<SenderAttachment>(camera, dir.path() / "camera");
    download_.setVideoDevice(L"ZELVIX camsim", devicePath);
    DownloadLink link;
    link.request = [this](const platform::XuBlock& block) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(
                SentRequest{block[0], getLe32(&block[1]), download_.reception().rcvdMax(), Clock::now()});
        }
        return camera->xuSet(4, block) == platform::kOk;
    };
    link.readState = [this](platform::XuBlock& block) { return camera->xuGet(4, block) == platform::kOk; };
    download_.setLink(link);
    download_.setProgressStep([this] { ++progressSteps; });
}

DownloadRig::~DownloadRig() {
    download_.stopCapture();
    sender.reset();
    Clock::setTimeScaleForTesting(1.0);
}

void DownloadRig::putCameraFile(const std::string& cameraPath, const std::vector<uint8_t>& bytes) {
    const fs::path file = dir.path() / "camera" / fs::path(cameraPath).relative_path();
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool DownloadRig::download(const std::string& cameraPath, const std::string& localName, uint32_t length,
                           bool generate) {
    return download_.downloadFile(cameraPath, hostPath(localName).string(), length, generate);
}

std::vector<SentRequest> DownloadRig::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void DownloadRig::editSender(const std::function<void(camsim::FrameSender&)>& change) {
    sender->helper->edit([&](camsim::FrameSender& s, camsim::VideoStreamFaults&) { change(s); });
}

void DownloadRig::editStream(const std::function<void(camsim::VideoStreamFaults&)>& change) {
    sender->helper->edit([&](camsim::FrameSender&, camsim::VideoStreamFaults& f) { change(f); });
}

size_t DownloadRig::stateReads() const {
    size_t n = 0;
    for (const auto& t : camera->xuTransfers())
        if (!t.set && t.selector == 4) ++n;
    return n;
}

} // namespace korvel::test
