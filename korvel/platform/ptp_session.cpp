// The default whole-file data phases of a PTP session: the payload passes through memory in one transaction.
#include <algorithm>

#include "korvel/platform/platform.h"

namespace korvel::platform {

namespace {
// A backend without streaming holds the whole payload; beyond this it refuses rather than exhaust memory.
constexpr uint64_t kInMemoryLimit = uint64_t{1} << 30;
} // namespace

int PtpSession::transactOut(uint16_t opcode, const std::vector<uint32_t>& params, uint64_t size,
                            const DataSource& fill, PtpResponse& response) {
    if (size > kInMemoryLimit) return kErrFailed;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    for (size_t at = 0; at < data.size();) {
        const size_t piece = std::min(kPtpStreamPiece, data.size() - at);
        if (!fill(data.data() + at, piece)) return kErrFailed;
        at += piece;
    }
    return transact(opcode, params, &data, nullptr, response);
}

int PtpSession::transactIn(uint16_t opcode, const std::vector<uint32_t>& params, const DataSink& sink,
                           PtpResponse& response) {
    std::vector<uint8_t> data;
    if (const int rc = transact(opcode, params, nullptr, &data, response); rc != kOk) return rc;
    for (size_t at = 0; at < data.size();) {
        const size_t piece = std::min(kPtpStreamPiece, data.size() - at);
        if (!sink(data.data() + at, piece, data.size())) return kErrFailed;
        at += piece;
    }
    return kOk;
}

} // namespace korvel::platform
