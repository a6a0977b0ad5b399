// The network file step as the device's loop runs it: an upload to a network camera's FTP service, the log
// archive the camera packs and hands over from a network camera (FTP) and from an MTP camera (its storage),
// with the service switched on before and off after, as the camera records it.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "korvel/device/network_file_step.h"
#include "sim/camera_file_service.h"
#include "sim_support/device_rig.h"
#include "sim_support/tar_gz_reader.h"
#include "support/ftp_server.h"
#include "support/log_capture.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

using test::randomBytes;

TEST(DeviceNetworkFiles, UploadToANetworkCameraArrivesWholeWithProgress) {
    // A rig on the network link for product 3; the FTP server listens on the address the device
    // reports for the camera.
    auto rig = test::startedRig(test::SimLink::Net, 3);
    ASSERT_TRUE(rig);
    test::TempDir root, host, cameraRoot;
    test::FtpServer server(KORVEL_FTP_SERVER_SCRIPT, rig->device->devIp(), root.dir());
    if (!server.ready()) GTEST_SKIP() << "cannot run an FTP server on port 21 (needs root)";
    // The camera's FTP service shows its SD card while it is on for an upload.
    auto service = std::make_shared<camsim::CameraFileService>(camsim::FirmwareProgram::MainSystem,
                                                               cameraRoot.path().string(), root.path());
    rig->camera->setFileService(service);
    const std::string onCard = cameraRoot.write("app/sd/clip0.mp4", randomBytes(100, 5));
    const std::vector<uint8_t> data = randomBytes(2 * 1024 * 1024 + 5, 3);
    const std::string path = host.write("update.bin", data);

    // The callback runs on the device's own thread, so reports are guarded.
    std::mutex mutex;
    std::vector<int> reports;
    rig->device->setFileUploadCallback(
        [&](void*, int value) {
            std::lock_guard lock(mutex);
            reports.push_back(value);
        },
        nullptr);
    // A file that does not exist is refused at once with -1, and nothing is queued.
    EXPECT_EQ(rig->device->uploadFileToAppSd(host.file("missing.bin")), -1);
    // Accepted at once with 0; the transfer itself runs later on the device loop.
    ASSERT_EQ(rig->device->uploadFileToAppSd(path), 0);
    ASSERT_TRUE(test::eventually(
        [&] {
            std::lock_guard lock(mutex);
            // Waits for a final value (100 or -3) after more than one report, so the check below
            // sees the finished run.
            return !reports.empty() && (reports.back() == 100 || reports.back() == -3) && reports.size() > 1;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(test::TempDir::read(root.file("update.bin")), data);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(reports.back(), 100);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    }
    // Switched off after the transfer: the file is on the SD card under its own name, and the card's files
    // are no longer served.
    ASSERT_TRUE(test::eventually([&] { return service->ftpSettings().size() == 2; }));
    // On for the upload with the second flag set and purpose 1, then off with the same purpose.
    EXPECT_EQ(service->ftpSettings(), (std::vector<camsim::FtpSetting>{{true, true, 1}, {false, false, 1}}));
    EXPECT_EQ(test::TempDir::read(cameraRoot.file("app/sd/update.bin")), data);
    // The temporary name was renamed away before the service was switched off.
    EXPECT_FALSE(std::filesystem::exists(cameraRoot.file("app/sd/Dev_Firmware.bin")));
    EXPECT_FALSE(std::filesystem::exists(root.file("clip0.mp4")));
    EXPECT_TRUE(std::filesystem::exists(onCard));
}

// What the camera's logs hold before the host asks for them.
struct CameraLogs {
    // A history line and random message bytes that the tar.gz is checked against later.
    std::vector<uint8_t> history = bytesOf("2026-12-01 upgrade 1.2.3.3 -> 1.2.3.4 ok\n");
    std::vector<uint8_t> messages = randomBytes(40000, 7);

    void putInto(const std::filesystem::path& cameraRoot) const {
        // Both folders are created first, because the step copies the history log into /log and
        // then packs /log.
        std::filesystem::create_directories(cameraRoot / "app/private/upgrade/log");
        std::filesystem::create_directories(cameraRoot / "log");
        writeFile(cameraRoot / "app/private/upgrade/log/history_upgrade.log", history);
        writeFile(cameraRoot / "log/messages", messages);
    }
    static std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
    static void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// The wire ids of the maintenance set (9) the camera took, in order.
std::vector<int> maintenanceIds(const camsim::Camera& camera) {
    std::vector<int> ids;
    for (const camsim::ReceivedFrame& f : camera.received())
        if (f.accepted && f.wireSet == 9) ids.push_back(f.wireId);
    return ids;
}

// The entry names `tar -tzf` lists for an archive (run on a copy under a plain name).
std::set<std::string> tarListing(const std::string& archive) {
    test::TempDir scratch;
    // Run on a copy with a fixed name, so the archive's own name never reaches the shell command.
    const std::string copy = scratch.write("copy.tar.gz", test::TempDir::read(archive));
    std::set<std::string> names;
    FILE* out = popen(("tar -tzf " + copy + " 2>/dev/null").c_str(), "r");
    if (out == nullptr) return names;
    char line[512];
    while (fgets(line, sizeof line, out) != nullptr) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        names.insert(name);
    }
    // A non-zero exit status empties the set, so any failure shows up as a missing name rather
    // than a partial listing.
    if (pclose(out) != 0) names.clear();
    return names;
}

TEST(DeviceNetworkFiles, LogArchiveThatTheCameraPacksArrivesFromNetworkAndMtpCameras) {
    // Each link runs on its own fresh rig and temporary folders.
    for (test::SimLink link : {test::SimLink::Net, test::SimLink::Mtp}) {
        SCOPED_TRACE(test::linkName(link));
        auto rig = test::startedRig(link, 3);
        ASSERT_TRUE(rig);
        test::TempDir cameraRoot, ftpRoot, host;
        const bool net = link == test::SimLink::Net;
        std::unique_ptr<test::FtpServer> server;
        if (net) {
            server = std::make_unique<test::FtpServer>(KORVEL_FTP_SERVER_SCRIPT, rig->device->devIp(),
                                                       ftpRoot.dir());
            if (!server->ready()) GTEST_SKIP() << "cannot run an FTP server on port 21 (needs root)";
        }
        // The MTP camera shows its SD card as its storage.
        auto service = std::make_shared<camsim::CameraFileService>(
            camsim::FirmwareProgram::MainSystem, cameraRoot.path().string(),
            net ? ftpRoot.path() : std::filesystem::path{},
            net ? std::filesystem::path{} : rig->storage->path());
        rig->camera->setFileService(service);
        const CameraLogs logs;
        logs.putInto(cameraRoot.path());

        // 99 marks "no report yet"; no real result uses it.
        std::atomic<int> result{99};
        std::atomic<unsigned> type{0};
        rig->device->setFileDownloadCallback(
            [&](void*, unsigned t, int r) {
                type = t;
                result = r;
            },
            nullptr);
        ASSERT_EQ(rig->device->downloadLogFromDevice(host.dir()), 0);
        ASSERT_TRUE(test::eventually([&] { return result != 99; }, std::chrono::seconds(30)));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(type, kLogArchiveFileType);

        // Switched on first, the history copied, the folder packed where the link fetches it, switched off.
        const std::string packed = net ? "/tmp/log.tar.gz" : "/app/sd/log.tar.gz";
        ASSERT_TRUE(test::eventually([&] { return maintenanceIds(*rig->camera).size() == 4; }));
        // Two 102 frames, which switch the service on and off, bracket two 103 frames, one for
        // each copy.
        EXPECT_EQ(maintenanceIds(*rig->camera), (std::vector<int>{102, 103, 103, 102}));
        EXPECT_EQ(service->ftpSettings(),
                  (std::vector<camsim::FtpSetting>{{true, false, 2}, {false, false, 2}}));
        EXPECT_FALSE(service->ftpOn());
        const auto copies = service->copies();
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(copies[0].source, "/app/private/upgrade/log/history_upgrade.log");
        EXPECT_EQ(copies[0].destination, "/log/history_upgrade.log");
        EXPECT_TRUE(copies[0].done && !copies[0].pack);
        EXPECT_EQ(copies[1].destination, packed);
        EXPECT_TRUE(copies[1].done && copies[1].pack);
        // Withdrawn from the FTP server once the service is off.
        EXPECT_TRUE(std::filesystem::is_empty(ftpRoot.path()));

        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(host.path()))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u);
        const std::string name = files[0].filename().string();
        EXPECT_EQ(name.rfind("kite_air_", 0), 0u) << name;
        EXPECT_NE(name.find("_RS3"), std::string::npos) << name;
        // The fetched file is byte for byte the archive the camera packed.
        EXPECT_EQ(test::TempDir::read(files[0].string()), test::TempDir::read(service->hostPath(packed)));
        // Read with the in-tree reader; the net case also checks it with the system's tar.
        const auto entries = test::readTarGz(files[0].string());
        ASSERT_TRUE(entries) << name;
        EXPECT_EQ(entries->at("log/history_upgrade.log"), logs.history);
        EXPECT_EQ(entries->at("log/messages"), logs.messages);
        if (net) {
            const auto listed = tarListing(files[0].string());
            EXPECT_TRUE(listed.count("log/history_upgrade.log") && listed.count("log/messages"))
                << listed.size() << " names";
        }
    }
}

