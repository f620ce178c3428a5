// System properties through the emulated vendor utility library (a name=value file), debug flags, and the
// getter's cache and retry when the library or its symbol is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "rotate_crop/system_properties.h"
#include "support/named_cases.h"
#include "support/test_env.h"

namespace {

constexpr const char* kDumpProp = "vendor.torva.rotatecrop.dump";

class PropertiesTest : public ::testing::Test {
protected:
    // The file does not exist until this is called, though the environment variable already names
    // it.
    void SetProperties(const std::string& content) { rctest::WriteFile(file_, content); }
    static std::string FakeRoot(const char* name)
    {
        return rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/" + name;
    }
    int32_t Flag(const char* name)
    {
        // 7 is neither 0 nor 1, so a call that leaves the flag unwritten fails the comparison in
        // the test.
        int32_t flag = 7;
        EXPECT_EQ(GetDebugFlag(&flag, name), 0);
        return flag;
    }

    // Keep this order: members are initialised as declared, file_ is built from dir_, and env_
    // takes its value from file_.
    rctest::TempDir dir_;
    std::string file_ = dir_.File("props.txt");
    rctest::ScopedEnv env_{"ROTATE_CROP_SYSPROP", file_.c_str()};
    rctest::LogCapture log;
};

struct FlagCase {
    const char* name;
    const char* file;
    int32_t flag;
};

// The fixture already derives from ::testing::Test, so the parameter comes from the interface
// class. TestWithParam would bring in a second Test base.
class PropertiesFlag : public PropertiesTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(PropertiesFlag, LooksAtTheFirstCharacterOnly)
{
    SetProperties(GetParam().file);
    EXPECT_EQ(Flag(kDumpProp), GetParam().flag);
    // A name that is absent, or an empty file, counts as unset and not as an error, so nothing is
    // logged.
    EXPECT_TRUE(log.Lines().empty());
}

// "10" gives 1 and "01" gives 0, so the value is not read as a number. The name has to match in
// full: a line for dump2 does not set dump.
INSTANTIATE_TEST_SUITE_P(
    DebugFlag, PropertiesFlag,
    ::testing::Values(FlagCase{"one", "vendor.torva.rotatecrop.dump=1\n", 1},
                      FlagCase{"one_then_letter", "vendor.torva.rotatecrop.dump=1x\n", 1},
                      FlagCase{"ten_crlf", "vendor.torva.rotatecrop.dump=10\r\n", 1},
                      FlagCase{"zero_one", "vendor.torva.rotatecrop.dump=01\n", 0},
                      FlagCase{"zero", "vendor.torva.rotatecrop.dump=0\n", 0},
                      FlagCase{"true_is_not_one", "vendor.torva.rotatecrop.dump=true\n", 0},
                      FlagCase{"empty_value", "vendor.torva.rotatecrop.dump=\n", 0},
                      FlagCase{"longer_name", "vendor.torva.rotatecrop.dump2=1\n", 0},
                      FlagCase{"commented_out", "# vendor.torva.rotatecrop.dump=1\n", 0},
                      FlagCase{"empty_file", "", 0},
                      // The value starts right after '='.
                      FlagCase{"blanks_around_equals", "vendor.torva.rotatecrop.dump = 1\n", 0},
                      FlagCase{"later_line_wins",
                               "vendor.torva.rotatecrop.dump=0\nvendor.torva.rotatecrop.dump=1\n", 1}),
    rctest::CaseName());

TEST_F(PropertiesTest, LongValuesAreCutAtThePlatformLimit)
{
    // 301 characters, starting with the 1 that the flag check at the end still has to find after
    // the cut.
    const std::string value = "1" + std::string(300, 'x');
    SetProperties(std::string(kDumpProp) + "=" + value + "\n");
    char buffer[128];
    std::memset(buffer, 'Z', sizeof(buffer));
    // The returned length leaves out the terminating NUL, which takes the last of the
    // kPropertyValueMax bytes.
    EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, buffer), kPropertyValueMax - 1);
    EXPECT_EQ(std::string(buffer), value.substr(0, kPropertyValueMax - 1));
    // The text and its NUL fill indexes 0 to kPropertyValueMax - 1, so this is the first byte that
    // must keep its filler.
    EXPECT_EQ(buffer[kPropertyValueMax], 'Z') << "nothing written past the limit";
    EXPECT_EQ(Flag(kDumpProp), 1);
}

