// Feeds arbitrary bytes to both frame decoders, on the USB and the network link, with a token set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "korvel/Log.h"
#include "korvel/protocol/frame_codec.h"
#include "korvel/protocol/frame_token.h"

namespace {

void quietSink(int, const char*, va_list, void*) {}

// What every successful decode must hold, whatever the input.
void checkRecord(const korvel::DevMsg& msg, int code) {
    if (code != korvel::kFrameOk) return;
    if (msg.len > korvel::kFrameBufferSize + 12) std::abort();
    if (msg.protoVer == korvel::kProtoV3 && msg.len < 13) std::abort();
}

void decodeCopy(const uint8_t* data, size_t size, bool v3, uint32_t linkMode) {
    // An exact-size heap copy, so that the sanitizer sees any read or write past the received bytes.
    std::vector<uint8_t> buf(data, data + size);
    korvel::DevMsg msg;
    msg.linkMode = linkMode;
    const int code =
        v3 ? korvel::decodeV3(buf.data(), buf.size(), &msg) : korvel::decodeV2(buf.data(), buf.size(), &msg);
    checkRecord(msg, code);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dev_set_log_handler(&quietSink, nullptr);
    korvel::setFrameToken({0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint32_t linkMode : {korvel::kLinkUsbVideo, korvel::kLinkNetwork}) {
        decodeCopy(data, size, true, linkMode);
        decodeCopy(data, size, false, linkMode);
    }
    return 0;
}
