/*
 * Builds a fixture that writes three files into a temporary storage folder, plugs a simulated MTP
 * camera over that folder, installs the simulator as the platform and then opens an MtpDevice on
 * the plugged id. The order is needed: the files exist before plugging, and the platform is set
 * before the device is made. Teardown releases the device before it clears the platform.
 */
#pragma once
// An MtpDevice opened on a simulated camera plugged in as a portable device, with a small tree on its
// storage:
//   DCIM/clips/clip1.mp4   DCIM/photo.jpg   notes.txt
#include <filesystem>
#include <fstream>
#include <memory>

#include "korvel/mtp/mtp_device.h"
#include "korvel/platform/platform.h"
#include "sim/camera.h"
#include "sim/ptp_responder.h"
#include "sim/sim_platform.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvel::test {

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct MtpRig {
    MtpRig() {
        namespace fs = std::filesystem;
        fs::create_directories(storage.path() / "DCIM" / "clips");
        writeFile(storage.path() / "DCIM" / "clips" / "clip1.mp4", std::vector<uint8_t>(1000, 1));
        writeFile(storage.path() / "DCIM" / "photo.jpg", std::vector<uint8_t>(300, 2));
        writeFile(storage.path() / "notes.txt", {'h', 'i'});
        // plugMtp returns the id under which the simulator lists this camera; the same id finds
        // its responder and opens the device.
        id = sim->plugMtp(camera, storage.path());
        responder = sim->responderAt(id);
        platform::setPlatform(sim);
        device = std::make_unique<MtpDevice>(id);
    }
    ~MtpRig() {
        // Released first, so the device closes while the simulated platform is still installed.
        device.reset();
        platform::setPlatform(nullptr);
    }

    LogCapture log;
    TempDir storage;
    TempDir local;
    std::shared_ptr<camsim::Camera> camera =
        std::make_shared<camsim::Camera>(camsim::makeCameraConfig(3, 1, camsim::Link::Mtp));
    std::shared_ptr<camsim::SimPlatform> sim = std::make_shared<camsim::SimPlatform>();
    std::wstring id;
    std::shared_ptr<camsim::PtpResponder> responder;
    std::unique_ptr<MtpDevice> device;
};

} // namespace korvel::test
