/*
 * Serialises a StatusReport into protocol-buffer wire bytes by hand. ProtoWriter appends keys and
 * base-128 varints to a byte vector. Small helper functions each build one nested message from the
 * report, and encodeStatusReport nests them under top-level fields 1 to 6. Zero scalars, empty
 * strings and empty nested messages are skipped, so a default report encodes to an empty vector.
 * Only repeated entries, byte arrays and messages passed to present() are written regardless of
 * value.
 */
#include "sim/status_report.h"

#include <cstddef>

namespace camsim {
namespace {

// Wire types from the protobuf encoding: 0 for varints, 2 for length-delimited data.
constexpr uint32_t kVarint = 0;
constexpr uint32_t kLengthDelimited = 2;

// A protocol-buffer message under construction; proto3 leaves zero values out.
class ProtoWriter {
public:
    ProtoWriter& varint(uint32_t field, uint64_t value) {
        // A zero value writes nothing at all, matching proto3's implicit presence, so a reader
        // sees the same zero.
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
    // An entry of a repeated field: written whatever its value.
    ProtoWriter& entry(uint32_t field, uint64_t value) {
        // No zero check here, so a false or zero entry still occupies its position in the repeated
        // field.
        key(field, kVarint);
        raw(value);
        return *this;
    }
    ProtoWriter& text(uint32_t field, const std::string& value) {
        if (!value.empty()) {
            key(field, kLengthDelimited);
            raw(value.size());
            out_.insert(out_.end(), value.begin(), value.end());
        }
        return *this;
    }
    template <size_t N> ProtoWriter& bytes(uint32_t field, const std::array<uint8_t, N>& value) {
        // Always written with length N; octets decides beforehand whether an address is worth
        // writing.
        key(field, kLengthDelimited);
        raw(N);
        out_.insert(out_.end(), value.begin(), value.end());
        return *this;
    }
    // Nested messages are written whenever they hold something.
    ProtoWriter& message(uint32_t field, const ProtoWriter& nested) {
        // An empty nested writer adds nothing, so an all-zero section disappears from its parent
        // too.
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
    // Moves the buffer out; the writer should not be used afterwards.
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    // The key is the field number shifted left by three, OR'd with the wire type: field 5 as a
    // varint is 0x28, and field 64 length-delimited is 514, written as 0x82 0x04.
    void key(uint32_t field, uint32_t wireType) { raw((static_cast<uint64_t>(field) << 3) | wireType); }
    // Seven bits per byte, low group first, with the high bit set while more groups follow: 300
    // becomes 0xAC 0x02. The do-while loop makes a zero value write one 0x00 byte.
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
        // A single nonzero byte is enough to write the whole array once; break stops it being
        // written again.
        if (b != 0) {
            w.bytes(1, value);
            break;
        }
    }
    return w;
}

ProtoWriter value(uint64_t v) {
    // Builds a wrapper message whose field 1 holds v. For v = 0 the wrapper is empty, so the
    // caller's message() leaves the field out. std::move is needed because varint returns a
    // reference into the temporary.
    return std::move(ProtoWriter().varint(1, v));
}

ProtoWriter settings(const StatusReport& r) {
    const StatusSettings& c = r.settings;
    ProtoWriter image;
    for (size_t k = 0; k < c.image.size(); ++k)
        image.varint(static_cast<uint32_t>(k + 1), c.image[k]);
    ProtoWriter s;
    s.message(5, value(r.antiFlicker))
        .message(9, image)
        .message(10, ProtoWriter()
                         .flag(1, c.aeLock)
                         .flag(2, c.faceAe)
                         .varint(3, c.exposureMode)
                         .varint(4, c.maeShutter)
                         .signedVarint(5, c.paeEvBias)
                         .varint(6, c.saeShutter))
        .message(11, ProtoWriter().flag(1, c.ledEnabled))
        .message(16, ProtoWriter().flag(1, c.faceFocus).varint(3, c.autoFocusMode))
        .message(17, value(c.aaeEvBias))
        .message(18, ProtoWriter().varint(1, c.maeIso).varint(2, c.isoLimitFirst).varint(3, c.isoLimitSecond))
        .message(19, value(c.focusPos))
        .message(20, value(c.afcTrackMode))
        .message(32, ProtoWriter()
                         .flag(1, c.moduleActive)
                         .flag(2, c.watermark)
                         .varint(3, c.timelapseDelay)
                         .varint(4, c.recordSplitSize))
        .message(33, value(c.ledBrightness))
        .message(34, ProtoWriter().varint(1, c.mainEncoder).varint(2, c.mainBitrate))
        .message(35, value(c.bootValues[0]))
        .message(36, value(c.bootValues[1]))
        .message(37, value(c.bootValues[2]))
        .message(38, value(c.usbMode))
        .message(39, value(c.autoSleepTime))
        .message(40, value(c.usbPlug))
        .message(70, ProtoWriter()
                         .flag(1, c.ndiActive)
                         .flag(2, c.rtspActive)
                         .varint(6, c.ndiRtspBitrate)
                         .varint(7, c.ndiRtspEncoder))
        .message(71, ProtoWriter().flag(1, c.bootFlag));
    if (r.hasZoom) {
        // present() keeps field 64 in the report even when minimum, maximum and current are all
        // zero, so hasZoom alone decides whether the section exists.
        s.present(
            64,
            ProtoWriter().varint(1, r.zoomMinimum).varint(2, r.zoomMaximum).signedVarint(3, r.zoomCurrent));
    }
    return s;
}

// Left out entirely when it says nothing; otherwise with all seven day entries.
ProtoWriter schedule(const StatusSchedule& s) {
    ProtoWriter w;
    // Only a schedule with flag, value and every day all false or zero is dropped; any one set day
    // brings all seven entries.
    if (!s.flag && s.value == 0 && s.days == std::array<bool, 7>{}) return w;
    w.flag(1, s.flag).varint(3, s.value);
    for (bool day : s.days)
        w.entry(6, day ? 1 : 0); // unpacked, one entry per day
    return w;
}

ProtoWriter network(const StatusReport& r) {
    ProtoWriter station, ap;
    // Each address sits one level below its own field: station IP at 2.3.5.2.2.1.
    station.message(2, octets(r.stationIp)).message(3, octets(r.stationMac));
    ap.message(2, octets(r.apIp)).message(3, octets(r.apMac));
    ProtoWriter wired;
    // The wired IP is nested two levels deep (4, then 1, then 2) before its address message.
    wired.message(1, ProtoWriter().message(2, octets(r.wiredIp)));
    ProtoWriter n;
    // networkState is a plain varint at field 11, not a wrapper message like its neighbours.
    n.message(4, wired)
        .message(5, ProtoWriter().varint(1, r.wifiMode).message(2, station).message(3, ap))
        .message(8, ProtoWriter().flag(1, r.recording).varint(2, r.recordStatus).varint(3, r.recordDuration))
        .message(9, ProtoWriter().varint(1, r.kcpConnections))
        .varint(11, r.networkState)
        .message(13, schedule(r.settings.sleep))
        .message(14, schedule(r.settings.resume));
    return n;
}

ProtoWriter system(const StatusReport& r) {
    ProtoWriter switches;
    for (size_t k = 0; k < r.switches.size(); ++k)
        switches.flag(static_cast<uint32_t>(k + 1), r.switches[k]);
    ProtoWriter s;
    s.message(1, switches)
        .message(2,
                 ProtoWriter()
                     .message(1, ProtoWriter().varint(1, r.settings.hdmiValue).text(3, r.settings.hdmiText))
                     .message(14, value(r.resources)))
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
    // Section 3 holds only trackingMode, at field 6.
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
