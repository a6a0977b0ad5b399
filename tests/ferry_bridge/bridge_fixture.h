#pragma once
// A simulated camera whose USB function is served by ferry's real code on the simulated gadget, reached
// through the simulated platform as the host library reaches a camera.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "korvel/base/bytes.h"
#include "korvel/base/crc.h"
#include "sim/camera.h"
#include "sim/ferry_gadget_bridge.h"
#include "sim/sim_platform.h"

namespace ferry_test {

using korvel::platform::XuBlock;

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ferry-bridge-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline XuBlock block(std::initializer_list<uint8_t> head, const std::string& text = {}, size_t textAt = 0) {
    XuBlock b{};
    std::copy(head.begin(), head.end(), b.begin());
    std::copy(text.begin(), text.end(), b.begin() + textAt);
    return b;
}

// Upload start record: op, length, packet length, camera path.
inline XuBlock uploadStart(uint8_t op, uint32_t length, uint16_t packLen, const std::string& path) {
    XuBlock b{};
    b[0] = op;
    korvel::putLe32(&b[1], length);
    korvel::putLe16(&b[5], packLen);
    std::copy(path.begin(), path.end(), b.begin() + 7);
    return b;
}

// Upload packet: seq, CRC-16/USB over header and data with the CRC field zero, length, data.
inline XuBlock uploadPacket(uint32_t seq, const uint8_t* data, uint16_t len) {
    XuBlock b{};
    korvel::putLe32(&b[0], seq);
    korvel::putLe16(&b[6], len);
    std::copy_n(data, len, b.begin() + 8);
    korvel::putLe16(&b[4], korvel::crc16Usb(b.data(), 8u + len));
    return b;
}

// Download request: req, offset or restart packet, length, packet length, camera path.
inline XuBlock downloadRequest(uint8_t req, uint32_t offset, uint32_t len, uint32_t packLen,
                               const std::string& path = {}) {
    XuBlock b{};
    b[0] = req;
    korvel::putLe32(&b[1], offset);
    korvel::putLe32(&b[5], len);
    korvel::putLe32(&b[9], packLen);
    std::copy(path.begin(), path.end(), b.begin() + 13);
    return b;
}

class FerryBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    void start(camsim::FerryBridgeOptions options) {
        bridge.reset();
        options.sandbox = sandbox.path().string();
        bridge = camsim::FerryGadgetBridge::start(camera, options);
        device = platform->openUvc(path);
        ASSERT_TRUE(device);
    }

    void TearDown() override {
        device.reset();
        bridge.reset();
    }

    void writeCameraFile(const std::string& cameraPath, const std::string& bytes) {
        std::ofstream(sandbox.path() / cameraPath.substr(1), std::ios::binary) << bytes;
    }

    std::string readCameraFile(const std::string& cameraPath) {
        std::ifstream in(sandbox.path() / cameraPath.substr(1), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    XuBlock get(uint8_t selector) {
        XuBlock b{};
        EXPECT_EQ(device->xuGet(selector, b), korvel::platform::kOk);
        return b;
    }

    // Polls a state byte (real time: ferry's main loop runs in real time here) until it has the value.
    bool waitFor(uint8_t selector, size_t byte, uint8_t value) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (get(selector)[byte] == value) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    TempDir sandbox;
    std::shared_ptr<camsim::SimPlatform> platform = std::make_shared<camsim::SimPlatform>();
    std::shared_ptr<camsim::Camera> camera = std::make_shared<camsim::Camera>(camsim::CameraConfig{});
    std::wstring path = platform->plugUsb(camera);
    std::unique_ptr<camsim::FerryGadgetBridge> bridge;
    std::unique_ptr<korvel::platform::UvcDevice> device;
};

} // namespace ferry_test
