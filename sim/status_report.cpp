#include "sim/status_report.h"

#include <cstddef>

namespace camsim {
namespace {

constexpr uint32_t kVarint = 0;
constexpr uint32_t kLengthDelimited = 2;

// A protocol-buffer message under construction; proto3 leaves zero values out.
class ProtoWriter {
public:
    ProtoWriter& varint(uint32_t field, uint64_t value) {
        if (value != 0) {
            key(field, kVarint);
            raw(value);
        }
        return *this;
    }
    ProtoWriter& signedVarint(uint32_t field, int32_t value) {
        // int32 travels sign-extended to 64 bits.
        return varint(field, static_cast<uint64_t>(static_cast<int64_t>(value)));
    }
    ProtoWriter& flag(uint32_t field, bool value) { return varint(field, value ? 1 : 0); }
    template <size_t N> ProtoWriter& bytes(uint32_t field, const std::array<uint8_t, N>& value) {
        key(field, kLengthDelimited);
        raw(N);
        out_.insert(out_.end(), value.begin(), value.end());
        return *this;
    }
    // Nested messages are written whenever they hold something.
    ProtoWriter& message(uint32_t field, const ProtoWriter& nested) {
        if (!nested.out_.empty()) {
            key(field, kLengthDelimited);
            raw(nested.out_.size());
            out_.insert(out_.end(), nested.out_.begin(), nested.out_.end());
        }
        return *this;
    }
    // A nested message that is written even when empty (presence carries meaning).
    ProtoWriter& present(uint32_t field, const ProtoWriter& nested) {
        key(field, kLengthDelimited);
        raw(nested.out_.size());
        out_.insert(out_.end(), nested.out_.begin(), nested.out_.end());
        return *this;
    }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    void key(uint32_t field, uint32_t wireType) { raw((static_cast<uint64_t>(field) << 3) | wireType); }
    void raw(uint64_t value) {
        do {
            uint8_t b = value & 0x7F;
            value >>= 7;
            if (value != 0) b |= 0x80;
            out_.push_back(b);
        } while (value != 0);
    }
    std::vector<uint8_t> out_;
};

// An address message; an address the camera does not have (all zero) is left out.
template <size_t N> ProtoWriter octets(const std::array<uint8_t, N>& value) {
    ProtoWriter w;
    for (uint8_t b : value) {
        if (b != 0) {
            w.bytes(1, value);
            break;
        }
    }
    return w;
}

ProtoWriter settings(const StatusReport& r) {
    ProtoWriter s;
    s.message(5, ProtoWriter().varint(1, r.antiFlicker));
    if (r.hasZoom) {
        s.present(
            64,
            ProtoWriter().varint(1, r.zoomMinimum).varint(2, r.zoomMaximum).signedVarint(3, r.zoomCurrent));
    }
    return s;
}

ProtoWriter network(const StatusReport& r) {
    ProtoWriter station, ap;
    station.message(2, octets(r.stationIp)).message(3, octets(r.stationMac));
    ap.message(2, octets(r.apIp)).message(3, octets(r.apMac));
    ProtoWriter wired;
    wired.message(1, ProtoWriter().message(2, octets(r.wiredIp)));
    ProtoWriter n;
    n.message(4, wired)
        .message(5, ProtoWriter().varint(1, r.wifiMode).message(2, station).message(3, ap))
        .message(8, ProtoWriter().flag(1, r.recording).varint(2, r.recordStatus).varint(3, r.recordDuration))
        .message(9, ProtoWriter().varint(1, r.kcpConnections))
        .varint(11, r.networkState);
    return n;
}

ProtoWriter system(const StatusReport& r) {
    ProtoWriter switches;
    for (size_t k = 0; k < r.switches.size(); ++k)
        switches.flag(static_cast<uint32_t>(k + 1), r.switches[k]);
    ProtoWriter s;
    s.message(1, switches)
        .message(2, ProtoWriter().message(14, ProtoWriter().varint(1, r.resources)))
        .message(3, network(r))
        .message(10, ProtoWriter().flag(1, r.stateFlag).varint(2, r.stateValue));
    return s;
}

ProtoWriter storage(const StatusReport& r) {
    ProtoWriter list;
    for (const StorageEntry& e : r.storage)
        list.present(1, ProtoWriter().varint(4, e.totalBytes).varint(5, e.freeBytes));
    return list;
}

} // namespace

std::vector<uint8_t> encodeStatusReport(const StatusReport& r) {
    ProtoWriter report;
    report.message(1, settings(r))
        .message(2, system(r))
        .message(3, ProtoWriter().varint(6, r.trackingMode))
        .message(4, storage(r))
        .message(5, ProtoWriter().flag(1, r.eventPending))
        .message(6, ProtoWriter()
                        .varint(1, r.clockSeconds)
                        .varint(2, r.clockMicroseconds)
                        .varint(3, r.clockUtcOffsetHours));
    return report.take();
}

} // namespace camsim
