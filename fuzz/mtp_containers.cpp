// Everything an MTP camera sends: PTP containers (whole, and as a series of USB reads into a transaction),
// the datasets inside data phases, and vendor events assembled into messages. Nothing may read or write
// outside its buffers whatever the lengths claim.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "korvel/Log.h"
#include "korvel/base/bytes.h"
#include "korvel/mtp/file_types.h"
#include "korvel/mtp/message_assembly.h"
#include "korvel/mtp/ptp_dataset.h"
#include "korvel/platform/ptp_container.h"
#include "korvel/platform/ptp_usb_session.h"
#include "sim/ptp_dataset.h"

using namespace korvel;

namespace {

void quietSink(int, const char*, va_list, void*) {}

// The input as the device's side of the pipes: each read takes a length byte (in 4-byte units) and that many
// of the following bytes.
class FuzzPipes final : public platform::UsbPtpPipes {
public:
    void reset(const uint8_t* data, size_t size) {
        data_ = data;
        size_ = size;
        at_ = 0;
    }
    int bulkOut(const uint8_t*, size_t, int) override { return platform::kOk; }
    int bulkIn(uint8_t* out, size_t size, size_t& got, int) override { return read(out, size, got); }
    int interruptIn(uint8_t* out, size_t size, size_t& got, int) override { return read(out, size, got); }
    size_t packetSize() const override { return 64; }

private:
    int read(uint8_t* out, size_t size, size_t& got) {
        if (at_ >= size_) return platform::kErrFailed;
        const size_t want = std::min<size_t>(static_cast<size_t>(data_[at_++]) * 4, size);
        got = std::min(want, size_ - at_);
        std::copy(data_ + at_, data_ + at_ + got, out);
        at_ += got;
        return platform::kOk;
    }
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dev_set_log_handler(&quietSink, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ptp::parseHeader(data, size);
    (void)ptp::parseParamContainer(data, size);

    {
        // One session for the run (its transfer buffers are large); each input replaces what the device says.
        static FuzzPipes* pipes = new FuzzPipes;
        static platform::UsbPtpSession& session =
            *new platform::UsbPtpSession(std::unique_ptr<FuzzPipes>(pipes));
        pipes->reset(data, size);
        platform::PtpResponse resp;
        std::vector<uint8_t> in;
        session.transact(0x1009, {1}, nullptr, &in, resp);
        const std::vector<uint8_t> out(70, 0x11);
        session.transact(0x9700, {}, &out, nullptr, resp);
        platform::PtpEvent event;
        session.readEvent(event, 0);
    }

    const std::vector<uint8_t> bytes(data, data + size);
    (void)mtp::decodeObjectInfo(bytes);
    (void)mtp::readU32Array(bytes);
    (void)mtp::storageDescription(bytes);
    (void)mtp::propertyWritable(bytes);
    (void)camsim::decodeObjectInfo(bytes);
    (void)mtp::formatPtpDate(std::string(bytes.begin(), bytes.end()));

    // Vendor events: 14 bytes each (code, three parameters).
    mtp::MessageAssembler assembler;
    mtp::MessageQueue queue;
    std::vector<uint8_t> message;
    uint8_t buf[1024];
    for (size_t at = 0; at + 14 <= size; at += 14) {
        const uint16_t code = static_cast<uint16_t>(0xC000 | (getLe16(data + at) & 3));
        const std::array<uint32_t, 3> params{getLe32(data + at + 2), getLe32(data + at + 6),
                                             getLe32(data + at + 10)};
        if (assembler.onEvent(code, params, message)) queue.push(message);
        if (data[at] & 0x80) (void)queue.take(buf, data[at + 1] & 0x40 ? 16 : sizeof buf);
    }
    while (queue.size() > 0)
        (void)queue.take(buf, sizeof buf);
    return 0;
}
