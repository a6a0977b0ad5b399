// The PTP transaction framing over scripted USB transfers: what goes out on the bulk pipe, how data and
// response containers coming back are checked.
#include <gtest/gtest.h>

#include <deque>

#include "korvel/platform/ptp_usb_session.h"
#include "support/log_capture.h"

using namespace korvel::platform;

namespace {

using Bytes = std::vector<uint8_t>;

// Every bulk-out call is recorded in order in written, and each queued entry is handed out by
// exactly one bulk-in or interrupt-in read, so one entry stands for one USB transfer.
struct Script {
    std::vector<Bytes> written;  // one entry per bulk-out call
    std::deque<Bytes> bulkReads; // one entry per bulk-in read
    std::deque<Bytes> eventReads;
};

// Pipes driven by a Script: writes are recorded and reads pop the next queued entry. The timeout
// arguments are ignored, and the packet size is fixed at 512 so tests can aim data phases at that
// boundary.
class ScriptedPipes final : public UsbPtpPipes {
public:
    explicit ScriptedPipes(Script& s) : s_(s) {}
    // Always succeeds and copies the bytes, including an empty write, which tests read as a
    // zero-length packet.
    int bulkOut(const uint8_t* data, size_t size, int) override {
        s_.written.emplace_back(data, data + size);
        return kOk;
    }
    int bulkIn(uint8_t* data, size_t size, size_t& got, int) override {
        return pop(s_.bulkReads, data, size, got);
    }
    int interruptIn(uint8_t* data, size_t size, size_t& got, int) override {
        return pop(s_.eventReads, data, size, got);
    }
    size_t packetSize() const override { return 512; }

private:
    // Fails when the queue is empty or the next entry is larger than the caller's buffer;
    // otherwise it delivers the whole entry at once. An empty entry succeeds with got set to 0.
    static int pop(std::deque<Bytes>& q, uint8_t* data, size_t size, size_t& got) {
        if (q.empty() || q.front().size() > size) return kErrFailed;
        got = q.front().size();
        std::copy(q.front().begin(), q.front().end(), data);
        q.pop_front();
        return kOk;
    }
    Script& s_;
};

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Response OK (0x2001) to transaction `tid` without parameters.
Bytes okResponse(uint8_t tid) {
    // 12-byte response container: little-endian length 12, type 3, code 0x2001 with its low byte
    // first, then the transaction id in four bytes.
    return {0x0C, 0, 0, 0, 0x03, 0, 0x01, 0x20, tid, 0, 0, 0};
}

// script is declared before session, so it is constructed first and destroyed last; the
// ScriptedPipes owned by the session keeps a reference to it for the session's whole life.
struct Rig {
    Script script;
    UsbPtpSession session{std::make_unique<ScriptedPipes>(script)};
    korvel::test::LogCapture log;
};

} // namespace

