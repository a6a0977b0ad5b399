// Cross-check with the system's bsdiff and bspatch, when installed: they use the older three-stream layout
// ("BSDIFF40"), which carries the same steps. Our steps, repacked in that layout, must be applied by the
// system's bspatch, and on the same inputs the system's bsdiff must choose the same steps as ours.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "korvel/upgrade/bsdiff.h"
#include "patch_reader.h"
#include "support/temp_dir.h"

extern char** environ;

using namespace korvel;
using namespace korvel::test;

namespace {

// Looks for an executable of this name in three fixed directories only; the test skips when either
// tool is found in none of them.
bool haveTool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs the program with its arguments, no shell; true when it exits with 0.
bool run(const std::vector<std::string>& argv) {
    // posix_spawnp takes non-const char pointers, and the strings of argv outlive the call. The
    // list ends with the null pointer that exec-style calls need.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    // A failed wait counts as a failure. So does a child killed by a signal or one that exits with
    // a nonzero status.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> bz(const std::vector<uint8_t>& raw) {
    std::vector<char> src(raw.begin(), raw.end());
    // Reserving one element makes data() point at real storage even when raw is empty.
    src.reserve(1);
    // Leaves room for input that does not compress, plus a margin for stream headers. len goes in
    // as the capacity and comes back as the compressed size.
    std::vector<char> out(raw.size() + raw.size() / 100 + 1024);
    unsigned len = static_cast<unsigned>(out.size());
    EXPECT_EQ(
        BZ2_bzBuffToBuffCompress(out.data(), &len, src.data(), static_cast<unsigned>(src.size()), 9, 0, 0),
        BZ_OK);
    return std::vector<uint8_t>(out.begin(), out.begin() + len);
}

std::vector<uint8_t> unbz(const uint8_t* p, size_t n, size_t limit) {
    std::vector<char> in(p, p + n);
    in.reserve(1);
    // The buffer is one byte past the expected maximum. Output that does not fit makes the call
    // return an error, which fails the expectation.
    std::vector<char> out(limit + 1);
    unsigned len = static_cast<unsigned>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &len, in.data(), static_cast<unsigned>(in.size()), 0, 0),
              BZ_OK);
    return std::vector<uint8_t>(out.begin(), out.begin() + len);
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& b) {
    to.insert(to.end(), b.begin(), b.end());
}

// Three streams: the control numbers, all difference bytes, all extra bytes.
std::vector<uint8_t> toThreeStreams(const DecodedPatch& p) {
    // The control stream holds three sign-magnitude numbers per step. Each step's difference and
    // extra bytes go to their own streams in step order, which is the order the patcher reads them
    // back.
    std::vector<uint8_t> ctrl, diff, extra;
    for (const PatchStep& s : p.steps) {
        for (int64_t v : {s.add, s.copy, s.seek})
            append(ctrl, signMagnitudeBytes(v));
        append(diff, s.diff);
        append(extra, s.extra);
    }
    const std::vector<uint8_t> c = bz(ctrl), d = bz(diff), e = bz(extra);
    // The 32-byte header holds the magic, the compressed sizes of the control and difference
    // streams, then the new file's size. The extra stream runs to the end of the file, so it needs
    // no length.
    std::vector<uint8_t> out{'B', 'S', 'D', 'I', 'F', 'F', '4', '0'};
    append(out, signMagnitudeBytes(static_cast<int64_t>(c.size())));
    append(out, signMagnitudeBytes(static_cast<int64_t>(d.size())));
    append(out, signMagnitudeBytes(p.newSize));
    append(out, c);
    append(out, d);
    append(out, e);
    return out;
}

