#pragma once
// Decoders of the camera's protocol-buffer notifications. Each returns false when the bytes are not a valid
// message of its kind (including a string or bytes field beyond its capacity); the output is then undefined.
#include <cstddef>
#include <cstdint>

#include "korvel/device/proto/notices.pb.h"
#include "korvel/device/proto/status.pb.h"

namespace korvel {

bool decodeStatusReport(const uint8_t* data, size_t len, korvel_StatusReport& out);
bool decodeNewFileNotice(const uint8_t* data, size_t len, korvel_NewFileNotice& out);
bool decodeLiveStreamReport(const uint8_t* data, size_t len, korvel_LiveStreamReport& out);

} // namespace korvel
