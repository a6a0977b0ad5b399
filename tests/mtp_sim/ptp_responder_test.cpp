// camsim's PTP responder refuses what a camera refuses: operations outside a session, objects without their
// information, short transfers, names that leave their folder, wrong data directions.
#include <gtest/gtest.h>

#include "mtp_rig.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// ObjectInfo for a file `name` of `size` bytes (format undefined), as laid out by hand.
Bytes objectInfo(const std::string& name, uint32_t size, uint16_t format = 0x3000) {
    // Sets storage (bytes 0-3), format (4-5) and only the low two bytes of size (8-9), all
    // little-endian, in a zeroed 52-byte block; e.g. objectInfo("f.bin", 3) sets b[8] to 3 and
    // ends up 68 bytes long.
    Bytes b(52, 0);
    b[0] = 0x01, b[2] = 0x01; // storage 0x00010001
    b[4] = static_cast<uint8_t>(format), b[5] = static_cast<uint8_t>(format >> 8);
    b[8] = static_cast<uint8_t>(size), b[9] = static_cast<uint8_t>(size >> 8);
    // The length byte counts one more than the characters; each character follows as two bytes,
    // low byte first, and five zero bytes close the record.
    b.push_back(static_cast<uint8_t>(name.size() + 1));
    for (const char c : name) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
    b.insert(b.end(), {0, 0, 0, 0, 0});
    return b;
}

struct Session {
    MtpRig rig;
    // Declared after rig, so the rig and its plugged id exist before the session opens.
    std::unique_ptr<platform::PtpSession> s = rig.sim->openPtp(rig.id);

    uint16_t op(uint16_t code, std::vector<uint32_t> params = {}, const Bytes* out = nullptr,
                Bytes* in = nullptr) {
        platform::PtpResponse r;
        // Fails the test only when the transport itself fails; the responder's verdict comes back
        // as the returned code.
        EXPECT_EQ(s->transact(code, params, out, in, r), platform::kOk);
        return r.code;
    }
};

} // namespace

TEST(PtpResponder, SessionRules) {
    Session t;
    ASSERT_TRUE(t.s);
    EXPECT_EQ(t.op(0x1004), 0x2003); // storage ids before a session
    // Session id 0 is refused, 1 opens the session, and a second open while one is open gets a
    // different refusal.
    EXPECT_EQ(t.op(0x1002, {0}), 0x201D);
    EXPECT_EQ(t.op(0x1002, {1}), 0x2001);
    EXPECT_EQ(t.op(0x1002, {2}), 0x201E);
    Bytes in;
    ASSERT_EQ(t.op(0x1004, {}, nullptr, &in), 0x2001);
    // A count of 1 followed by 0x00010001, both little-endian 32-bit values; this is the storage
    // that objectInfo writes.
    EXPECT_EQ(in, (Bytes{1, 0, 0, 0, 0x01, 0, 0x01, 0}));
    EXPECT_EQ(t.op(0x1003), 0x2001);
    // Closing ends the session, so the storage query is refused again.
    EXPECT_EQ(t.op(0x1004), 0x2003);
}

TEST(PtpResponder, RefusesWhatACameraRefuses) {
    Session t;
    ASSERT_EQ(t.op(0x1002, {1}), 0x2001);
    const fs::path root = t.rig.storage.path();
    const Bytes two{1, 2};
    const Bytes info3 = objectInfo("f.bin", 3);
    // hasOut tells an empty data phase from none at all; every case also passes an in buffer, so
    // only the outgoing data varies.
    const struct {
        const char* what;
        uint16_t code;
        std::vector<uint32_t> params;
        Bytes out;
        bool hasOut;
        uint16_t expected;
    } cases[] = {
        {"object data without its information", 0x100D, {}, two, true, 0x2015},
        {"a name that climbs out",
         0x100C,
         {0x00010001, 0xFFFFFFFF},
         objectInfo("../korvel-escape-probe", 1),
         true,
         0x2002},
        {"a name with a separator", 0x100C, {0x00010001, 0xFFFFFFFF}, objectInfo("a/b", 1), true, 0x2002},
        {"an empty name", 0x100C, {0x00010001, 0xFFFFFFFF}, objectInfo("", 1), true, 0x2002},
        {"a folder that exists",
         0x100C,
         {0x00010001, 0xFFFFFFFF},
         objectInfo("DCIM", 0, 0x3001),
         true,
         0x2002},
        {"a parent that is no object", 0x100C, {0x00010001, 999}, info3, true, 0x201A},
        {"another storage", 0x100C, {0x00020001, 0xFFFFFFFF}, info3, true, 0x2008},
        {"information cut short", 0x100C, {0x00010001, 0xFFFFFFFF}, Bytes(20, 0), true, 0x2002},
        {"handles filtered by format", 0x1007, {0x00010001, 0x3801, 0xFFFFFFFF}, {}, false, 0x2014},
        {"every object at once", 0x1007, {0x00010001, 0, 0}, {}, false, 0x201A},
        {"delete everything", 0x100B, {0xFFFFFFFF, 0}, {}, false, 0x2005},
        {"an unknown handle", 0x1008, {12345}, {}, false, 0x2009},
        {"data where none belongs", 0x1008, {1}, two, true, 0x2002},
        {"no data where some belongs", 0x9700, {}, {}, false, 0x2002},
        {"an unknown query", 0x9701, {77}, {}, false, 0x201D},
        {"an unknown operation", 0x1001, {}, {}, false, 0x2005},
        {"another property", 0x9802, {0xDC04, 0x3000}, {}, false, 0xA80A},
    };
    // Cases run in order on one open session, so the first one sends object data before any
    // information has been sent.
    for (const auto& c : cases) {
        Bytes in;
        EXPECT_EQ(t.op(c.code, c.params, c.hasOut ? &c.out : nullptr, &in), c.expected) << c.what;
    }

    // A transfer shorter than announced leaves no file behind.
    Bytes in;
    // Announces three bytes, then sends only two.
    ASSERT_EQ(t.op(0x100C, {0x00010001, 0xFFFFFFFF}, &info3, &in), 0x2001);
    EXPECT_EQ(t.op(0x100D, {}, &two), 0x2007);
    EXPECT_FALSE(fs::exists(root / "f.bin"));
    // The climbing name was refused above, and no file may appear beside the storage folder.
    EXPECT_FALSE(fs::exists(root.parent_path() / "korvel-escape-probe"));
}
