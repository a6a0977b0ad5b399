// MtpDevice's file access against camsim's PTP responder: paths, the current directory, listings, copies both
// ways, folders, delete and rename.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>

#include "mtp_rig.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

// Keeps the listing's order, so comparisons against these vectors also check the order entries
// arrive in.
std::vector<std::string> names(const std::list<MtpFileInfo>& files) {
    std::vector<std::string> out;
    for (const MtpFileInfo& f : files)
        out.push_back(f.fileName);
    return out;
}

// A failed getCurrentDir is recorded by the EXPECT, but the test goes on with whatever p holds.
std::string currentDir(MtpDevice& d) {
    std::string p;
    EXPECT_EQ(d.getCurrentDir(p), 0);
    return p;
}

} // namespace

// Backslashes serve as separators, and getParentDir gives only the parent's name, DCIM for
// /DCIM/clips/, or "/" when the parent is the root.
TEST(MtpFiles, CurrentDirectoryStartsAtTheRootAndFollowsPaths) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    EXPECT_EQ(currentDir(*r.device), "/");
    std::string parent;
    EXPECT_EQ(r.device->getParentDir(parent), 0);
    EXPECT_EQ(parent, "/");

    ASSERT_EQ(r.device->setCurrentDir("DCIM\\clips"), 0);
    EXPECT_EQ(currentDir(*r.device), "/DCIM/clips/");
    EXPECT_EQ(r.device->getParentDir(parent), 0);
    EXPECT_EQ(parent, "DCIM");
    EXPECT_EQ(currentDir(*r.device), "/DCIM/clips/"); // asking for the parent does not move

    ASSERT_EQ(r.device->setCurrentDir(".."), 0);
    EXPECT_EQ(currentDir(*r.device), "/DCIM/");
    EXPECT_EQ(r.device->getParentDir(parent), 0);
    EXPECT_EQ(parent, "/");

    // Refused: a missing directory, a file, an empty path; the current directory stays.
    for (const char* bad : {"missing", "/DCIM/photo.jpg", "", "/DCIM/Clips"})
        EXPECT_EQ(r.device->setCurrentDir(bad), -1) << bad;
    EXPECT_EQ(currentDir(*r.device), "/DCIM/");

    // Going up from the root stays at the root, so "/../.." ends at "/".
    ASSERT_EQ(r.device->setCurrentDir("/../.."), 0);
    EXPECT_EQ(currentDir(*r.device), "/");
}

TEST(MtpFiles, PathSpellingsResolveAlike) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    ASSERT_EQ(r.device->setCurrentDir("/DCIM"), 0);
    // Each spelling, read from /DCIM, mixes absolute and relative forms, doubled or trailing
    // slashes, "." and ".." segments and either separator, and all must list the same single file.
    for (const char* path : {"/DCIM/clips", "\\DCIM\\clips", "clips", "./clips/", "//DCIM//clips/",
                             "/DCIM/./clips", "../DCIM/clips", "clips/../clips", "\\DCIM/clips\\"}) {
        std::list<MtpFileInfo> files;
        ASSERT_EQ(r.device->getDirFileInfo(path, files), 0) << path;
        EXPECT_EQ(names(files), std::vector<std::string>{"clip1.mp4"}) << path;
    }
}

// Zone and locale are pinned so the dates read back from the storage file print the same on any
// machine.
TEST(MtpFiles, ListingAppendsAndAMissingDirectoryLeavesTheListAlone) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("LC_ALL", "C", 1);
    MtpRig r;
    // 2026-06-15 14:30:05 UTC.
    const struct utimbuf when { 1781533805, 1781533805 };
    ASSERT_EQ(::utime((r.storage.path() / "notes.txt").c_str(), &when), 0);
    ASSERT_TRUE(r.device->open());

    // The list starts with one entry so the test can show that listings append to it, and that a
    // failed listing adds nothing.
    std::list<MtpFileInfo> files(1);
    files.front().fileName = "kept";
    EXPECT_EQ(r.device->getDirFileInfo("/nope", files), -1);
    EXPECT_EQ(names(files), std::vector<std::string>{"kept"});
    EXPECT_TRUE(r.log.contains("dir does not exist: /nope"));

    ASSERT_EQ(r.device->getDirFileInfo("/", files), 0);
    ASSERT_EQ(r.device->getDirFileInfo("/DCIM", files), 0);
    // The root listing comes first, then DCIM's, each after what the list already held.
    ASSERT_EQ(names(files), (std::vector<std::string>{"kept", "DCIM", "notes.txt", "clips", "photo.jpg"}));
    auto it = std::next(files.begin());
    EXPECT_EQ(it->fileType, 0); // folder
    ++it;
    EXPECT_EQ(it->fileType, 4); // text: document
    EXPECT_EQ(it->fileSize, 2);
    EXPECT_EQ(it->createDate, "06/15/26 14:30:05");
    EXPECT_EQ(it->modifyDate, "06/15/26 14:30:05");
    EXPECT_FALSE(it->objId.empty());
    ++it;
    EXPECT_EQ(it->fileType, 0);
    ++it;
    EXPECT_EQ(it->fileType, 3); // image
    EXPECT_EQ(it->fileSize, 300);
    ::unsetenv("LC_ALL");
}