// Operation 0x1002 goes out with transaction id 0 and the next operation with id 1, which is why
// every fresh session below expects its first other operation to carry id 1.
TEST(UsbPtpSession, DataInTransactionAndTransactionIds) {
    Rig r;
    r.script.bulkReads = {okResponse(0),
                          // GetStorageIDs data: count 1, storage 0x00010001 (20 bytes), then the response.
                          {0x14, 0, 0, 0, 0x02, 0, 0x04, 0x10, 1, 0, 0, 0, 1, 0, 0, 0, 0x01, 0, 0x01, 0},
                          okResponse(1)};
    PtpResponse resp;
    ASSERT_EQ(r.session.transact(0x1002, {1}, nullptr, nullptr, resp), kOk);
    EXPECT_EQ(resp.code, 0x2001);
    Bytes data;
    ASSERT_EQ(r.session.transact(0x1004, {}, nullptr, &data, resp), kOk);
    EXPECT_EQ(data, (Bytes{1, 0, 0, 0, 0x01, 0, 0x01, 0}));
    // Only command containers are written for these two transactions: 16 bytes (12-byte header
    // plus one parameter) for 0x1002, and 12 bytes for 0x1004, which has no parameters and
    // receives its data instead of sending it.
    ASSERT_EQ(r.script.written.size(), 2u);
    EXPECT_EQ(r.script.written[0], (Bytes{0x10, 0, 0, 0, 1, 0, 0x02, 0x10, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(r.script.written[1], (Bytes{0x0C, 0, 0, 0, 1, 0, 0x04, 0x10, 1, 0, 0, 0}));
}

TEST(UsbPtpSession, DataOutEndingOnAPacketBoundaryIsClosedByAZeroLengthPacket) {
    // With the 12-byte header, 500 bytes make a 512-byte container, exactly one 512-byte packet,
    // while 501 bytes make 513.
    for (const size_t payload : {size_t{500}, size_t{501}}) {
        Rig r;
        r.script.bulkReads = {okResponse(1)};
        const Bytes out(payload, 0x5A);
        PtpResponse resp;
        ASSERT_EQ(r.session.transact(0x9700, {}, &out, nullptr, resp), kOk);
        // Command, then the data container (12 + payload bytes) in one write.
        ASSERT_GE(r.script.written.size(), 2u);
        // The length field is little-endian; its upper two bytes stay zero because 512 and 513
        // both fit in 16 bits.
        const uint32_t total = static_cast<uint32_t>(payload + 12);
        const Bytes header{static_cast<uint8_t>(total & 0xFF),
                           static_cast<uint8_t>(total >> 8),
                           0,
                           0,
                           0x02,
                           0,
                           0x00,
                           0x97,
                           1,
                           0,
                           0,
                           0};
        // The header and the payload must arrive in a single bulkOut call rather than as separate
        // writes.
        EXPECT_EQ(r.script.written[1], cat(header, out));
        // 512 bytes end exactly on the packet size and need the zero-length packet; 513 do not.
        if (payload == 500) {
            ASSERT_EQ(r.script.written.size(), 3u);
            EXPECT_TRUE(r.script.written[2].empty());
        } else {
            EXPECT_EQ(r.script.written.size(), 2u);
        }
    }
}

TEST(UsbPtpSession, RefusesInconsistentAnswers) {
    // Claims 0x14 = 20 bytes, meaning 12 of header and 8 of payload, so appending 9 bytes overruns
    // the claim and appending 4 falls short of it.
    const Bytes dataHeader8{0x14, 0, 0, 0, 0x02, 0, 0x04, 0x10, 1, 0, 0, 0};
    struct Case {
        const char* what;
        std::deque<Bytes> reads;
    };
    const Case cases[] = {
        {"response to another transaction", {okResponse(2)}},
        {"response shorter than a header", {{0x0C, 0, 0, 0, 0x03, 0, 0x01, 0x20}}},
        {"data longer than its header says", {cat(dataHeader8, Bytes(9, 1)), okResponse(1)}},
        {"data ends before its length", {cat(dataHeader8, Bytes(4, 1)), okResponse(1)}},
        {"data of another operation", {{0x0C, 0, 0, 0, 0x02, 0, 0x05, 0x10, 1, 0, 0, 0}, okResponse(1)}},
        {"data of another transaction", {{0x0C, 0, 0, 0, 0x02, 0, 0x04, 0x10, 3, 0, 0, 0}, okResponse(1)}},
        {"an event container on the bulk pipe", {{0x0C, 0, 0, 0, 0x04, 0, 0x04, 0x10, 1, 0, 0, 0}}},
        {"nothing at all", {}},
    };
    // Each case gets a fresh Rig, so 0x1004 is expected under transaction id 1. An empty queue
    // makes the first bulk-in read fail.
    for (const Case& c : cases) {
        Rig r;
        r.script.bulkReads = c.reads;
        Bytes data;
        PtpResponse resp;
        EXPECT_NE(r.session.transact(0x1004, {}, nullptr, &data, resp), kOk) << c.what;
    }
}

TEST(UsbPtpSession, ZeroLengthPacketAfterAWholePacketDataPhase) {
    Rig r;
    // 500 data bytes + 12 header = 512: the device closes the phase with a zero-length packet.
    Bytes first{0x00, 0x02, 0, 0, 0x02, 0, 0x09, 0x10, 1, 0, 0, 0};
    first.resize(512, 0x33);
    // The length bytes 0x00, 0x02 give 0x200 = 512. The empty entry is the zero-length packet, and
    // it has to be consumed before the response, or it would be read as a too-short response and
    // the transaction would fail.
    r.script.bulkReads = {first, {}, okResponse(1)};
    Bytes data;
    PtpResponse resp;
    // The parameter 5 is only written out; the script ignores what was sent.
    ASSERT_EQ(r.session.transact(0x1009, {5}, nullptr, &data, resp), kOk);
    EXPECT_EQ(data, Bytes(500, 0x33));
    EXPECT_EQ(resp.code, 0x2001);
}

TEST(UsbPtpSession, EventsFromTheInterruptPipe) {
    Rig r;
    // 0x18 = 24 bytes: a 12-byte event header (type 4, code 0xC002) followed by three parameters.
    r.script.eventReads = {
        {0x18, 0, 0, 0, 0x04, 0, 0x02, 0xC0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
        {0x10, 0, 0, 0, 0x04, 0, 0x02, 0xC0, 0, 0, 0, 0}};
    PtpEvent e;
    ASSERT_TRUE(r.session.readEvent(e, 10));
    EXPECT_EQ(e.code, 0xC002);
    EXPECT_EQ(e.params, (std::array<uint32_t, 3>{1, 2, 3}));
    EXPECT_FALSE(r.session.readEvent(e, 10)); // length field says 16, 12 arrived
    EXPECT_FALSE(r.session.readEvent(e, 10)); // nothing waiting
}
