#include "korvelctl/sim_cameras.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "korvel/platform/platform.h"
#include "sim/camera.h"
#include "sim/event_query.h"
#include "sim/sim_platform.h"

namespace korvelctl {
namespace {

// The simulated cameras are product type 3, whose status changes the library turns into notifications.
constexpr int kSimProduct = 3;
constexpr auto kLifeStep = std::chrono::milliseconds(1000);

class SimulatedCameras {
public:
    explicit SimulatedCameras(int count) {
        for (int i = 0; i < count; ++i) {
            auto camera = std::make_shared<camsim::Camera>(
                camsim::makeCameraConfig(kSimProduct, i + 1, camsim::Link::Usb));
            presetSettings(*camera);
            platform_->plugUsb(camera, L"ZELVIX camsim " + std::to_wstring(i + 1));
            cameras_.push_back(std::move(camera));
        }
        korvel::platform::setPlatform(platform_);
        life_ = std::thread([this] { live(); });
    }

    ~SimulatedCameras() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        life_.join();
    }

private:
    // One step of every camera's scripted life per second, in a cycle of four.
    void live() {
        std::unique_lock lock(mutex_);
        for (unsigned step = 0; !wake_.wait_for(lock, kLifeStep, [this] { return stopping_; }); ++step)
            for (auto& camera : cameras_)
                lifeStep(*camera, step);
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
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread life_;
};

} // namespace

std::shared_ptr<void> startSimulatedCameras(int count, std::string& error) {
    if (count < 1) {
        error = "at least one camera";
        return nullptr;
    }
    return std::make_shared<SimulatedCameras>(count);
}

} // namespace korvelctl
