// The network file step as the device's loop runs it: an upload to a network camera's FTP service, the log
// archive from a network camera (FTP) and from an MTP camera (its storage), with the service switched on
// before and off after, as the camera records it.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "korvel/device/network_file_step.h"
#include "sim_support/device_rig.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

TEST(DeviceNetworkFiles, UploadToANetworkCameraArrivesWholeWithProgress) {
    auto rig = test::startedRig(test::SimLink::Net, 3);
    ASSERT_TRUE(rig);
    test::TempDir root, host;
    test::FtpServer server(KORVEL_FTP_SERVER_SCRIPT, rig->device->devIp(), root.dir());
    if (!server.ready()) GTEST_SKIP() << "cannot run an FTP server on port 21 (needs root)";
    const std::vector<uint8_t> data = randomBytes(2 * 1024 * 1024 + 5, 3);
    const std::string path = host.write("update.bin", data);

    std::mutex mutex;
    std::vector<int> reports;
    rig->device->setFileUploadCallback(
        [&](void*, int value) {
            std::lock_guard lock(mutex);
            reports.push_back(value);
        },
        nullptr);
    EXPECT_EQ(rig->device->uploadFileToAppSd(host.file("missing.bin")), -1);
    ASSERT_EQ(rig->device->uploadFileToAppSd(path), 0);
    ASSERT_TRUE(test::eventually(
        [&] {
            std::lock_guard lock(mutex);
            return !reports.empty() && (reports.back() == 100 || reports.back() == -3) && reports.size() > 1;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(test::TempDir::read(root.file("update.bin")), data);
    std::lock_guard lock(mutex);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

TEST(DeviceNetworkFiles, LogArchiveFromNetworkAndMtpCameras) {
    for (test::SimLink link : {test::SimLink::Net, test::SimLink::Mtp}) {
        auto rig = test::startedRig(link, 3);
        ASSERT_TRUE(rig) << test::linkName(link);
        test::TempDir root, host;
        const std::vector<uint8_t> archive = randomBytes(123457, 4);
        std::unique_ptr<test::FtpServer> server;
        if (link == test::SimLink::Net) {
            server =
                std::make_unique<test::FtpServer>(KORVEL_FTP_SERVER_SCRIPT, rig->device->devIp(), root.dir());
            if (!server->ready()) GTEST_SKIP() << "cannot run an FTP server on port 21 (needs root)";
            root.write("log.tar.gz", archive);
        } else {
            std::ofstream(rig->storage->path() / "log.tar.gz", std::ios::binary)
                .write(reinterpret_cast<const char*>(archive.data()),
                       static_cast<std::streamsize>(archive.size()));
        }
        std::atomic<int> result{99};
        std::atomic<unsigned> type{0};
        rig->device->setFileDownloadCallback(
            [&](void*, unsigned t, int r) {
                type = t;
                result = r;
            },
            nullptr);
        ASSERT_EQ(rig->device->downloadLogFromDevice(host.dir()), 0);
        ASSERT_TRUE(test::eventually([&] { return result != 99; }, std::chrono::seconds(30)))
            << test::linkName(link);
        EXPECT_EQ(result, 0) << test::linkName(link);
        EXPECT_EQ(type, kLogArchiveFileType);
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(host.dir())) {
            ++files;
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.rfind("kite_air_", 0), 0u) << name;
            EXPECT_NE(name.find("_R"), std::string::npos) << name;
            EXPECT_EQ(test::TempDir::read(entry.path().string()), archive) << name;
        }
        EXPECT_EQ(files, 1u) << test::linkName(link);
    }
}

} // namespace
} // namespace korvel