TEST_F(PropertiesTest, NullArgumentsAreRefused)
{
    SetProperties("vendor.torva.rotatecrop.dump=1\n");
    char buffer[kPropertyValueMax];
    EXPECT_EQ(OHOSSystemPropertyGet(nullptr, buffer), 0);
    EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, nullptr), 0);
    EXPECT_EQ(GetDebugFlag(nullptr, kDumpProp), -995);
    // One error line for each of the three calls above. The count is taken before the null name is
    // tried, so that call cannot change it.
    EXPECT_EQ(log.Grep("E ").size(), 3u);
    // Unlike a null flag pointer, a null name is no failure for GetDebugFlag: it returns 0 and
    // writes 0 to the flag.
    EXPECT_EQ(Flag(nullptr), 0);
}

TEST_F(PropertiesTest, MissingPropertyFileReadsAsUnset)
{
    rctest::ScopedEnv noFile("ROTATE_CROP_SYSPROP", nullptr);
    // The old text must be replaced by an empty string, so a caller that ignores the length does
    // not read a stale value.
    char buffer[kPropertyValueMax] = "stale";
    EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Flag(kDumpProp), 0);
}

struct FileChange {
    const char* name;
    // Gets the file in use and a spare path in the same directory. The lambdas below convert to
    // this plain pointer because they capture nothing; kDumpOff is at namespace scope.
    void (*change)(const std::string& file, const std::string& other);
    int32_t flag;
};

class PropertiesFileChange : public PropertiesTest, public ::testing::WithParamInterface<FileChange> {};

// The store keeps its file open between reads; whatever is done to the file in between shows in the next one.
TEST_P(PropertiesFileChange, NextReadSeesTheFileAsItIsNow)
{
    SetProperties(std::string(kDumpProp) + "=1\n");
    // This read makes the store open the file. Without it the change would come first, and the
    // test would not cover a file that is already open.
    ASSERT_EQ(Flag(kDumpProp), 1);
    GetParam().change(file_, dir_.File("other.txt"));
    EXPECT_EQ(Flag(kDumpProp), GetParam().flag);
}

const std::string kDumpOff = std::string(kDumpProp) + "=0\n";

INSTANTIATE_TEST_SUITE_P(
    PropertiesTest, PropertiesFileChange,
    ::testing::Values(
        FileChange{"rewritten_in_place", [](const std::string& file, const std::string&) {
                       rctest::WriteFile(file, kDumpOff);
                   }, 0},
        FileChange{"grown_past_a_page", [](const std::string& file, const std::string&) {
                       // The comment line and its newline take 5001 bytes, so the property lies
                       // beyond the first 4096 bytes.
                       rctest::WriteFile(file, std::string(5000, '#') + "\n" + kDumpProp + "=1\n");
                   }, 1},
        FileChange{"removed", [](const std::string& file, const std::string&) { std::remove(file.c_str()); }, 0},
        FileChange{"replaced_under_its_name", [](const std::string& file, const std::string& other) {
                       rctest::WriteFile(other, kDumpOff);
                       // The name now leads to a different file, while a descriptor opened earlier
                       // still refers to the old one with the value 1.
                       std::rename(other.c_str(), file.c_str());
                   }, 0},
        FileChange{"another_file_named", [](const std::string&, const std::string& other) {
                       rctest::WriteFile(other, kDumpOff);
                       // The first file still says 1, so a 0 proves that the variable is looked up
                       // again on the next read.
                       setenv("ROTATE_CROP_SYSPROP", other.c_str(), 1);
                   }, 0}),
    rctest::CaseName());

