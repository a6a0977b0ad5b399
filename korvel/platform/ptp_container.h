#pragma once
// PTP containers as they travel over USB bulk and interrupt pipes: a 12-byte little-endian header (total
// length, container type, operation/response/event code, transaction id) followed by parameters or data.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvel::ptp {

enum ContainerType : uint16_t {
    kContainerCommand = 1,
    kContainerData = 2,
    kContainerResponse = 3,
    kContainerEvent = 4,
};

constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxOperationParams = 5;
constexpr size_t kMaxEventParams = 3;

constexpr uint16_t kRespOk = 0x2001;

struct Header {
    uint32_t length = 0; // header included
    uint16_t type = 0;
    uint16_t code = 0;
    uint32_t transactionId = 0;
};

// A command, response or event container: its header and its 32-bit parameters.
struct ParamContainer {
    Header header;
    std::vector<uint32_t> params;
};

// A command container; empty when there are more than five parameters.
std::vector<uint8_t> encodeCommand(uint16_t opcode, uint32_t transactionId,
                                   const std::vector<uint32_t>& params);
// The header of a data container carrying payloadSize bytes; the length field saturates at 0xFFFFFFFF for a
// payload that does not fit (the receiver then reads to the end of the transfer).
std::vector<uint8_t> encodeDataHeader(uint16_t code, uint32_t transactionId, uint64_t payloadSize);

// The header of a received transfer; nullopt when it is shorter than a header or its length field is below
// the header size.
std::optional<Header> parseHeader(const uint8_t* data, size_t size);
// A whole command, response or event container: the length field must equal the bytes received, the
// parameters must be whole 32-bit words and no more than the container type allows.
std::optional<ParamContainer> parseParamContainer(const uint8_t* data, size_t size);

} // namespace korvel::ptp
