#include "korvelctl/sim_cameras.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "korvel/base/clock.h"
#include "korvel/platform/platform.h"
#include "korvelctl/exit_cleanup.h"
#include "korvelctl/sim_firmware.h"
#include "sim/camera.h"
#include "sim/camera_file_service.h"
#include "sim/camera_mdns.h"
#include "sim/event_query.h"
#include "sim/loopback.h"
#include "sim/mdns_responder.h"
#include "sim/reboot_replug.h"
#include "sim/sim_platform.h"
#include "sim/status_report.h"
#include "sim/upgrade_system.h"
#include "sim/upgrade_system_helper.h"

#include <cstdlib>
#include <filesystem>

namespace korvelctl {
namespace {

constexpr auto kReportStep = std::chrono::milliseconds(250);
constexpr unsigned kTicksPerLifeStep = 4; // one life step a second
// How long a rebooting camera stays off the bus (library time).
constexpr long long kRebootMs = 3000;

// What a simulated camera has logged since it started.
std::vector<uint8_t> cameraLog(int index) {
    const std::string name = "camsim-" + std::to_string(index);
    const std::string text = name + " boot: main system 1.2.3.4\n" + name + " ai: tracking ready\n" + name +
                             " uvc: streaming 1280x720 mjpeg\n";
    return {text.begin(), text.end()};
}

// A USB camera with an upgrade system over a sandbox of its own, holding the firmware it came with: it leaves
// the bus when it reboots and comes back in its new program, so that a whole upgrade can run against it.
struct UsbCamera {
    std::shared_ptr<camsim::Camera> camera;
    std::shared_ptr<camsim::UpgradeSystem> system;
    std::unique_ptr<camsim::RebootReplug> replug;
};

// A network camera on its own loopback address: UDP on port 9999 and a discovery responder on 5353 that
// answers the host's direct query.
struct NetCamera {
    std::shared_ptr<camsim::Camera> camera;
    std::unique_ptr<camsim::MdnsResponder> responder;
    camsim::StatusReport report;
};

class SimulatedCameras {
public:
    SimulatedCameras(int usbCount, int netCount, int mtpCount, std::vector<std::string>& addresses,
                     std::string& error) {
        // USB cameras keep their file systems and portable devices their storage in a directory of their own
        // under the temporary directory.
        if (usbCount + mtpCount > 0) {
            std::string pattern = (std::filesystem::temp_directory_path() / "korvelctl-sim-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) {
                error = "cannot make a directory for the simulated cameras";
                ok_ = false;
            } else {
                storage_ = pattern;
                const std::filesystem::path made = storage_;
                cleanupId_ = addExitCleanup([made] {
                    std::error_code ec;
                    std::filesystem::remove_all(made, ec);
                });
            }
        }
        const SimFirmware firmware = simFirmwarePackage(kSimInstalledVersion);
        for (int i = 0; ok_ && i < usbCount; ++i) {
            auto camera = std::make_shared<camsim::Camera>(
                camsim::makeCameraConfig(kSimProduct, i + 1, camsim::Link::Usb));
            presetSettings(*camera);
            const auto root = storage_ / ("usb" + std::to_string(i + 1));
            std::error_code ec;
            std::filesystem::create_directories(root, ec);
            auto system = std::make_shared<camsim::UpgradeSystem>(root.string());
            if (firmware.bytes.empty() ||
                !system->fs().write("/app/firmware/installed.bin", firmware.bytes)) {
                error = "cannot write the firmware of simulated camera " + std::to_string(i + 1);
                ok_ = false;
                break;
            }
            // It keeps logs, which it packs into an archive when the host asks for them.
            camera->setFileService(std::make_shared<camsim::CameraFileService>(
                camsim::FirmwareProgram::MainSystem, root.string()));
            if (!system->fs().write("/log/messages", cameraLog(i + 1))) {
                error = "cannot write the logs of simulated camera " + std::to_string(i + 1);
                ok_ = false;
                break;
            }
            auto helper = std::make_shared<camsim::UpgradeSystemHelper>(camera, system);
            auto replug =
                std::make_unique<camsim::RebootReplug>(platform_, camera, system, helper, kRebootMs);
            usb_.push_back({camera, std::move(system), std::move(replug)});
            cameras_.push_back(std::move(camera));
        }
        for (int i = 0; ok_ && i < mtpCount; ++i) {
            auto camera = std::make_shared<camsim::Camera>(
                camsim::makeCameraConfig(kSimProduct, usbCount + netCount + i + 1, camsim::Link::Mtp));
            const auto root = storage_ / ("mtp" + std::to_string(i + 1));
            std::error_code ec;
            std::filesystem::create_directories(root, ec);
            platform_->plugMtp(camera, root,
                               L"ZELVIX camsim " + std::to_wstring(usbCount + netCount + i + 1));
            mtp_.push_back(std::move(camera));
        }
        if (usbCount + mtpCount > 0) korvel::platform::setPlatform(platform_);
        const std::string base = camsim::freeLoopbackAddress(9999);
        for (int i = 0; i < netCount; ++i) {
            const std::string address = camsim::loopbackAddress(base, i).value_or("");
            const camsim::CameraConfig config =
                camsim::makeCameraConfig(kSimProduct, usbCount + i + 1, camsim::Link::Network);
            NetCamera net{std::make_shared<camsim::Camera>(config),
                          std::make_unique<camsim::MdnsResponder>(camsim::mdnsIdentityFor(config, address),
                                                                  address, true),
                          factoryReport()};
            presetSettings(*net.camera);
            in_addr wired{};
            if (inet_pton(AF_INET, address.c_str(), &wired) == 1)
                std::memcpy(net.report.wiredIp.data(), &wired, 4); // network byte order, as written
            if (address.empty() || !net.camera->serveUdp(address) || !net.responder->start()) {
                error = "no free loopback address for network camera " + std::to_string(i + 1);
                ok_ = false;
                break;
            }
            addresses.push_back(address);
            net_.push_back(std::move(net));
        }
        life_ = std::thread([this] { live(); });
    }

