/*
 * Builds and checks PTP containers around their 12-byte little-endian header. The encoders write
 * command containers and data-phase headers, and the parsers validate a received header and then a
 * whole parameter container. putHeader lays out the four header fields in a fixed order, and
 * maxParamsOf gives how many 32-bit parameters each container type may carry.
 */
#include "korvel/platform/ptp_container.h"

#include "korvel/base/bytes.h"

namespace korvel::ptp {

namespace {

void putHeader(uint8_t* p, uint32_t length, uint16_t type, uint16_t code, uint32_t transactionId) {
    putLe32(p, length);
    putLe16(p + 4, type);
    putLe16(p + 6, code);
    putLe32(p + 8, transactionId);
}

// Data and unknown container types allow no parameters, so parseParamContainer rejects any such
// container with bytes past the header.
size_t maxParamsOf(uint16_t type) {
    switch (type) {
    case kContainerCommand:
    case kContainerResponse:
        return kMaxOperationParams;
    case kContainerEvent:
        return kMaxEventParams;
    default:
        return 0;
    }
}

} // namespace

std::vector<uint8_t> encodeCommand(uint16_t opcode, uint32_t transactionId,
                                   const std::vector<uint32_t>& params) {
    if (params.size() > kMaxOperationParams) return {};
    std::vector<uint8_t> out(kHeaderSize + 4 * params.size());
    putHeader(out.data(), static_cast<uint32_t>(out.size()), kContainerCommand, opcode, transactionId);
    for (size_t i = 0; i < params.size(); ++i)
        putLe32(out.data() + kHeaderSize + 4 * i, params[i]);
    return out;
}

std::vector<uint8_t> encodeDataHeader(uint16_t code, uint32_t transactionId, uint64_t payloadSize) {
    std::vector<uint8_t> out(kHeaderSize);
    const uint64_t total = payloadSize + kHeaderSize;
    // Saturates rather than wrapping: a 5 GiB payload gives length 0xFFFFFFFF instead of a small
    // wrapped value.
    const uint32_t length = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    putHeader(out.data(), length, kContainerData, code, transactionId);
    return out;
}

std::optional<Header> parseHeader(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kHeaderSize) return std::nullopt;
    Header h;
    h.length = getLe32(data);
    h.type = getLe16(data + 4);
    h.code = getLe16(data + 6);
    h.transactionId = getLe32(data + 8);
    if (h.length < kHeaderSize) return std::nullopt;
    return h;
}

std::optional<ParamContainer> parseParamContainer(const uint8_t* data, size_t size) {
    const std::optional<Header> h = parseHeader(data, size);
    // The length field must equal the bytes received, so a truncated or padded transfer is
    // refused; for example, two parameters need exactly 20 bytes and length 20.
    if (!h || h->length != size) return std::nullopt;
    const size_t paramBytes = size - kHeaderSize;
    if (paramBytes % 4 != 0 || paramBytes / 4 > maxParamsOf(h->type)) return std::nullopt;
    ParamContainer c{*h, {}};
    for (size_t off = kHeaderSize; off < size; off += 4)
        c.params.push_back(getLe32(data + off));
    return c;
}

} // namespace korvel::ptp