// Reverses toThreeStreams: it reads the header, decompresses the three streams and cuts the
// control stream into 24-byte steps. Each step takes add bytes from the difference stream and copy
// bytes from the extra stream.
DecodedPatch fromThreeStreams(const std::vector<uint8_t>& f, size_t newLen) {
    DecodedPatch p;
    EXPECT_EQ(std::string(f.begin(), f.begin() + 8), "BSDIFF40");
    const size_t cLen = le32(f, 8), dLen = le32(f, 16);
    p.newSize = le32(f, 24);
    // The bounds allow up to newLen + 1 steps of 24 bytes, and no more difference or extra bytes
    // than the new file holds.
    const std::vector<uint8_t> ctrl = unbz(f.data() + 32, cLen, newLen * 24 + 24);
    const std::vector<uint8_t> diff = unbz(f.data() + 32 + cLen, dLen, newLen);
    const std::vector<uint8_t> extra = unbz(f.data() + 32 + cLen + dLen, f.size() - 32 - cLen - dLen, newLen);
    size_t di = 0, ei = 0;
    for (size_t at = 0; at + 24 <= ctrl.size(); at += 24) {
        PatchStep s;
        // Sign-magnitude: bytes 0-6 and the low seven bits of byte 7 form the value, and the top
        // bit of byte 7 is the sign. For example, 05 00 00 00 00 00 00 80 reads as -5.
        auto num = [&](size_t o) {
            const std::vector<uint8_t> b(ctrl.begin() + at + o, ctrl.begin() + at + o + 8);
            int64_t m = 0;
            for (int i = 6; i >= 0; --i)
                m = (m << 8) | b[i];
            m |= static_cast<int64_t>(b[7] & 0x7F) << 56;
            return (b[7] & 0x80) ? -m : m;
        };
        s.add = num(0);
        s.copy = num(8);
        s.seek = num(16);
        // di and ei advance by each step's counts, so the next step starts where this one ended in
        // each stream.
        s.diff.assign(diff.begin() + di, diff.begin() + di + s.add);
        s.extra.assign(extra.begin() + ei, extra.begin() + ei + s.copy);
        di += s.add;
        ei += s.copy;
        p.steps.push_back(std::move(s));
    }
    return p;
}

} // namespace

TEST(SystemBsdiff, AppliesOurStepsAndChoosesTheSameOnes) {
    if (!haveTool("bsdiff") || !haveTool("bspatch"))
        GTEST_SKIP() << "the system's bsdiff is not installed (scripts/setup-deps installs it)";
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> old, nw;
    };
    std::vector<uint8_t> base = firmwareLike(60000, 41);
    std::vector<uint8_t> edited = base;
    // Changes one byte every 701, starting at index 10: 10, 711, 1412 and on to 59595, 86 bytes in
    // all.
    for (size_t i = 10; i < edited.size(); i += 701)
        edited[i] ^= 0x11;
    // Puts the second half first, then the first half, then pushes 333 bytes of 0x42 in at offset
    // 1000, giving 60333 bytes.
    std::vector<uint8_t> moved(base.begin() + 30000, base.end());
    moved.insert(moved.end(), base.begin(), base.begin() + 30000);
    moved.insert(moved.begin() + 1000, 333, 0x42);
    const Case cases[] = {
        {"edits", base, edited},
        {"moved halves with an insert", base, moved},
        {"unrelated", firmwareLike(20000, 42), firmwareLike(25000, 43)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string oldPath = dir.write("old", c.old), newPath = dir.write("new", c.nw);
        ASSERT_EQ(bsdiffFile(oldPath, newPath, dir.file("ours")), 0);
        const std::optional<DecodedPatch> ours = decodeSinglePatch(TempDir::read(dir.file("ours")));
        ASSERT_TRUE(ours);

        // Our steps are repacked in the older layout. The system's bspatch rebuilding the new file
        // from them shows the steps mean the same there.
        dir.write("ours40", toThreeStreams(*ours));
        ASSERT_TRUE(run({"bspatch", oldPath, dir.file("rebuilt"), dir.file("ours40")}));
        EXPECT_EQ(TempDir::read(dir.file("rebuilt")), c.nw);

        ASSERT_TRUE(run({"bsdiff", oldPath, newPath, dir.file("theirs40")}));
        const DecodedPatch theirs = fromThreeStreams(TempDir::read(dir.file("theirs40")), c.nw.size());
        // Equal counts are asserted first, so the loop below indexes both lists in range.
        ASSERT_EQ(theirs.steps.size(), ours->steps.size());
        for (size_t i = 0; i < theirs.steps.size(); ++i) {
            const PatchStep &a = ours->steps[i], &b = theirs.steps[i];
            EXPECT_TRUE(a.add == b.add && a.copy == b.copy && a.seek == b.seek && a.diff == b.diff &&
                        a.extra == b.extra)
                << "step " << i << ": " << a.add << "," << a.copy << "," << a.seek << " vs " << b.add << ","
                << b.copy << "," << b.seek;
        }
    }
}