// The expected formats line up with classifyUpload's kinds: the image names expect 0x3801, the
// audio one 0x3009, and both the video file and the unclassified firmware file 0x3000.
TEST(MtpFiles, UploadsAreDeclaredByTheirExtension) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    const struct {
        const char* name;
        uint16_t format;
    } cases[] = {
        {"clip.MP4", 0x3000}, // video goes without a format of its own
        {"photo.JPG", 0x3801},        {"a.gif", 0x3801}, {"x.pg", 0x3801}, {"song.mp3", 0x3009},
        {"Dev_Firmware.bin", 0x3000},
    };
    for (const auto& c : cases) {
        const std::string local = r.local.write(c.name, {1, 2, 3});
        ASSERT_EQ(r.device->copyFileToDir(local, "/DCIM/", {}), 0) << c.name;
        // Each case adds one upload, so the last recorded one belongs to this case.
        const camsim::PtpUpload up = r.responder->uploads().back();
        EXPECT_EQ(up.name, c.name);
        EXPECT_EQ(up.format, c.format) << c.name;
        EXPECT_EQ(readFile(r.storage.path() / "DCIM" / c.name), (std::vector<uint8_t>{1, 2, 3}));
    }
    // Into a file or a missing folder nothing goes.
    const std::string local = r.local.write("z.bin", {1});
    // The target "/notes.txt/" names a file rather than a folder.
    EXPECT_EQ(r.device->copyFileToDir(local, "/notes.txt/", {}), -1);
    EXPECT_EQ(r.device->copyFileToDir(local, "/missing/", {}), -1);
    // Here the local source file itself does not exist.
    EXPECT_EQ(r.device->copyFileToDir(r.local.file("absent.bin"), "/", {}), -1);
    EXPECT_FALSE(fs::exists(r.storage.path() / "z.bin"));
}

TEST(MtpFiles, FileCopiedToTheCameraAndBackIsByteIdentical) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    // Several transfer pieces, with a short last one.
    std::vector<uint8_t> bytes(700 * 1024 + 13);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        // A fixed-seed linear congruential sequence, taking bits 16 to 23 of each state, so the
        // content is repeatable and a piece written at the wrong offset would not match.
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    const std::string local = r.local.write("big.bin", bytes);
    std::vector<int> up, down;
    ASSERT_EQ(r.device->copyFileToDir(local, "/DCIM/",
                                      [&](const std::string& t, int p) {
                                          // The upload's progress callback gets an empty text with
                                          // each percentage.
                                          EXPECT_TRUE(t.empty());
                                          up.push_back(p);
                                      }),
              0);
    EXPECT_EQ(readFile(r.storage.path() / "DCIM" / "big.bin"), bytes);

    const std::string back = r.local.file("back.bin");
    // The source path uses backslashes, which resolve like slashes.
    ASSERT_EQ(r.device->copyFileFromDir("\\DCIM\\big.bin", back,
                                        [&](const std::string&, int p) { down.push_back(p); }),
              0);
    EXPECT_EQ(readFile(back), bytes);
    // Both directions must report at least three times, never go backwards and finish at 100.
    for (const auto* progress : {&up, &down}) {
        ASSERT_GE(progress->size(), 3u);
        EXPECT_TRUE(std::is_sorted(progress->begin(), progress->end()));
        EXPECT_EQ(progress->back(), 100);
    }

    // A missing object or a folder copies nothing and leaves no local file.
    EXPECT_EQ(r.device->copyFileFromDir("/DCIM/none.bin", r.local.file("none.bin"), {}), -1);
    EXPECT_EQ(r.device->copyFileFromDir("/DCIM", r.local.file("dir.bin"), {}), -1);
    EXPECT_FALSE(fs::exists(r.local.file("none.bin")));
    EXPECT_FALSE(fs::exists(r.local.file("dir.bin")));
}

