/*
 * Serves one resource request per pass: the request bit is matched to its group and slot, the
 * camera's slot flags are checked where the kind or product needs it, the port runs the transfer
 * and downloads are reported through downloadEnded. Uploads report through the port's upload
 * callback themselves. Thumbnail failures below -1 put the request back for up to
 * kThumbnailAttempts tries, counted in retries_.
 */
#include "korvel/device/resource_step.h"

#include "korvel/Device.h"

namespace korvel {
namespace {

// Request groups: each one's slot 0 bit; slot k is that bit shifted by k.
constexpr uint32_t kThumbnails = Device::FileDownloadThumb0;
constexpr uint32_t kMasks = Device::FileDownloadImage0;
constexpr uint32_t kLoops = Device::FileDownloadVideo0;
constexpr uint32_t kMaskUploads = Device::FileUploadImage0;
constexpr uint32_t kLoopUploads = Device::FileUploadVideo0;
constexpr unsigned kSlots = Device::kResMaxNum;

constexpr int kProductWren2 = ZelvixWren2;

// A bit matches only when it equals the group's slot-0 bit shifted by an exact slot count; with a
// slot-0 bit of 0x1, bit 0x4 gives slot 2.
bool inGroup(uint32_t bit, uint32_t group, unsigned& slot) {
    for (unsigned k = 0; k < kSlots; ++k) {
        if (bit == group << k) {
            slot = k;
            return true;
        }
    }
    return false;
}

bool holdsMask(uint8_t flags, unsigned slot) {
    return (flags >> slot) & 1;
}
// Loop bits sit above the mask bits: with four slots, slot 1's loop bit is bit 5.
bool holdsLoop(uint8_t flags, unsigned slot) {
    return (flags >> (slot + kSlots)) & 1;
}

} // namespace

std::string cameraMaskPath(unsigned slot) {
    return "/app/private/mask" + std::to_string(slot) + ".jpg";
}

std::string cameraLoopPath(unsigned slot) {
    return "/app/private/loop" + std::to_string(slot) + ".mp4";
}

void ResourceStep::run(ResourceStepPort& port) {
    const uint32_t bit = port.takeRequest();
    if (bit == 0) return;
    unsigned k = 0;
    if (inGroup(bit, kThumbnails, k)) {
        thumbnail(port, bit, k);
    } else if (inGroup(bit, kLoops, k)) {
        const uint8_t flags = port.resourceFlags();
        // A slot holding a mask reports the other kind even when it also holds a loop; a slot with
        // neither reports -1 without a transfer.
        int result = kResourceEmptySlot;
        if (holdsMask(flags, k))
            result = kResourceOtherKind;
        else if (holdsLoop(flags, k))
            result = port.download(port.fullPath(k), cameraLoopPath(k), false);
        port.downloadEnded(bit, result);
    } else if (inGroup(bit, kMasks, k)) {
        const uint8_t flags = port.resourceFlags();
        int result;
        // Only product Wren2 checks the flags first; other products download the mask whatever the
        // flags say.
        if (port.productType() == kProductWren2 && !holdsMask(flags, k))
            result = holdsLoop(flags, k) ? kResourceOtherKind : kResourceEmptySlot;
        else
            result = port.download(port.fullPath(k), cameraMaskPath(k), false);
        port.downloadEnded(bit, result);
    } else if (inGroup(bit, kMaskUploads, k)) {
        // The upload's result is not used here; the port reports it through the upload callback.
        port.upload(port.fullPath(k), cameraMaskPath(k));
    } else if (inGroup(bit, kLoopUploads, k)) {
        port.upload(port.fullPath(k), cameraLoopPath(k));
    }
}

void ResourceStep::thumbnail(ResourceStepPort& port, uint32_t bit, unsigned k) {
    std::string cameraPath = cameraMaskPath(k);
    if (port.productType() == kProductWren2) {
        // This product shows a slot by its loop video when the slot holds no mask image.
        const uint8_t flags = port.resourceFlags();
        if (!holdsMask(flags, k)) {
            if (!holdsLoop(flags, k)) {
                // Reset so an earlier failure count does not carry over to the next thumbnail.
                retries_ = 0;
                port.downloadEnded(bit, kResourceEmptySlot);
                return;
            }
            cameraPath = cameraLoopPath(k);
        }
    }
    const int result = port.download(port.thumbnailPath(k), cameraPath, true);
    // Only results below -1 are retried. Three failures in a row: retries_ becomes 1 and 2 with
    // the request put back, then 3 ends it and resets to 0; downloadEnded still reports every
    // attempt.
    if (result < -1 && ++retries_ < kThumbnailAttempts) {
        port.requestAgain(bit);
    } else {
        retries_ = 0;
    }
    port.downloadEnded(bit, result);
}

} // namespace korvel
