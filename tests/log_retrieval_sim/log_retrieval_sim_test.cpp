// The log retrieval task from start to finish through the exported task and the process-wide registry: the
// simulated camera gathers and packs its logs, reboots into its upgrade system and back, and the archive it
// packed arrives in the log directory, over the USB video link (by video frames) and over MTP (from the
// upgrade system's storage). One registry and one simulated platform serve every test of this program.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <utility>
#include <vector>

#include "korvel/DevUpgrade.h"
#include "korvel/Devices.h"
#include "korvel/base/clock.h"
#include "sim/camera.h"
#include "sim/camera_file_service.h"
#include "sim/mtp_reboot_replug.h"
#include "sim/reboot_replug.h"
#include "sim/sim_platform.h"
#include "sim/upgrade_system.h"
#include "sim/upgrade_system_helper.h"
#include "sim_support/device_rig.h"
#include "sim_support/tar_gz_reader.h"
#include "support/log_capture.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace korvel::test {
namespace {

// A camera second takes 50 ms.
constexpr double kTimeScale = 0.05;
constexpr double kMtpTimeScale = 0.2;
constexpr long long kReplugDelayMs = 3000;

class SimRegistry : public ::testing::Environment {
public:
    void SetUp() override {
        Clock::setTimeScaleForTesting(kTimeScale);
        platform::setPlatform(sim);
    }
    void TearDown() override {
        if (opened) Devices::get().close();
        platform::setPlatform(nullptr);
        Clock::setTimeScaleForTesting(1.0);
    }
    Devices& devices() {
        opened = true;
        return Devices::get();
    }
    std::shared_ptr<camsim::SimPlatform> sim = std::make_shared<camsim::SimPlatform>();
    bool opened = false;
};

SimRegistry* g_registry = nullptr;
const auto* const g_registered = ::testing::AddGlobalTestEnvironment(g_registry = new SimRegistry);

// The camera's logs before the host asks for them: its running log, a factory log and a factory record that
// its prepare-log step gathers into /log/ai.
struct CameraLogs {
    std::vector<uint8_t> messages = randomBytes(30000, 11);
    std::vector<uint8_t> factoryLog = bytes("factory line 1\nfactory line 2\n");
    std::vector<uint8_t> record = bytes("{\"calibration\": 3}\n");

    void putInto(const std::filesystem::path& root) const {
        for (const char* dir : {"log", "app/private", "factory"})
            std::filesystem::create_directories(root / dir);
        write(root / "log/messages", messages);
        write(root / "app/private/LogFac0.txt", factoryLog);
        write(root / "factory/calib.json", record);
    }
    // What the archive must hold, and nothing of its own.
    void expectIn(const std::string& archive) const {
        const auto entries = readTarGz(archive);
        ASSERT_TRUE(entries) << archive << " is no gzip-compressed tar archive";
        EXPECT_EQ(entries->at("log/messages"), messages);
        EXPECT_EQ(entries->at("log/ai/LogFac0.txt"), factoryLog);
        EXPECT_EQ(entries->at("log/ai/calib.json"), record);
        EXPECT_EQ(entries->count("log/quen_log.tar.gz"), 0u);
    }
    static std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
    static void write(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

struct Reports {
    std::mutex mutex;
    std::vector<std::pair<int, int>> values;
    std::atomic<bool> finished{false};
};

// Runs one log retrieval task to its end; the progress reports it made.
std::vector<std::pair<int, int>> retrieveLog(const std::string& sn, const std::string& logDir) {
    Reports reports;
    {
        DevUpgrade task(sn, DevUgTaskLog, "");
        task.setLogDir(logDir);
        task.setUgProgressCallback(
            [&](void*, int p, DevUgErrType e) {
                std::lock_guard<std::mutex> lock(reports.mutex);
                reports.values.emplace_back(p, static_cast<int>(e));
                if (p == 100 || p == -3) reports.finished = true;
            },
            nullptr);
        task.start();
        EXPECT_TRUE(eventually([&] { return reports.finished.load(); }, std::chrono::minutes(3)));
    }
    std::lock_guard<std::mutex> lock(reports.mutex);
    return reports.values;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        out.push_back(entry.path());
    return out;
}

// The index of the first frame the camera accepted at this wire key; -1 when none.
long firstAt(const std::vector<camsim::ReceivedFrame>& frames, int set, int id) {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].accepted && frames[i].wireSet == set && frames[i].wireId == id)
            return static_cast<long>(i);
    return -1;
}

TEST(LogRetrievalSim, UsbCameraPacksItsLogsInItsUpgradeSystemAndTheArchiveArrivesByVideoFrames) {
    TempDir cameraRoot, logDir;
    auto camera = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(3, 21, camsim::Link::Usb));
    auto system = std::make_shared<camsim::UpgradeSystem>(cameraRoot.path().string());
    auto helper = std::make_shared<camsim::UpgradeSystemHelper>(camera, system);
    system->setMode(camsim::CameraMode::MainSystem);
    auto files = std::make_shared<camsim::CameraFileService>(camsim::FirmwareProgram::MainSystem,
                                                             cameraRoot.path().string());
    camera->setFileService(files);
    const CameraLogs logs;
    logs.putInto(cameraRoot.path());
    const std::string sn = camera->config().serial;

