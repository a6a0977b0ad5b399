#pragma once
// The MTP link's message channel: frames travel as the data of the camera's vendor operations. Opening the
// channel opens the camera's MtpDevice, which implements MtpEndpoint (tests may attach another endpoint);
// without an endpoint every operation fails cleanly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvel {

// Query parameters of the vendor query operation.
constexpr uint32_t kMtpQueryStatus = 0;
constexpr uint32_t kMtpQueryUpgradeProgramVersion = 4096;

class MtpEndpoint {
public:
    virtual ~MtpEndpoint() = default;
    // Sends one frame as the data of the send operation: 0 on success.
    virtual int sendMessage(const uint8_t* frame, size_t len) = 0;
    // Takes the oldest queued incoming message into the buffer: its length, or -1 when there is none or it
    // does not fit (it then stays queued).
    virtual int receiveMessage(uint8_t* buffer, size_t capacity) = 0;
    // The query operation with one parameter: 0 and the returned data, or a negative value.
    virtual int query(uint32_t parameter, std::vector<uint8_t>& data) = 0;
};

class MtpDevice;

class MtpChannel {
public:
    explicit MtpChannel(std::wstring devicePath);

    // Opens the portable device for the path (unless an endpoint is attached already): 0 or -1.
    int open();
    void close();
    void attach(std::shared_ptr<MtpEndpoint> endpoint);
    std::shared_ptr<MtpEndpoint> endpoint() const;
    // The camera's MtpDevice once open() opened one; null otherwise.
    std::shared_ptr<MtpDevice> device() const;
    bool isOpen() const { return endpoint() != nullptr; }

    // As MtpEndpoint, with -1 when no endpoint is attached.
    int send(const uint8_t* frame, size_t len);
    int receive(uint8_t* buffer, size_t capacity);
    int query(uint32_t parameter, std::vector<uint8_t>& data);

    const std::wstring& devicePath() const { return devicePath_; }

private:
    const std::wstring devicePath_;
    mutable std::mutex mutex_;
    std::shared_ptr<MtpEndpoint> endpoint_;
    std::shared_ptr<MtpDevice> device_;
};

} // namespace korvel
