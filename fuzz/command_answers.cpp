// Feeds arbitrary bytes to the decoders of camera answers: the WDR and white-balance list messages, the
// image-parameter range answer and the block records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "korvel/Log.h"
#include "korvel/commands/image_param_ranges.h"
#include "korvel/commands/list_answers.h"
#include "korvel/commands/record_codecs.h"

namespace {
void quietSink(int, const char*, va_list, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dev_set_log_handler(quietSink, nullptr);
    // An exact-size heap copy, so that the sanitizer sees any read past the received bytes.
    const std::vector<uint8_t> buf(data, data + size);
    std::vector<int> values;
    if (korvel::decodeWdrList(buf.data(), buf.size(), values) && values.size() > 8) std::abort();
    int second = 0, third = 0;
    if (korvel::decodeWhiteBalanceList(buf.data(), buf.size(), values, second, third) && values.size() > 16)
        std::abort();
    korvel::RangeTable table;
    const bool stored = korvel::storeImageParamRanges(buf.data(), buf.size(), table);
    if (stored != (size >= korvel::kImageParamRangeAnswerSize)) std::abort();
    if (size >= korvel::kScheduledInfoSize) {
        korvel::decodeScheduledInfo(buf.data());
        korvel::decodeHdmiInfo(buf.data());
    }
    if (size >= korvel::kAudioInputSourceSize) korvel::decodeAudioInputSource(buf.data());
    return 0;
}
