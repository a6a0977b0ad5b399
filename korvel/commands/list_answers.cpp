/*
 * Decodes protocol-buffer list answers with nanopb into plain vectors and integers; each decoder
 * starts from a zeroed message and writes its outputs only after the decode succeeds.
 */
#include "korvel/commands/list_answers.h"

#include <pb_decode.h>

#include "korvel/commands/proto/command_lists.pb.h"

namespace korvel {
namespace {

template <class Message>
bool decode(const uint8_t* payload, size_t length, const pb_msgdesc_t* fields, Message& message) {
    // The stream reads only the given length bytes; pb_decode returns false on malformed or
    // truncated input.
    pb_istream_t stream = pb_istream_from_buffer(payload, length);
    return pb_decode(&stream, fields, &message);
}

} // namespace

bool decodeWdrList(const uint8_t* payload, size_t length, std::vector<int>& values) {
    WdrList message = WdrList_init_zero;
    if (!decode(payload, length, WdrList_fields, message)) return false;
    values.assign(message.values, message.values + message.values_count);
    return true;
}

bool decodeWhiteBalanceList(const uint8_t* payload, size_t length, std::vector<int>& values, int& value2,
                            int& value3) {
    WhiteBalanceList message = WhiteBalanceList_init_zero;
    if (!decode(payload, length, WhiteBalanceList_fields, message)) return false;
    values.assign(message.values, message.values + message.values_count);
    // value2 and value3 read as zero when the answer omits them, since the message starts zeroed.
    value2 = static_cast<int>(message.value2);
    value3 = static_cast<int>(message.value3);
    return true;
}

} // namespace korvel
