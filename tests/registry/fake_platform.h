/*
 * Lets tests set the device lists that videoDevices and portableDevices return as copies. One
 * mutex guards both lists, so a registry thread can read while the test swaps them.
 */
#pragma once
// A host whose video and portable device lists the test sets; nothing can be opened on it.
#include <mutex>
#include <vector>

#include "korvel/platform/platform.h"

namespace korvel::test {

class FakePlatform : public platform::Platform {
public:
    void setVideo(std::vector<platform::VideoDeviceInfo> devices) {
        std::lock_guard<std::mutex> lock(mutex_);
        video_ = std::move(devices);
    }
    void setPortable(std::vector<platform::PortableDeviceInfo> devices) {
        std::lock_guard<std::mutex> lock(mutex_);
        portable_ = std::move(devices);
    }

    std::vector<platform::VideoDeviceInfo> videoDevices() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return video_;
    }
    std::vector<platform::PortableDeviceInfo> portableDevices() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return portable_;
    }
    // These calls, createCapture and openPtp return nullptr whatever they are given, so only code
    // that works on the candidate lists can run against this host.
    std::unique_ptr<platform::UvcDevice> openUvc(const std::wstring&) override { return nullptr; }
    std::unique_ptr<platform::VideoCapture> createCapture() override { return nullptr; }
    std::unique_ptr<platform::PtpSession> openPtp(const std::wstring&) override { return nullptr; }

private:
    std::mutex mutex_;
    std::vector<platform::VideoDeviceInfo> video_;
    std::vector<platform::PortableDeviceInfo> portable_;
};

} // namespace korvel::test
