#pragma once
// A PTP session over the USB still-image transport: command, optional data and response containers on the
// bulk pipes, events on the interrupt pipe. The pipes are an interface so that the framing runs against
// scripted transfers in tests as it does against libusb on a camera.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "korvel/platform/platform.h"

namespace korvel::platform {

class UsbPtpPipes {
public:
    virtual ~UsbPtpPipes() = default;
    // Writes the bytes as (part of) the current bulk-out transfer; size 0 writes a zero-length packet.
    virtual int bulkOut(const uint8_t* data, size_t size, int timeoutMs) = 0;
    // One bulk-in read of at most `size` bytes (a multiple of the packet size); fewer bytes mean the device
    // ended its transfer.
    virtual int bulkIn(uint8_t* data, size_t size, size_t& got, int timeoutMs) = 0;
    virtual int interruptIn(uint8_t* data, size_t size, size_t& got, int timeoutMs) = 0;
    virtual size_t packetSize() const = 0;
};

struct UsbPtpTimeouts {
    int transferMs = 5000;
    // The response may follow a long write to the camera's storage.
    int responseMs = 20000;
};

class UsbPtpSession : public PtpSession {
public:
    explicit UsbPtpSession(std::unique_ptr<UsbPtpPipes> pipes, UsbPtpTimeouts timeouts = {});

    int transact(uint16_t opcode, const std::vector<uint32_t>& params, const std::vector<uint8_t>* dataOut,
                 std::vector<uint8_t>* dataIn, PtpResponse& response) override;
    bool readEvent(PtpEvent& event, int timeoutMs) override;
    int transactOut(uint16_t opcode, const std::vector<uint32_t>& params, uint64_t size,
                    const DataSource& fill, PtpResponse& response) override;
    int transactIn(uint16_t opcode, const std::vector<uint32_t>& params, const DataSink& sink,
                   PtpResponse& response) override;

    // Largest data-in phase kept in memory by transact (whole files go through transactIn).
    static constexpr size_t kMaxInMemoryData = size_t{64} << 20;

private:
    uint32_t nextTransactionId(uint16_t opcode);
    int sendCommand(uint16_t opcode, uint32_t tid, const std::vector<uint32_t>& params);
    int sendData(uint16_t opcode, uint32_t tid, uint64_t size, const DataSource& fill);
    // Reads the optional data phase (into sink, or discarded when sink is null) and the response.
    int receive(uint16_t opcode, uint32_t tid, const DataSink* sink, PtpResponse& response);
    int readResponse(uint16_t opcode, uint32_t tid, const uint8_t* first, size_t firstSize,
                     PtpResponse& response);

    std::unique_ptr<UsbPtpPipes> pipes_;
    const UsbPtpTimeouts timeouts_;
    std::mutex transactionMutex_;
    std::mutex eventMutex_;
    uint32_t nextTid_ = 1;
    // Transfer buffers, kept between transactions (guarded by transactionMutex_).
    std::vector<uint8_t> readBuffer_;
    std::vector<uint8_t> stageBuffer_;
};

} // namespace korvel::platform
