/*
 * Tests FwStore, which looks in one directory for packages named model_variant_chip_version for a
 * single camera. findLatest returns the file name with the highest packed version and skips other
 * chips, "Ugsys_" files, names without a version, and directories. Equal versions are settled by
 * the build suffix. removeOthers deletes this camera's other versions together with their "Ugsys_"
 * partners and leaves every other file alone. A store missing any of its three names is disabled.
 */
#include "korvel/upgrade/fw_store.h"

#include "korvel/log/log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace korvel;
using namespace korvel::test;

namespace {

class FwStoreTest : public ::testing::Test {
protected:
    // The content is one byte; only the file names matter here.
    void touch(const std::string& name) { dir.write(name, {1}); }
    bool has(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
    TempDir dir;
    LogCapture log;
};

TEST_F(FwStoreTest, NewestVersionOfThisCamera) {
    touch("Zelvix_kite_3P_std_Hi3516CV500_1.6.1.1.bin");
    touch("Zelvix_kite_3P_std_Hi3516CV500_1.10.0.0.bin"); // 1.10 packs above 1.6, though it sorts lower
    // A name without a parsable version is never chosen.
    touch("Zelvix_kite_3P_std_Hi3516CV500_nover.bin");
    touch("Ugsys_Zelvix_kite_3P_std_Hi3516CV500_9.0.0.0.bin");
    touch("Zelvix_kite_3P_std_SSC336Q_9.0.0.0.bin");
    // A directory with a matching, higher-version name is passed over.
    std::filesystem::create_directory(dir.file("Zelvix_kite_3P_std_Hi3516CV500_9.9.9.9"));
    FwStore store("Zelvix_kite_3P", "std", "Hi3516CV500", dir.dir());
    EXPECT_EQ(store.findLatest(), "Zelvix_kite_3P_std_Hi3516CV500_1.10.0.0.bin");
    // A file for another chip is logged at debug level while the directory is scanned.
    EXPECT_TRUE(log.contains("file: Zelvix_kite_3P_std_SSC336Q_9.0.0.0.bin", kLogDebug));
}

TEST_F(FwStoreTest, EqualVersionsPreferReleaseOrTestDebug) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {{"P_v_c_1.0.0.1_a.bin", "P_v_c_1.0.0.1_b.bin"}, "P_v_c_1.0.0.1_a.bin"},
        {{"P_v_c_1.0.0.1_a.bin", "P_v_c_1.0.0.1_release.bin"}, "P_v_c_1.0.0.1_release.bin"},
        {{"P_v_c_1.0.0.1_test.bin", "P_v_c_1.0.0.1_z.bin"}, "P_v_c_1.0.0.1_test.bin"},
        {{"P_v_c_1.0.0.1_a.bin", "P_v_c_1.0.0.1_test_debug.bin"}, "P_v_c_1.0.0.1_test_debug.bin"},
        {{"P_v_c_0.0.0.0_x.bin"}, ""},
        {{"P_v_c_0.0.0.0_release.bin"}, "P_v_c_0.0.0.0_release.bin"},
    };
    for (const auto& c : cases) {
        TempDir d;
        for (const auto& n : c.names)
            d.write(n, {1});
        EXPECT_EQ(FwStore("P", "v", "c", d.dir()).findLatest(), c.expected) << c.names.back();
    }
}

TEST_F(FwStoreTest, DisabledWithoutAllThreeNames) {
    touch("P_v__1.0.0.0.bin");
    // An empty chip disables the store: findLatest returns "" and removeOthers deletes nothing.
    FwStore store("P", "v", "", dir.dir());
    EXPECT_FALSE(store.enabled());
    EXPECT_EQ(store.findLatest(), "");
    store.removeOthers("x");
    EXPECT_TRUE(has("P_v__1.0.0.0.bin"));
    // A directory that does not exist also yields "".
    EXPECT_EQ(FwStore("P", "v", "c", dir.file("absent")).findLatest(), "");
}

TEST_F(FwStoreTest, RemoveOthersTakesTheirUgsysPackagesAlong) {
    for (const char* n : {"P_v_c_1.0.0.0.bin", "Ugsys_P_v_c_1.0.0.0.bin", "P_v_c_2.0.0.0.bin",
                          "Ugsys_P_v_c_2.0.0.0.bin", "P_v_d_1.0.0.0.bin", "notes.txt"})
        touch(n);
    // Only the given name and its "Ugsys_" package survive among this camera's files; the other
    // chip's file and notes.txt stay.
    FwStore("P", "v", "c", dir.dir()).removeOthers("P_v_c_2.0.0.0.bin");
    EXPECT_FALSE(has("P_v_c_1.0.0.0.bin"));
    EXPECT_FALSE(has("Ugsys_P_v_c_1.0.0.0.bin"));
    EXPECT_TRUE(has("P_v_c_2.0.0.0.bin"));
    EXPECT_TRUE(has("Ugsys_P_v_c_2.0.0.0.bin"));
    EXPECT_TRUE(has("P_v_d_1.0.0.0.bin"));
    EXPECT_TRUE(has("notes.txt"));
}

} // namespace