    ~SimulatedCameras() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        life_.join();
        usb_.clear(); // off the bus before their file systems go
        if (!storage_.empty()) {
            removeExitCleanup(cleanupId_);
            std::error_code ec;
            std::filesystem::remove_all(storage_, ec);
        }
        for (NetCamera& net : net_) {
            net.responder->stop();
            net.camera->stopUdp();
        }
    }

    bool ok() const { return ok_; }

private:
    // One step of every camera's scripted life per second, in a cycle of four. Network cameras also report
    // their status four times a second, as a camera does once a host talks to it.
    void live() {
        std::unique_lock lock(mutex_);
        for (unsigned tick = 1; !wake_.wait_for(lock, kReportStep, [this] { return stopping_; }); ++tick) {
            const bool lifeStepDue = tick % kTicksPerLifeStep == 0;
            const unsigned step = tick / kTicksPerLifeStep - 1;
            for (auto& camera : cameras_)
                if (lifeStepDue) lifeStep(*camera, step);
            for (NetCamera& net : net_) {
                if (lifeStepDue) netLifeStep(net, step);
                report(net);
            }
        }
    }

    // What a camera out of the box reports: automatic white balance, exposure and focus, mid-range image.
    static camsim::StatusReport factoryReport() {
        camsim::StatusReport r;
        r.settings.image = {50, 50, 50, 50, 50, 0, 0, 0, 1, 5000};
        r.settings.exposureMode = 2;
        r.settings.autoFocusMode = 1;
        r.settings.focusPos = 100;
        r.hasZoom = true;
        r.zoomMinimum = 100;
        r.zoomMaximum = 400;
        r.zoomCurrent = 100;
        return r;
    }

    // The report carries the image settings the host changed, so that a getter answered from the host's
    // status cache reads back what was set.
    static void report(NetCamera& net) {
        if (!net.camera->hostEndpoint()) return;
        static constexpr camsim::Command kImage[] = {
            camsim::Command::ImageBrightnessSet, camsim::Command::ImageContrastSet,
            camsim::Command::ImageHueSet, camsim::Command::ImageSaturationSet,
            camsim::Command::ImageSharpSet};
        for (size_t k = 0; k < std::size(kImage); ++k) {
            const auto key = camsim::wireKey(kImage[k], net.camera->v3());
            const auto stored = key ? net.camera->settings().get(*key) : std::nullopt;
            if (stored && stored->size() >= 4)
                net.report.settings.image[k] = static_cast<uint32_t>((*stored)[0] | (*stored)[1] << 8 |
                                                                     (*stored)[2] << 16 | (*stored)[3] << 24);
        }
        net.camera->sendStatus(camsim::encodeStatusReport(net.report));
    }