    Devices& devices = g_registry->devices();
    auto replug =
        std::make_unique<camsim::RebootReplug>(g_registry->sim, camera, system, helper, kReplugDelayMs);
    ASSERT_TRUE(eventually([&] { return devices.getDevBySn(sn) != nullptr; }, std::chrono::seconds(20)));

    const auto reports = retrieveLog(sn, logDir.dir());
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{100, 0}}));

    // Asked to gather its logs, then to reboot into its upgrade system for the USB video link.
    const auto frames = camera->received();
    const long prepare = firstAt(frames, 2, 680), request = firstAt(frames, 8, 97);
    ASSERT_GE(prepare, 0);
    ASSERT_GT(request, prepare);
    EXPECT_EQ(frames[static_cast<size_t>(request)].payload.back(), 0);
    // Into the upgrade system and back into the main system.
    EXPECT_TRUE(eventually([&] { return replug->reboots() == 2; }));
    EXPECT_EQ(system->mode(), camsim::CameraMode::MainSystem);

    const auto got = filesIn(logDir.path());
    ASSERT_EQ(got.size(), 1u);
    const std::string name = got[0].filename().string();
    EXPECT_TRUE(std::regex_match(
        name,
        std::regex("zelvix_[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2}_" + sn + "\\.tar\\.gz")))
        << name;
    EXPECT_EQ(TempDir::read(got[0].string()), *system->fs().read("/log/quen_log.tar.gz"));
    logs.expectIn(got[0].string());
    replug.reset();
}

TEST(LogRetrievalSim, AVideoStreamThatCannotStartEndsTheTaskWithTheStreamError) {
    TempDir logDir;
    auto camera = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(3, 22, camsim::Link::Usb));
    camera->editFaults([](camsim::Faults& f) { f.videoBusy = true; });
    const std::string sn = camera->config().serial;
    Devices& devices = g_registry->devices();
    const std::wstring path = g_registry->sim->plugUsb(camera);
    ASSERT_TRUE(eventually([&] { return devices.getDevBySn(sn) != nullptr; }, std::chrono::seconds(20)));
    camera->clearRecords();

    LogCapture log;
    EXPECT_EQ(retrieveLog(sn, logDir.dir()), (std::vector<std::pair<int, int>>{{-3, 1}}));
    EXPECT_TRUE(log.contains("streamActivate failed"));
    // Nothing was asked of the camera and nothing arrived.
    EXPECT_EQ(firstAt(camera->received(), 2, 680), -1);
    EXPECT_EQ(firstAt(camera->received(), 8, 97), -1);
    EXPECT_TRUE(filesIn(logDir.path()).empty());
    g_registry->sim->unplug(path);
}

