// The network file step: what it asks of the camera and in which pass, against a scripted port and FTP
// client; then real FTP transfers against a server standing in for the camera's (see ftp_server.py).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "korvel/device/network_file_step.h"
#include "support/ftp_server.h"
#include "support/log_capture.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace korvel {
namespace {

// What the step did, in order, as short texts.
struct Script {
    std::vector<std::string> calls;
    // FTP results: connect, login, put/get, rename.
    int connect = 1, login = 1, transfer = 1, rename = 1;
};

// Records each call as text in the shared Script and returns the scripted result for it; 1 is
// treated as success and 0 as failure.
class ScriptedFtp : public FtpClient {
public:
    explicit ScriptedFtp(Script& s) : s_(s) {}
    int connect(const std::string& address) override { return note("connect " + address, s_.connect); }
    int login(const std::string& user, const std::string& password) override {
        return note("login '" + user + "' '" + password + "'", s_.login);
    }
    void setProgress(Progress, uint64_t) override {}
    int put(const std::string& local, const std::string& remote) override {
        return note("put " + local + " " + remote, s_.transfer);
    }
    int get(const std::string& local, const std::string& remote) override {
        // On a scripted success, get leaves an empty local file, as a real download would, so the
        // step finds something where it fetched.
        if (s_.transfer == 1) {
            if (std::FILE* f = std::fopen(local.c_str(), "wb")) std::fclose(f);
        }
        return note("get " + remote, s_.transfer);
    }
    int rename(const std::string& from, const std::string& to) override {
        return note("rename " + from + " " + to, s_.rename);
    }
    void quit() override { s_.calls.push_back("quit"); }

private:
    int note(std::string call, int result) {
        s_.calls.push_back(std::move(call));
        return result;
    }
    Script& s_;
};

// Stands in for the device: its flags say what is pending, and its calls are recorded into the
// same Script as the FTP client's, so one list shows the whole order.
class FakePort : public NetworkFileStepPort {
public:
    bool uploadPending() override { return upload; }
    std::string uploadPath() override { return path; }
    void clearUpload() override { upload = false; }
    bool logPending() override { return log; }
    std::string logDirectory() override { return directory; }
    void clearLog() override { log = false; }
    uint32_t devMode() override { return mode; }
    int productType() override { return product; }
    std::string serialNumber() override { return serial; }
    std::string devIp() override { return ip; }
    void ftpConfig(bool enable, bool second, uint8_t purpose) override {
        // Writes the three arguments as digits, so (true, true, 1) becomes "ftp 111" and (false,
        // false, 2) becomes "ftp 002".
        s.calls.push_back("ftp " + std::to_string(enable) + std::to_string(second) + std::to_string(purpose));
    }
    void copyFile(const std::string& from, const std::string& to, bool pack) override {
        s.calls.push_back("copy " + from + " " + to + " " + std::to_string(pack));
    }
    void keepAlive() override { ++keepAlives; }
    int mtpCopyFrom(const std::string& name, const std::string&) override {
        s.calls.push_back("mtp " + name);
        return mtpResult;
    }
    std::unique_ptr<FtpClient> makeFtp() override {
        // With realFtp the step talks to a real server through the production client; otherwise it
        // gets the scripted one.
        if (realFtp) return makeFtpClient();
        return std::make_unique<ScriptedFtp>(s);
    }
    bool hasUploadCallback() override { return true; }
    void reportUpload(int value) override {
        uploads.push_back(value);
        // onUpload lets a test act in the middle of a transfer, e.g. stop the server at 20
        // percent.
        if (onUpload) onUpload(value);
    }
    bool hasDownloadCallback() override { return true; }
    void reportDownload(unsigned type, int result) override { downloads.emplace_back(type, result); }
    // A fixed clock, so log archive names can be predicted.
    std::time_t now() override { return 1700000000; }

