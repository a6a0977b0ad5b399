#include "korvel/device/notice_records.h"

#include <cstring>
#include <string>

#include "korvel/base/bytes.h"

namespace korvel {

namespace {

// The text in [first, last]: up to its first zero, the byte after `last` counting as the end.
std::string textIn(const uint8_t* block, size_t first, size_t last) {
    const auto* begin = reinterpret_cast<const char*>(block + first);
    const size_t room = last - first + 1;
    const void* zero = std::memchr(begin, 0, room);
    return std::string(begin, zero ? static_cast<const char*>(zero) - begin : room);
}

} // namespace

bool parseWifiInfo(const uint8_t* block, size_t len, WifiInfo& info) {
    if (block == nullptr || len < kApBlockMinSize) return false;
    info.apState = block[1];
    info.apText1 = textIn(block, 2, 16);
    info.apWord1 = static_cast<int32_t>(getLe32(block + 18));
    info.apWord2 = static_cast<int32_t>(getLe32(block + 22));
    info.apShort = getLe16(block + 26);
    info.apText2 = textIn(block, 28, 58);
    info.apText3 = textIn(block, 60, 90);
    return true;
}

bool parseAiStatusNotice(const uint8_t* payload, size_t len, AiStatus& status) {
    if (payload == nullptr || len < kAiStatusNoticeMinSize) return false;
    status = AiStatus{};
    status.aiModeType = payload[0];
    status.flag0 = payload[3] != 0;
    status.flag1 = payload[4] != 0;
    status.flag2 = payload[5] != 0;
    status.flag3 = payload[9] != 0;
    status.flag4 = payload[6] != 0;
    status.zoomRatio = static_cast<float>(getLe16(payload + 7)) * 0.1f;
    status.smallValue = payload[11];
    return true;
}

bool parseAiReport(const uint8_t* payload, size_t len, AiReport& report) {
    if (payload == nullptr || len < kAiReportSize) return false;
    report.value = getLe32(payload);
    for (size_t i = 0; i < report.values.size(); ++i)
        report.values[i] = getLe32(payload + 4 + 4 * i);
    return true;
}

} // namespace korvel