TEST(LogRetrievalSim, MtpCameraPacksItsLogsBeforeItsRebootAndTheArchiveIsCopiedFromItsUpgradeSystem) {
    // Answers over MTP travel as events the host polls for: a camera second of 200 ms leaves them time even
    // on a busy machine.
    Clock::setTimeScaleForTesting(kMtpTimeScale);
    TempDir cameraRoot, logDir;
    camsim::CameraConfig config = camsim::makeCameraConfig(2, 23, camsim::Link::Mtp);
    // An upgrade program that takes the MTP path.
    config.ugProgramVer = 0x01060101;
    const CameraLogs logs;
    logs.putInto(cameraRoot.path());
    const std::string sn = config.serial;

    Devices& devices = g_registry->devices();
    auto replug = std::make_unique<camsim::MtpRebootReplug>(g_registry->sim, config,
                                                            cameraRoot.path().string(), kReplugDelayMs);
    ASSERT_TRUE(eventually([&] { return devices.getDevBySn(sn) != nullptr; }, std::chrono::seconds(20)));

    const auto reports = retrieveLog(sn, logDir.dir());
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{100, 0}}));

    // The main system gathered (through its shell: an older product) and packed its logs, then took the MTP
    // upgrade request; the upgrade system copied the archive to its storage and rebooted.
    EXPECT_EQ(replug->mainFiles().archivesPacked(), 1);
    const auto frames = replug->mainSystem()->received();
    const long pack = firstAt(frames, 8, 106), request = firstAt(frames, 8, 97);
    ASSERT_GE(pack, 0);
    ASSERT_GT(request, pack);
    EXPECT_EQ(frames[static_cast<size_t>(request)].payload.back(), 4);
    EXPECT_EQ(replug->upgradeFiles().shellTexts(),
              (std::vector<std::string>{"cp /log/quen_log.tar.gz /app/updater/", "reboot &"}));
    EXPECT_TRUE(eventually([&] { return replug->reboots() == 2; }));
    EXPECT_EQ(replug->running(), camsim::FirmwareProgram::MainSystem);

    const auto got = filesIn(logDir.path());
    ASSERT_EQ(got.size(), 1u);
    const std::string name = got[0].filename().string();
    EXPECT_TRUE(std::regex_match(
        name,
        std::regex("wren2_[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2}_" + sn + "\\.tar\\.gz")))
        << name;
    EXPECT_EQ(TempDir::read(got[0].string()),
              TempDir::read((cameraRoot.path() / "log/quen_log.tar.gz").string()));
    logs.expectIn(got[0].string());
    replug.reset();
    Clock::setTimeScaleForTesting(kTimeScale);
}

// A camera whose log folder is gone packs no archive: the task brings it back into its main system, reports
// the failure and leaves nothing in the log directory, on either link.
TEST(LogRetrievalSim, WithoutALogFolderNoArchiveIsMadeAndTheCameraIsRebootedIntoItsMainSystem) {
    {
        SCOPED_TRACE("usb");
        TempDir cameraRoot, logDir;
        auto camera = std::make_shared<camsim::Camera>(camsim::makeCameraConfig(3, 24, camsim::Link::Usb));
        auto system = std::make_shared<camsim::UpgradeSystem>(cameraRoot.path().string());
        auto helper = std::make_shared<camsim::UpgradeSystemHelper>(camera, system);
        system->setMode(camsim::CameraMode::MainSystem);
        std::filesystem::remove_all(cameraRoot.path() / "log");
        const std::string sn = camera->config().serial;
        Devices& devices = g_registry->devices();
        auto replug =
            std::make_unique<camsim::RebootReplug>(g_registry->sim, camera, system, helper, kReplugDelayMs);
        ASSERT_TRUE(eventually([&] { return devices.getDevBySn(sn) != nullptr; }, std::chrono::seconds(20)));
        LogCapture log;
        EXPECT_EQ(retrieveLog(sn, logDir.dir()), (std::vector<std::pair<int, int>>{{-3, 0}}));
        EXPECT_TRUE(log.contains("get log file size failed"));
        EXPECT_TRUE(eventually([&] { return replug->reboots() == 2; }));
        EXPECT_EQ(system->mode(), camsim::CameraMode::MainSystem);
        EXPECT_TRUE(filesIn(logDir.path()).empty());
        replug.reset();
    }
    {
        SCOPED_TRACE("mtp");
        Clock::setTimeScaleForTesting(kMtpTimeScale);
        TempDir cameraRoot, logDir;
        camsim::CameraConfig config = camsim::makeCameraConfig(2, 25, camsim::Link::Mtp);
        config.ugProgramVer = 0x01060101;
        Devices& devices = g_registry->devices();
        auto replug = std::make_unique<camsim::MtpRebootReplug>(g_registry->sim, config,
                                                                cameraRoot.path().string(), kReplugDelayMs);
        std::filesystem::remove_all(cameraRoot.path() / "log");
        ASSERT_TRUE(eventually([&] { return devices.getDevBySn(config.serial) != nullptr; },
                               std::chrono::seconds(20)));
        EXPECT_EQ(retrieveLog(config.serial, logDir.dir()), (std::vector<std::pair<int, int>>{{-3, 0}}));
        EXPECT_EQ(replug->mainFiles().archivesPacked(), 0);
        EXPECT_TRUE(eventually([&] { return replug->reboots() == 2; }));
        EXPECT_EQ(replug->running(), camsim::FirmwareProgram::MainSystem);
        EXPECT_TRUE(filesIn(logDir.path()).empty());
        replug.reset();
        Clock::setTimeScaleForTesting(kTimeScale);
    }
}

} // namespace
} // namespace korvel::test