TEST_F(PropertiesTest, NamesNeverSpanTwoLines)
{
    // The bytes of the wanted name stand in the file right before "=1", but on two lines. A plain
    // search through the whole text would wrongly find them.
    SetProperties("a\nb=1\n");
    char buffer[kPropertyValueMax];
    EXPECT_EQ(OHOSSystemPropertyGet("a\nb", buffer), 0);
}

TEST_F(PropertiesTest, AStolenDescriptorIsNeitherReadNorClosed)
{
    const std::string on = std::string(kDumpProp) + "=1\n";
    const std::string other = dir_.File("other.txt");
    // The store's descriptor closed behind its back and reused for another file: not read, not closed.
    SetProperties(on);
    setenv("ROTATE_CROP_SYSPROP", file_.c_str(), 1);
    ASSERT_EQ(Flag(kDumpProp), 1);
    // The two files hold different values, so the flag tells which of them was read.
    rctest::WriteFile(other, std::string(kDumpProp) + "=0\n");
    const int stolen = rctest::StealDescriptor(file_, other);
    ASSERT_GE(stolen, 0);
    EXPECT_EQ(Flag(kDumpProp), 1);
    // The number still belongs to the other file, so the store did not close a descriptor that is
    // no longer its own.
    EXPECT_EQ(rctest::DescriptorOf(other), stolen);
    close(stolen);
}

// A missing library is reported on every call and retried; once resolved the getter stays cached even
// when the library can no longer be found. One process: the cache is process-wide.
TEST_F(PropertiesTest, GetterIsRetriedUntilResolvedThenCached)
{
    // Needs a process in which no earlier read has resolved the getter. With a cached one, neither
    // failure below would occur.
    SetProperties("vendor.torva.rotatecrop.dump=1\n");
    const std::string deviceRoot = rctest::EnvOr("ROTATE_CROP_ROOT", "");
    rctest::TempDir emptyRoot;
    char buffer[kPropertyValueMax];
    {
        rctest::ScopedEnv root("ROTATE_CROP_ROOT", emptyRoot.Path().c_str());
        EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, buffer), 0);
        EXPECT_EQ(Flag(kDumpProp), 0);
        auto lines = log.Grep("Cannot dlopen /vendor/lib64/libkro_utils.so. reason: ");
        // Two calls, two reports: a failed lookup is not remembered. The flag call still succeeds
        // and gives 0.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("E ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("system_properties.cpp, OHOSSystemPropertyGet, "), std::string::npos) << lines[0];
    }
    {
        // Here the library is found but lacks the symbol, which is the second way to fail and is
        // retried as well.
        rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_no_getter").c_str());
        EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, buffer), 0);
        EXPECT_EQ(Flag(kDumpProp), 0);
        EXPECT_EQ(log.Grep("Cannot resolve __system_property_get().").size(), 2u);
    }
    ASSERT_FALSE(deviceRoot.empty());
    // Both replaced roots have gone out of scope, so this call finds the real library and fills
    // the cache.
    EXPECT_EQ(Flag(kDumpProp), 1);
    log.Clear();
    // The root is empty again, as in the first block, but now the value is still read and no error
    // is logged.
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", emptyRoot.Path().c_str());
    EXPECT_EQ(Flag(kDumpProp), 1);
    EXPECT_TRUE(log.Lines().empty()) << "a cached getter opens nothing";
}

TEST_F(PropertiesTest, IntPropertyConsultsNoStore)
{
    // Both names are in the file with ordinary numbers, 3 and 1, so INT32_MIN shows that the file
    // was not consulted.
    SetProperties("ro.logsystem.usertype=3\nvendor.debug.torva.openlog=1\n");
    EXPECT_EQ(QoC::GetIntProperty("ro.logsystem.usertype"), INT32_MIN);
    EXPECT_EQ(QoC::GetIntProperty("vendor.debug.torva.openlog"), INT32_MIN);
    EXPECT_STREQ(g_openclProfilerProp, "persist.vendor.debug.torva.opencl_profiler_switch");
}

}  // namespace