TEST(MtpFiles, CreateDeleteAndRename) {
    MtpRig r;
    ASSERT_TRUE(r.device->open());
    const fs::path root = r.storage.path();

    ASSERT_EQ(r.device->createDir("new", "/DCIM"), 0);
    EXPECT_TRUE(fs::is_directory(root / "DCIM" / "new"));
    EXPECT_EQ(r.device->createDir("new", "/DCIM"), -1); // the camera refuses a second one
    EXPECT_EQ(r.device->createDir("x", "/missing"), -1);
    EXPECT_EQ(r.device->createDir("x", "/notes.txt"), -1);
    // An empty folder name is refused even under the root.
    EXPECT_EQ(r.device->createDir("", "/"), -1);

    ASSERT_EQ(r.device->renameFile("/DCIM/photo.jpg", "p2.jpg"), 0);
    EXPECT_TRUE(fs::exists(root / "DCIM" / "p2.jpg"));
    EXPECT_FALSE(fs::exists(root / "DCIM" / "photo.jpg"));
    // Names that would leave the folder are the camera's to refuse.
    EXPECT_EQ(r.device->renameFile("/DCIM/p2.jpg", "../p3.jpg"), -1);
    EXPECT_FALSE(fs::exists(root / "p3.jpg"));
    EXPECT_EQ(r.device->renameFile("/DCIM/none.jpg", "p4.jpg"), -1);
    // A name the camera does not let us write: nothing changes, and that is not a failure.
    r.responder->setFileNamesWritable(false);
    // The rename returns 0 while the file keeps its old name; the camera's refusal shows only in
    // the log.
    EXPECT_EQ(r.device->renameFile("/DCIM/p2.jpg", "p5.jpg"), 0);
    EXPECT_TRUE(fs::exists(root / "DCIM" / "p2.jpg"));
    EXPECT_TRUE(r.log.contains("This property cannot be changed/updated"));

    // Deleting a folder takes everything below it; a current directory inside it falls back to the root.
    ASSERT_EQ(r.device->setCurrentDir("/DCIM/clips"), 0);
    ASSERT_EQ(r.device->deleteFile("/DCIM"), 0);
    EXPECT_FALSE(fs::exists(root / "DCIM"));
    EXPECT_EQ(currentDir(*r.device), "/");
    EXPECT_EQ(r.device->deleteFile("/DCIM"), -1);
    // The root itself cannot be deleted.
    EXPECT_EQ(r.device->deleteFile("/"), -1);
    // A relative name is resolved against the current directory, which is the root again after the
    // fallback.
    ASSERT_EQ(r.device->deleteFile("notes.txt"), 0);
    // Once DCIM and notes.txt are gone, the storage root holds nothing.
    EXPECT_TRUE(fs::is_empty(root));
}

// Before open every call fails; after the simulator unplugs the device, listing and sending fail
// and the list gets no partial entries.
TEST(MtpFiles, EverythingFailsBeforeOpenAndAfterUnplug) {
    MtpRig r;
    std::list<MtpFileInfo> files;
    std::string text;
    EXPECT_EQ(r.device->getDirFileInfo("/", files), -1);
    EXPECT_EQ(r.device->getParentDir(text), -1);
    EXPECT_EQ(r.device->setCurrentDir("/"), -1);
    EXPECT_EQ(r.device->openSdWritePermission(), -1);
    const uint8_t frame[4] = {1, 2, 3, 4};
    EXPECT_EQ(r.device->sendMessage(frame, sizeof frame), -1);

    ASSERT_TRUE(r.device->open());
    r.sim->unplug(r.id);
    EXPECT_EQ(r.device->getDirFileInfo("/DCIM", files), -1);
    EXPECT_EQ(r.device->sendMessage(frame, sizeof frame), -1);
    EXPECT_TRUE(files.empty());
}

// The rig is running, yet a device made from a path the simulator does not serve fails to open and
// reports itself not open.
TEST(MtpFiles, OpenFailsWithoutTheDevice) {
    MtpRig r;
    MtpDevice other(L"\\\\?\\USB#VID_3564&PID_FEF6#NOBODY#PORTABLE");
    EXPECT_FALSE(other.open());
    EXPECT_FALSE(other.isOpen());
}
