// Reading the camera's status (the extension unit on the USB link, the MTP channel, the cache on the network
// link) and the loop's status poll with its callback and event query.
#include "korvel/device/device_private.h"
#include "korvel/device/status_dispatch.h"
#include "korvel/link/usb_link.h"
#include "korvel/log/log.h"

namespace korvel {

namespace {

constexpr uint8_t kSetCamera = 1;
constexpr uint16_t kIdEventQuery = 124;
constexpr uint8_t kNodeCamera = 1;

} // namespace

int DevicePrivate::readCameraStatus(CameraStatus& status) {
    switch (mode.load()) {
    case Device::DevModeUvc: {
        uint8_t block[platform::kXuBlockSize] = {};
        const int ret = conn->links().usb.xuGet(kXuControl, block);
        if (ret != 0) {
            KLOGE("invalid ret_val = %d", ret);
            return -1;
        }
        state.applyStatusBlock(block, sizeof block, resolveProductType());
        status = state.cameraStatus();
        return 0;
    }
    case Device::DevModeMtp: {
        uint8_t buf[kFrameBufferSize];
        const int got = conn->links().mtp.receive(buf, sizeof buf);
        if (got < 0) {
            KLOGW("failed to get camera status");
            return 0;
        }
        // Handled like any received frame: a status message updates the cache, an answer finds its waiter.
        conn->engine().checkMessage(buf, static_cast<size_t>(got));
        status = state.cameraStatus();
        return 0;
    }
    default:
        status = state.cameraStatus();
        return 0;
    }
}

void DevicePrivate::statusPollStep() {
    // Starts from the cache: an MTP read that finds no message reports success without filling the record.
    CameraStatus status = state.cameraStatus();
    if (readCameraStatus(status) != 0) return;
    state.deliverStatus(status);
    if (resolveProductType() == ZelvixKiteAir && status.data[status_byte::kEventPending] != 0) {
        DevMsg msg = conn->engine().message(kSetCamera, kIdEventQuery, kNodeCamera);
        conn->engine().sendMsgAsyncCallback(
            &msg,
            [this](void*, const void* block) {
                handleEventQueryAnswer(state, static_cast<const uint8_t*>(block));
            },
            nullptr, nullptr);
    }
}

} // namespace korvel
