// Host frames as the simulated camera receives them: every check must hold on arbitrary bytes, on both frame
// versions and on the network (token) and USB links.
#include <cstddef>
#include <cstdint>

#include "sim/camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static camsim::Camera v3Network(camsim::CameraConfig{});
    static camsim::Camera v3Usb(camsim::makeCameraConfig(2, 1, camsim::Link::Usb));
    static camsim::Camera v2Usb(camsim::makeCameraConfig(0, 2, camsim::Link::Usb));
    for (camsim::Camera* cam : {&v3Network, &v3Usb, &v2Usb}) {
        cam->handleHostFrame(data, size);
        cam->clearRecords();
    }
    return 0;
}