    // The network link has no event query: warnings and events go out as they happen.
    static void netLifeStep(NetCamera& net, unsigned step) {
        switch (step % 4) {
        case 0:
            net.report.switches[0] = !net.report.switches[0];
            net.report.switches[1] = !net.report.switches[1];
            break;
        case 1:
            net.camera->sendWarning(8);
            break;
        case 2:
            net.camera->sendEvent(20, {static_cast<uint8_t>(step / 4 + 1)});
            break;
        default:
            net.report.trackingMode = (net.report.trackingMode + 1) % 6;
            break;
        }
    }

    // A camera out of the box answers for its automatic modes; camsim answers a getter once its setter has
    // stored a value, so store the factory values.
    static void presetSettings(camsim::Camera& camera) {
        auto store = [&camera](camsim::Command setter, std::initializer_list<int32_t> values) {
            const auto key = camsim::wireKey(setter, camera.v3());
            if (!key) return;
            std::vector<uint8_t> payload; // little-endian, as the V3 frames of product type 3 carry it
            for (int32_t v : values)
                for (int shift = 0; shift < 32; shift += 8)
                    payload.push_back(static_cast<uint8_t>(v >> shift));
            camera.settings().set(*key, std::move(payload));
        };
        store(camsim::Command::WhiteBalanceSet, {0, 5000}); // automatic, 5000 K
        store(camsim::Command::ExposureModeSet, {2});       // automatic
        store(camsim::Command::AutoFocusModeSet, {1});      // automatic
        store(camsim::Command::FocusPosSet, {100});
    }

    // On the USB link the camera holds its warnings and events until the host's status read sees byte 42 and
    // asks for them.
    static void lifeStep(camsim::Camera& camera, unsigned step) {
        switch (step % 4) {
        case 0: // two status switches flip
            camera.editStatusBlock([](camsim::StatusBlock& s) { s[30] ^= 0x03; });
            break;
        case 1:
            camera.holdEvent({camsim::EventKind::Warning, 8, {}});
            break;
        case 2:
            camera.holdEvent({camsim::EventKind::Event, 20, {static_cast<uint8_t>(step / 4 + 1)}});
            break;
        default: // the AI mode class moves on
            camera.editStatusBlock(
                [](camsim::StatusBlock& s) { s[40] = static_cast<uint8_t>((s[40] + 1) % 6); });
            break;
        }
    }

    std::shared_ptr<camsim::SimPlatform> platform_ = std::make_shared<camsim::SimPlatform>();
    std::vector<std::shared_ptr<camsim::Camera>> cameras_;
    std::vector<UsbCamera> usb_;
    std::vector<NetCamera> net_;
    std::vector<std::shared_ptr<camsim::Camera>> mtp_;
    std::filesystem::path storage_;
    int cleanupId_ = 0;
    bool ok_ = true;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread life_;
};

} // namespace

std::shared_ptr<void> startSimulatedCameras(int usbCount, int netCount, int mtpCount, double timeScale,
                                            std::vector<std::string>& netAddresses, std::string& error) {
    if (usbCount < 0 || netCount < 0 || mtpCount < 0 || usbCount + netCount + mtpCount < 1) {
        error = "at least one camera";
        return nullptr;
    }
    if (!(timeScale > 0 && timeScale <= 1)) {
        error = "the time scale lies in (0, 1]";
        return nullptr;
    }
    // Everything the library and the simulated cameras wait for runs on this clock, in this process only.
    korvel::Clock::setTimeScaleForTesting(timeScale);
    auto cameras = std::make_shared<SimulatedCameras>(usbCount, netCount, mtpCount, netAddresses, error);
    if (!cameras->ok()) return nullptr;
    return cameras;
}

bool writeSimFirmwarePackage(uint32_t version, const std::string& dir, std::string& path,
                             std::string& error) {
    const SimFirmware firmware = simFirmwarePackage(version);
    if (firmware.bytes.empty()) {
        error = "cannot read the simulated cameras' identity";
        return false;
    }
    path = (std::filesystem::path(dir) / firmware.fileName).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool written =
        f && std::fwrite(firmware.bytes.data(), 1, firmware.bytes.size(), f) == firmware.bytes.size();
    if (f && std::fclose(f) != 0) error = "cannot write " + path;
    if (!written || !error.empty()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace korvelctl
