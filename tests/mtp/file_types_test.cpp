// Upload classification by extension, listing types by object format, and the date texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "korvel/mtp/file_types.h"
#include "korvel/mtp/ptp_dataset.h"

using namespace korvel::mtp;

// Matching ignores case, as photo.JPG, clip.MP4 and song.Mp3 show, and a dot in a directory name,
// as in /tmp/dir.v2/readme, does not count as the file's extension.
TEST(MtpFileTypes, UploadClassificationByExtension) {
    const struct {
        const char* path;
        UploadKind kind;
    } cases[] = {
        {"photo.JPG", UploadKind::Image},
        {"a.gif", UploadKind::Image}, // the image list is tested first
        {"x.pg", UploadKind::Image},  // "pg" occurs inside "jpg"
        {"clip.MP4", UploadKind::Video},
        {"song.Mp3", UploadKind::Audio},
        {"/tmp/dir.v2/readme", UploadKind::Unspecified},
        {"readme", UploadKind::Unspecified},
        {"firmware.bin", UploadKind::Unspecified},
        {"trailing.", UploadKind::Unspecified}, // an empty extension matches nothing
        {"archive.tar.gz", UploadKind::Unspecified},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyUpload(c.path), c.kind) << c.path;
}

// Formats can share a type, as 0xB982 and 0x300A both give 1, and unlisted ones such as 0x0000
// fall to 8.
TEST(MtpFileTypes, ListingTypeOfFormat) {
    const struct {
        uint16_t format;
        int type;
    } cases[] = {{0x3001, 0}, {0xB982, 1}, {0x300A, 1}, {0x3009, 2}, {0x3008, 2}, {0x3801, 3},
                 {0x380B, 3}, {0x3004, 4}, {0x3000, 5}, {0x3002, 8}, {0x0000, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(fileTypeOfFormat(c.format), c.type) << std::hex << c.format;
}

// Zone and locale are pinned so the texts do not depend on the machine; offsets are folded into
// UTC, so 16:30:05+0200 and 09:30:05-0500 both print 14:30:05, and a fraction or a Z is dropped.
TEST(MtpFileTypes, DatesInTheUsersFormatAndZone) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("LC_ALL", "C", 1);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"20260615T143005", "06/15/26 14:30:05"},
        {"20260615T143005.7", "06/15/26 14:30:05"},
        {"20260615T143005Z", "06/15/26 14:30:05"},
        {"20260615T163005+0200", "06/15/26 14:30:05"},
        {"20260615T093005-0500", "06/15/26 14:30:05"},
        {"", ""},
        {"2026-06-15 14:30", ""},
        {"20261315T143005", ""},
        {"20260615T143005+02", ""},
        {"20260615X143005", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPtpDate(c.in), c.out) << c.in;
    ::unsetenv("LC_ALL");
}

TEST(PtpDataset, ObjectInfoAndStringBytes) {
    ObjectInfo info;
    info.storageId = 0x00010001;
    info.format = 0x3801;
    info.compressedSize = 0x1234;
    info.parent = 0xFFFFFFFF;
    info.fileName = "a.jpg";
    const std::vector<uint8_t> bytes = encodeObjectInfo(info);
    // 52 fixed bytes, then "a.jpg" as 6 UTF-16 units with its count, then three empty strings.
    ASSERT_EQ(bytes.size(), 52u + 1 + 12 + 3);
    // Little-endian head: storage 0x00010001 as 01 00 01 00, format 0x3801 as 01 38, two zero
    // bytes, then size 0x1234 as 34 12 00 00.
    const std::vector<uint8_t> head{0x01, 0x00, 0x01, 0x00, 0x01, 0x38, 0, 0, 0x34, 0x12, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), head);
    // Bytes 38 to 41 carry the parent 0xFFFFFFFF.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 38, bytes.begin() + 42),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // The count 6 is five characters plus the zero terminator, each unit two little-endian bytes.
    const std::vector<uint8_t> name{6, 'a', 0, '.', 0, 'j', 0, 'p', 0, 'g', 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 52, bytes.begin() + 65), name);

    // A name outside the basic plane travels as a surrogate pair and comes back whole.
    korvel::ByteWriter w;
    writePtpString(w, "\xF0\x9F\x93\xB7.jpg"); // U+1F4F7
    const std::vector<uint8_t> s = w.take();
    // 0x1F4F7 minus 0x10000 is 0xF4F7; its top ten bits give the high half 0xD83D and its low ten
    // bits the low half 0xDCF7, and the count 7 is those two units, four for ".jpg" and the
    // terminator.
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 5),
              (std::vector<uint8_t>{7, 0x3D, 0xD8, 0xF7, 0xDC}));
    korvel::ByteReader r(s);
    EXPECT_EQ(readPtpString(r), "\xF0\x9F\x93\xB7.jpg");

    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{3, 'a', 0, 'b', 0, 'c', 0}, // unterminated
                                            std::vector<uint8_t>{3, 'a', 0, 0, 0},           // cut short
                                            std::vector<uint8_t>{2, 0x00, 0xDC, 0, 0}}) {    // lone low half
        korvel::ByteReader br(bad);
        EXPECT_FALSE(readPtpString(br));
    }
}
