// The smallest application of the library, as the README shows it: get the registry, wait for a camera, call
// an operation, install callbacks. Built against the shared library and the public headers only.
//   camera_client [ADDRESS]   with an address, also asks the network camera there directly
//   (e.g. camera_client 127.0.0.10 against `camsim --count 1`).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <korvel/korvel.h>

int main(int argc, char** argv) {
    Devices& devices = Devices::get(); // starts USB detection and the network thread
    devices.setEnableMdnsScan(true);   // also look for cameras on the local network

    // Arrivals and departures come on the registry's threads.
    std::mutex mutex;
    std::condition_variable arrived;
    std::string serial;
    devices.setDevChangedCallback(
        [&](std::string sn, bool added, void*) {
            std::printf("camera %s %s\n", sn.c_str(), added ? "arrived" : "left");
            if (!added) return;
            std::lock_guard lock(mutex);
            serial = sn;
            arrived.notify_all();
        },
        nullptr);

    // A camera that mDNS cannot reach is asked by its address: 0 once it is in the list.
    if (argc > 1 && devices.addNetworkCamera(argv[1]) != 0)
        std::printf("no camera answered at %s\n", argv[1]);

    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !serial.empty(); })) {
        std::printf("no camera within 10 s\n");
        devices.close();
        return 1;
    }
    std::shared_ptr<Device> camera = devices.getDevBySn(serial);
    lock.unlock();
    if (!camera) return 1;
    std::printf("%s %s, firmware %s\n", camera->devModelCode().c_str(), camera->devSn().c_str(),
                camera->devVersion().c_str());

    // Operations return 0 on success and -1 on failure (the library logs why).
    if (camera->cameraSetImageBrightnessR(60) != 0) std::printf("brightness not set\n");
    float zoom = 1.0f;
    if (camera->cameraGetZoomAbsoluteR(zoom) == 0) std::printf("zoom %.2fx\n", zoom);

    // Status reports and events arrive on the camera's own thread.
    camera->setDevEventNotifyCallbackFunc(
        [](void*, int code, const void*) { std::printf("event %d\n", code); }, nullptr);
    camera->setDevStatusCallbackFunc([](void*, const void*) { std::printf("status report\n"); }, nullptr);
    camera->enableDevStatusCallback(true);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    camera->enableDevStatusCallback(false);

    devices.close();
    return 0;
}