    Script s;
    bool upload = false, log = false, realFtp = false;
    std::string path, directory = "/logs/", serial = "BS300000000001", ip = "10.0.0.9";
    uint32_t mode = 1;
    int product = 3, mtpResult = 0, keepAlives = 0;
    std::vector<int> uploads;
    std::function<void(int)> onUpload;
    std::vector<std::pair<unsigned, int>> downloads;
};

// Runs passes until the step has nothing left to do (bounded).
int runToEnd(NetworkFileStep& step, FakePort& port) {
    int passes = 0;
    // A pending log only counts when mode is non-zero, because mode 0 never fetches a log and
    // would otherwise spin to the 1000-pass bound.
    while ((port.upload || (port.log && port.mode != 0)) && passes < 1000) {
        step.run(port);
        ++passes;
    }
    return passes;
}

std::string localName(std::time_t when) {
    std::tm t{};
    // Local time, formatted the way the expected archive names need it, so the expected text
    // follows the machine's time zone.
    localtime_r(&when, &t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &t);
    return text;
}

TEST(NetworkFileStep, UploadWaitsForTheServiceThenPutsRenamesAndSwitchesItOff) {
    FakePort port;
    port.upload = true;
    port.path = "C:\\firmware/new\\camera.bin";
    NetworkFileStep step;
    // The first pass only switches the service on: (1, 1, 1).
    step.run(port);
    EXPECT_EQ(port.s.calls, std::vector<std::string>{"ftp 111"});
    // Passes 2 to 19 must do nothing; together with the first pass that makes 19, so the next run
    // is the 20th.
    for (int pass = 2; pass < 20; ++pass)
        step.run(port);
    EXPECT_EQ(port.s.calls.size(), 1u) << "nothing before the 20th pass";
    step.run(port);
    // The put goes to a temporary name and is renamed to the last part of the path; both '/' and
    // '\' split it, so "C:\firmware/new\camera.bin" becomes "camera.bin".
    EXPECT_EQ(port.s.calls,
              (std::vector<std::string>{"ftp 111", "connect 10.0.0.9:21", "login '' ''",
                                        "put C:\\firmware/new\\camera.bin Dev_Firmware.bin",
                                        "rename Dev_Firmware.bin camera.bin", "quit", "ftp 001"}));
    EXPECT_EQ(port.uploads, std::vector<int>{100});
    EXPECT_FALSE(port.upload);
    // The pass counter starts again from zero once the upload is finished.
    EXPECT_EQ(step.passes(), 0);
}

TEST(NetworkFileStep, AFailedStepSkipsTheRestButNotTheQuitCallbackOrSwitchOff) {
    struct Case {
        const char* name;
        // A pointer to one Script result; setting it to 0 makes exactly that FTP step fail.
        int Script::*failing;
        std::vector<std::string> ftpCalls;
    } cases[] = {
        {"connect", &Script::connect, {"connect :21", "quit"}},
        {"login", &Script::login, {"connect :21", "login '' ''", "quit"}},
        {"put", &Script::transfer, {"connect :21", "login '' ''", "put f.bin Dev_Firmware.bin", "quit"}},
        {"rename",
         &Script::rename,
         {"connect :21", "login '' ''", "put f.bin Dev_Firmware.bin", "rename Dev_Firmware.bin f.bin",
          "quit"}},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        FakePort port;
        // With an empty address, the connect target is just ":21".
        port.ip = ""; // a camera whose three addresses are empty
        port.upload = true;
        port.path = "f.bin";
        port.s.*c.failing = 0;
        NetworkFileStep step;
        runToEnd(step, port);
        std::vector<std::string> expected{"ftp 111"};
        expected.insert(expected.end(), c.ftpCalls.begin(), c.ftpCalls.end());
        expected.push_back("ftp 001");
        EXPECT_EQ(port.s.calls, expected) << c.name;
        // Any failed FTP step reports -3 once, and quit and the switch-off "ftp 001" still follow.
        EXPECT_EQ(port.uploads, std::vector<int>{-3}) << c.name;
        EXPECT_FALSE(port.upload) << c.name;
    }
}

TEST(NetworkFileStep, LogDownloadCopiesPacksAndFetchesOnItsPasses) {
    for (uint32_t mode : {1u, 2u}) {
        test::TempDir host;
        FakePort port;
        port.mode = mode;
        port.log = true;
        port.directory = host.dir();
        NetworkFileStep step;
        // Whether the fetch goes over MTP or FTP, the whole log download takes 120 passes.
        EXPECT_EQ(runToEnd(step, port), 120);
        // Mode 2 packs to the SD card and fetches over MTP; mode 1 packs to /tmp and fetches over
        // FTP.
        const std::string archive = mode == 2 ? "/app/sd/log.tar.gz" : "/tmp/log.tar.gz";
        std::vector<std::string> expected{
            "ftp 102", "copy /app/private/upgrade/log/history_upgrade.log /log/history_upgrade.log 0",
            "copy /log " + archive + " 1"};
        if (mode == 2) {
            expected.push_back("mtp log.tar.gz");
        } else {
            expected.insert(expected.end(), {"connect 10.0.0.9:21", "login '' ''", "get log.tar.gz", "quit"});
        }
        expected.push_back("ftp 002"); // the switch-off: (0, 0, 2)
        EXPECT_EQ(port.s.calls, expected) << mode;
        // One report of type 0x100000 with result 0.
        EXPECT_EQ(port.downloads, (std::vector<std::pair<unsigned, int>>{{0x100000u, 0}})) << mode;
        EXPECT_GE(port.keepAlives, 1) << mode;
    }
}

TEST(NetworkFileStep, UploadGoesFirstAndTheUsbLinkFetchesNoLog) {
    FakePort port;
    port.upload = true;
    port.log = true;
    port.path = "a.bin";
    NetworkFileStep step;
    step.run(port);
    // With both pending, the upload is served first.
    EXPECT_EQ(port.s.calls, std::vector<std::string>{"ftp 111"});

    FakePort usb;
    usb.mode = 0;
    usb.log = true;
    NetworkFileStep usbStep;
    usbStep.run(usb);
    EXPECT_TRUE(usb.s.calls.empty());
    // Mode 0 issues nothing and leaves the log request pending.
    EXPECT_TRUE(usb.log);
}

TEST(NetworkFileStep, FailedLogFetchesReportMinusOne) {
    FakePort net;
    net.log = true;
    net.s.transfer = 0;
    NetworkFileStep step;
    runToEnd(step, net);
    // A failed FTP get reports -1, just as the failed MTP copy below does.
    EXPECT_EQ(net.downloads, (std::vector<std::pair<unsigned, int>>{{0x100000u, -1}}));

    test::LogCapture log;
    FakePort mtp;
    mtp.mode = 2;
    mtp.log = true;
    mtp.mtpResult = -1;
    NetworkFileStep mtpStep;
    runToEnd(mtpStep, mtp);
    EXPECT_EQ(mtp.downloads, (std::vector<std::pair<unsigned, int>>{{0x100000u, -1}}));
    EXPECT_TRUE(log.contains("mtp download log failed, -1", 100));
}

TEST(NetworkFileStep, LogArchiveNames) {
    const std::time_t when = 1700000000;
    const std::string at = localName(when);
    struct Case {
        int product;
        uint32_t mode;
        std::string serial, expected;
    } cases[] = {
        {3, 1, "BS300000000001", "/logs/kite_air_" + at + "_RS300000000001.tar.gz"},
        {3, 2, "MS300000000001", "/logs/kite_air_" + at + "_RS300000000001.tar.gz"},
        {3, 0, "CS300000000001", "/logs/kite_air_" + at + "_CS300000000001.tar.gz"},
        {1, 1, "BS100000000001", "/logs/zelvix_" + at + "_BS100000000001.tar.gz"},
        {2, 1, "BS200000000001", "/logs/zelvix_" + at + "_BS200000000001.tar.gz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logArchiveFileName("/logs/", c.product, c.mode, c.serial, when), c.expected);
}

// ---- Against a real FTP server on port 21 of a loopback address ----

using test::randomBytes;

// A loopback address of its own; binding port 21 on it needs root, so each test skips when the
// server cannot start.
constexpr const char* kCameraAddress = "127.0.0.61";

TEST(NetworkFileStepFtp, AMultiMegabyteUploadArrivesWholeUnderItsNameWithProgress) {
    test::TempDir root, host;
    test::FtpServer server(KORVEL_FTP_SERVER_SCRIPT, kCameraAddress, root.dir());
    if (!server.ready())
        GTEST_SKIP() << "cannot run an FTP server on " << kCameraAddress << ":21 (needs root)";
    // 3 MiB plus 17 bytes, so the last chunk is a partial one.
    const std::vector<uint8_t> data = randomBytes(3 * 1024 * 1024 + 17, 7);
    FakePort port;
    port.realFtp = true;
    port.ip = kCameraAddress;
    port.upload = true;
    port.path = host.write("firmware-2.0.bin", data);
    NetworkFileStep step;
    runToEnd(step, port);
    EXPECT_EQ(test::TempDir::read(root.file("firmware-2.0.bin")), data);
    // After the rename no file is left under the temporary name.
    EXPECT_FALSE(std::filesystem::exists(root.file("Dev_Firmware.bin")));
    ASSERT_GE(port.uploads.size(), 10u);
    // Progress reports only ever rise and end at 100.
    EXPECT_TRUE(std::is_sorted(port.uploads.begin(), port.uploads.end()));
    EXPECT_EQ(port.uploads.back(), 100);
    EXPECT_GE(port.keepAlives, 10) << "a keep-alive with every progress report";
}

TEST(NetworkFileStepFtp, AConnectionDroppedMidUploadReportsFailureAndLeavesNoFileUnderTheName) {
    test::TempDir root, host;
    test::FtpServer server(KORVEL_FTP_SERVER_SCRIPT, kCameraAddress, root.dir());
    if (!server.ready())
        GTEST_SKIP() << "cannot run an FTP server on " << kCameraAddress << ":21 (needs root)";
    FakePort port;
    port.onUpload = [&](int percent) {
        // The server stops once progress reaches 20 percent, which cuts the upload mid-way.
        if (percent >= 20) server.stop();
    };
    port.realFtp = true;
    port.ip = kCameraAddress;
    port.upload = true;
    port.path = host.write("firmware-2.0.bin", randomBytes(2 * 1024 * 1024, 8));
    NetworkFileStep step;
    runToEnd(step, port);
    EXPECT_EQ(port.uploads.back(), -3);
    EXPECT_FALSE(std::filesystem::exists(root.file("firmware-2.0.bin")));
    EXPECT_EQ(port.s.calls.back(), "ftp 001");
}

TEST(NetworkFileStepFtp, TheLogArchiveArrivesUnderItsName) {
    test::TempDir root, host;
    test::FtpServer server(KORVEL_FTP_SERVER_SCRIPT, kCameraAddress, root.dir());
    if (!server.ready())
        GTEST_SKIP() << "cannot run an FTP server on " << kCameraAddress << ":21 (needs root)";
    const std::vector<uint8_t> archive = randomBytes(300000, 9);
    root.write("log.tar.gz", archive);
    FakePort port;
    port.realFtp = true;
    port.ip = kCameraAddress;
    port.log = true;
    port.directory = host.dir();
    NetworkFileStep step;
    runToEnd(step, port);
    // The expected path is built with the same function and the same fixed clock the step uses.
    const std::string expected = logArchiveFileName(host.dir(), 3, 1, port.serial, port.now());
    EXPECT_EQ(test::TempDir::read(expected), archive);
    // No partial ".part" file is left once the download completes.
    EXPECT_FALSE(std::filesystem::exists(expected + ".part"));
    EXPECT_EQ(port.downloads, (std::vector<std::pair<unsigned, int>>{{0x100000u, 0}}));

    // Nothing to fetch: -1 and no file at all.
    std::filesystem::remove(root.file("log.tar.gz"));
    port.log = true;
    port.downloads.clear();
    std::filesystem::remove(expected);
    // The same step is reused for a second log request.
    runToEnd(step, port);
    EXPECT_EQ(port.downloads, (std::vector<std::pair<unsigned, int>>{{0x100000u, -1}}));
    // A failed fetch leaves nothing in the host folder, not even a partial file.
    EXPECT_TRUE(std::filesystem::is_empty(host.dir()));
}

} // namespace
} // namespace korvel
