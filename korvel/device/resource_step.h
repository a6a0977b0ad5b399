#pragma once
// The resource step of the device's loop: each pass serves at most one pending resource request (a mask
// image or loop video of one of the camera's four slots, fetched or sent over the extension unit) and
// reports its result. It decides what to transfer from the request bit, the product type and the camera's
// resource flags (status byte 26); the port does the transfers and reaches the device.
#include <array>
#include <cstdint>
#include <string>

namespace korvel {

// The order in which pending requests are served: thumbnails, loop videos, mask images, mask uploads, loop
// uploads; slot 0 first within each group.
constexpr std::array<uint32_t, 20> kResourceOrder{
    0x1,  0x2,  0x4,   0x8,   0x1000, 0x2000, 0x4000,  0x8000,  0x10,    0x20,
    0x40, 0x80, 0x100, 0x200, 0x400,  0x800,  0x10000, 0x20000, 0x40000, 0x80000,
};

// Results of requests that do not match the camera's slot contents.
constexpr int kResourceOtherKind = -3; // the slot holds the other kind of resource
constexpr int kResourceEmptySlot = -1;

// A thumbnail download is dropped after this many failed attempts.
constexpr int kThumbnailAttempts = 3;

std::string cameraMaskPath(unsigned slot);
std::string cameraLoopPath(unsigned slot);

class ResourceStepPort {
public:
    virtual ~ResourceStepPort() = default;
    // Takes the first pending request of kResourceOrder out of the request word; 0 when none is pending.
    virtual uint32_t takeRequest() = 0;
    // Puts a request back so that a later pass tries it again.
    virtual void requestAgain(uint32_t bit) = 0;
    virtual int productType() = 0;
    // Bits 0-3: slot 0-3 holds a mask image; bits 4-7: slot 0-3 holds a loop video.
    virtual uint8_t resourceFlags() = 0;
    virtual std::string thumbnailPath(unsigned slot) = 0;
    virtual std::string fullPath(unsigned slot) = 0;
    // The transfers; the upload reports through the upload callback itself.
    virtual int download(const std::string& localPath, const std::string& cameraPath, bool thumbnail) = 0;
    virtual bool upload(const std::string& localPath, const std::string& cameraPath) = 0;
    // The download callback.
    virtual void downloadEnded(uint32_t bit, int result) = 0;
};

class ResourceStep {
public:
    // One pass: serves the first pending request, if any. Loop thread only.
    void run(ResourceStepPort& port);
    // Failed attempts of the thumbnail download being retried.
    int retries() const { return retries_; }

private:
    void thumbnail(ResourceStepPort& port, uint32_t bit, unsigned slot);
    int retries_ = 0;
};

} // namespace korvel
