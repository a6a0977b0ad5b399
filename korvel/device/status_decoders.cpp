/*
 * Wraps nanopb's pb_decode for the three notification messages; each public decoder only passes
 * its message descriptor to one helper that builds a buffer input stream.
 */
#include "korvel/device/status_decoders.h"

#include <pb_decode.h>

namespace korvel {

namespace {

bool decodeMessage(const pb_msgdesc_t* fields, const uint8_t* data, size_t len, void* out) {
    // A null pointer becomes a static byte with length zero, so the stream never wraps a null
    // buffer and decodes as an empty message.
    static const uint8_t kEmpty = 0;
    pb_istream_t stream = pb_istream_from_buffer(data != nullptr ? data : &kEmpty, data != nullptr ? len : 0);
    return pb_decode(&stream, fields, out);
}

} // namespace

bool decodeStatusReport(const uint8_t* data, size_t len, korvel_StatusReport& out) {
    return decodeMessage(korvel_StatusReport_fields, data, len, &out);
}

bool decodeNewFileNotice(const uint8_t* data, size_t len, korvel_NewFileNotice& out) {
    return decodeMessage(korvel_NewFileNotice_fields, data, len, &out);
}

bool decodeLiveStreamReport(const uint8_t* data, size_t len, korvel_LiveStreamReport& out) {
    return decodeMessage(korvel_LiveStreamReport_fields, data, len, &out);
}

} // namespace korvel
