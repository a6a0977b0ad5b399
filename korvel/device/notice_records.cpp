/*
 * Decodes the fixed-layout AI status notice and AI report payloads into their records. Null or
 * short input returns false and leaves the output untouched; fields are read little-endian at
 * fixed offsets.
 */
#include "korvel/device/notice_records.h"

#include "korvel/base/bytes.h"

namespace korvel {

bool parseAiStatusNotice(const uint8_t* payload, size_t len, AiStatus& status) {
    if (payload == nullptr || len < kAiStatusNoticeMinSize) return false;
    status = AiStatus{};
    status.aiModeType = payload[0];
    status.flag0 = payload[3] != 0;
    status.flag1 = payload[4] != 0;
    status.flag2 = payload[5] != 0;
    status.flag3 = payload[9] != 0;
    status.flag4 = payload[6] != 0;
    // The raw u16 is in tenths: 25 gives a zoom ratio of 2.5.
    status.zoomRatio = static_cast<float>(getLe16(payload + 7)) * 0.1f;
    status.smallValue = payload[11];
    return true;
}

bool parseAiReport(const uint8_t* payload, size_t len, AiReport& report) {
    if (payload == nullptr || len < kAiReportSize) return false;
    report.value = getLe32(payload);
    // The eight values follow the first at offsets 4, 8 … 32, ending at byte 35.
    for (size_t i = 0; i < report.values.size(); ++i)
        report.values[i] = getLe32(payload + 4 + 4 * i);
    return true;
}

} // namespace korvel