TEST(DeviceNetworkFiles, WithNoCameraAddressTheConnectFailsAndTheServiceIsSwitchedOffAgain) {
    struct Case {
        const char* what;
        bool upload;
        int expected;
        uint8_t purpose;
        bool second;
    };
    // An upload reports -3 with the second flag set and purpose 1; a log reports -1 with the
    // second flag clear and purpose 2.
    for (const Case& c : {Case{"upload", true, -3, 1, true}, Case{"log", false, -1, 2, false}}) {
        SCOPED_TRACE(c.what);
        auto rig = test::startedRig(test::SimLink::Net, 3);
        ASSERT_TRUE(rig);
        test::TempDir cameraRoot, ftpRoot, host;
        auto service = std::make_shared<camsim::CameraFileService>(
            camsim::FirmwareProgram::MainSystem, cameraRoot.path().string(), ftpRoot.path());
        rig->camera->setFileService(service);
        // The link keeps its socket; only the addresses the FTP client would use are gone.
        rig->d().updateId([](DeviceId& id) { id.sourceIp = id.wiredIp = id.wirelessIp = ""; });
        std::atomic<int> result{99};
        rig->device->setFileUploadCallback([&](void*, int v) { result = v; }, nullptr);
        // Both callbacks write the same atomic, so whichever one fires ends the wait.
        rig->device->setFileDownloadCallback([&](void*, unsigned, int r) { result = r; }, nullptr);
        test::LogCapture log;
        if (c.upload)
            ASSERT_EQ(rig->device->uploadFileToAppSd(host.write("update.bin", randomBytes(1000, 9))), 0);
        else
            ASSERT_EQ(rig->device->downloadLogFromDevice(host.dir()), 0);
        ASSERT_TRUE(test::eventually([&] { return result != 99; }, std::chrono::seconds(30)));
        EXPECT_EQ(result, c.expected);
        // The connect line is logged with its result, 0, and an empty address.
        EXPECT_TRUE(log.contains("connect 0 :21")) << "connect logged with its failure";
        ASSERT_TRUE(test::eventually([&] { return service->ftpSettings().size() == 2; }));
        EXPECT_EQ(service->ftpSettings(),
                  (std::vector<camsim::FtpSetting>{{true, c.second, c.purpose}, {false, false, c.purpose}}));
        EXPECT_FALSE(service->ftpOn());
    }
}

} // namespace
} // namespace korvel
