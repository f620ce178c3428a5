// System properties through the emulated vendor utility library (a name=value file), debug flags, and the
// getter's cache and retry when the library or its symbol is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "rotate_crop/system_properties.h"
#include "support/test_env.h"

namespace {

constexpr const char* kDumpProp = "vendor.torva.rotatecrop.dump";

// Members initialise in declaration order: file_ needs dir_, and env_ needs file_. Reordering them
// would point the property variable at a path that has not been built yet.
class PropertiesTest : public ::testing::Test {
protected:
    void SetProperties(const std::string& content) { rctest::WriteFile(file_, content); }
    static std::string FakeRoot(const char* name)
    {
        return rctest::EnvOr("ROTATE_CROP_TEST_BINARY_DIR", ".") + "/fakes/" + name;
    }
    int32_t Flag(const char* name)
    {
        // Starts at 7, which no case expects, so a GetDebugFlag that returns 0 without storing a
        // result still fails the comparison in the caller.
        int32_t flag = 7;
        EXPECT_EQ(GetDebugFlag(&flag, name), 0);
        return flag;
    }

    rctest::TempDir dir_;
    std::string file_ = dir_.File("props.txt");
    rctest::ScopedEnv env_{"ROTATE_CROP_SYSPROP", file_.c_str()};
    rctest::LogCapture log;
};

TEST_F(PropertiesTest, DebugFlagLooksAtTheFirstCharacterOnly)
{
    struct Case {
        const char* line;
        int32_t flag;
    };
    // The first character after '=' decides: "10\r\n" reads as 1 and "01" as 0. A longer name such
    // as dump2 must not match its prefix, and a line that starts with '#' does not set the
    // property.
    const Case cases[] = {
        {"vendor.torva.rotatecrop.dump=1\n", 1},      {"vendor.torva.rotatecrop.dump=1x\n", 1},
        {"vendor.torva.rotatecrop.dump=10\r\n", 1},   {"vendor.torva.rotatecrop.dump=01\n", 0},
        {"vendor.torva.rotatecrop.dump=0\n", 0},      {"vendor.torva.rotatecrop.dump=true\n", 0},
        {"vendor.torva.rotatecrop.dump=\n", 0},       {"vendor.torva.rotatecrop.dump2=1\n", 0},
        {"# vendor.torva.rotatecrop.dump=1\n", 0},    {"", 0},
        {"vendor.torva.rotatecrop.dump = 1\n", 0},  // the value starts right after '='
        {"vendor.torva.rotatecrop.dump=0\nvendor.torva.rotatecrop.dump=1\n", 1},  // the later line wins
    };
    for (const Case& c : cases) {
        SetProperties(c.line);
        EXPECT_EQ(Flag(kDumpProp), c.flag) << "file: " << c.line;
    }
    // Unset, empty and odd values are ordinary input, so none of the rounds may leave a log line.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PropertiesTest, LongValuesAreCutAtThePlatformLimit)
{
    // 301 characters in all, with '1' in front so the flag check at the end still has a deciding
    // character after the cut.
    const std::string value = "1" + std::string(300, 'x');
    SetProperties(std::string(kDumpProp) + "=" + value + "\n");
    // Must stay larger than kPropertyValueMax: the check on the byte at that index reads inside
    // this array. The 'Z' fill also exposes a missing terminator, because the string built from
    // the buffer would then run on.
    char buffer[128];
    std::memset(buffer, 'Z', sizeof(buffer));
    // The returned length leaves out the terminator, which takes the last of the kPropertyValueMax
    // bytes.
    EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, buffer), kPropertyValueMax - 1);
    EXPECT_EQ(std::string(buffer), value.substr(0, kPropertyValueMax - 1));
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
    // The three refused calls above leave three error lines in all. The count is taken before the
    // null name is tried, so that call cannot affect it.
    EXPECT_EQ(log.Grep("E ").size(), 3u);
    // A null name is not an error for GetDebugFlag: it still returns 0 and stores 0, unlike a null
    // output pointer, which gives -995.
    EXPECT_EQ(Flag(nullptr), 0);
}

TEST_F(PropertiesTest, MissingPropertyFileReadsAsUnset)
{
    rctest::ScopedEnv noFile("ROTATE_CROP_SYSPROP", nullptr);
    // Filled beforehand to show that a failed lookup empties the buffer instead of leaving the
    // caller's old text in it.
    char buffer[kPropertyValueMax] = "stale";
    EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Flag(kDumpProp), 0);
}

// The store keeps its file open between reads; whatever is done to the file in between shows in the next one.
TEST_F(PropertiesTest, EachReadSeesTheFileAsItIsNow)
{
    const std::string on = std::string(kDumpProp) + "=1\n";
    const std::string other = dir_.File("other.txt");
    struct Case {
        const char* name;
        std::function<void()> change;
        int32_t flag;
    };
    // Every change starts from a file that reads as 1. In the grown file the property line begins
    // at offset 5001, so a reader that stopped after 4096 bytes would report 0.
    const Case cases[] = {
        {"rewritten in place", [&] { SetProperties(std::string(kDumpProp) + "=0\n"); }, 0},
        {"grown past a page", [&] { SetProperties(std::string(5000, '#') + "\n" + on); }, 1},
        {"removed", [&] { std::remove(file_.c_str()); }, 0},
        {"replaced under its name", [&] {
             rctest::WriteFile(other, std::string(kDumpProp) + "=0\n");
             std::rename(other.c_str(), file_.c_str());
         }, 0},
        {"another file named", [&] {
             // The first file still says 1, so a 0 can only come from the newly named one.
             rctest::WriteFile(other, std::string(kDumpProp) + "=0\n");
             setenv("ROTATE_CROP_SYSPROP", other.c_str(), 1);
         }, 0},
    };
    for (const Case& c : cases) {
        // Written anew in each round, because the changes rewrite, remove or replace the file.
        SetProperties(on);
        setenv("ROTATE_CROP_SYSPROP", file_.c_str(), 1);
        ASSERT_EQ(Flag(kDumpProp), 1) << c.name;
        c.change();
        EXPECT_EQ(Flag(kDumpProp), c.flag) << c.name;
    }
    SetProperties("a\nb=1\n");
    char buffer[kPropertyValueMax];
    EXPECT_EQ(OHOSSystemPropertyGet("a\nb", buffer), 0) << "a name never spans two lines";
    // The store's descriptor closed behind its back and reused for another file: not read, not closed.
    SetProperties(on);
    // The last table case left the variable on the other file; the descriptor check needs it back
    // on file_.
    setenv("ROTATE_CROP_SYSPROP", file_.c_str(), 1);
    ASSERT_EQ(Flag(kDumpProp), 1);
    // The two files disagree on purpose: reading through the reused descriptor would give 0
    // instead of 1.
    rctest::WriteFile(other, std::string(kDumpProp) + "=0\n");
    const int stolen = rctest::StealDescriptor(file_, other);
    ASSERT_GE(stolen, 0);
    EXPECT_EQ(Flag(kDumpProp), 1);
    // The same number still refers to the other file, so the store did not close a descriptor it
    // no longer owns. The test closes it itself.
    EXPECT_EQ(rctest::DescriptorOf(other), stolen);
    close(stolen);
}

// A missing library is reported on every call and retried; once resolved the getter stays cached even
// when the library can no longer be found. One process: the cache is process-wide.
TEST_F(PropertiesTest, GetterIsRetriedUntilResolvedThenCached)
{
    // The failing stages must come before the first successful lookup in the process, since a
    // cached getter would hide the missing library and symbol.
    SetProperties("vendor.torva.rotatecrop.dump=1\n");
    const std::string deviceRoot = rctest::EnvOr("ROTATE_CROP_ROOT", "");
    rctest::TempDir emptyRoot;
    char buffer[kPropertyValueMax];
    {
        rctest::ScopedEnv root("ROTATE_CROP_ROOT", emptyRoot.Path().c_str());
        EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, buffer), 0);
        EXPECT_EQ(Flag(kDumpProp), 0);
        auto lines = log.Grep("Cannot dlopen /vendor/lib64/libkro_utils.so. reason: ");
        // Two lines, one for the direct call and one for the lookup inside Flag: a failure is not
        // remembered.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("E ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("system_properties.cpp, OHOSSystemPropertyGet, "), std::string::npos) << lines[0];
    }
    {
        // Here the library loads but lacks the symbol, so the message changes from dlopen to
        // resolve, and again appears once per call.
        rctest::ScopedEnv root("ROTATE_CROP_ROOT", FakeRoot("root_no_getter").c_str());
        EXPECT_EQ(OHOSSystemPropertyGet(kDumpProp, buffer), 0);
        EXPECT_EQ(Flag(kDumpProp), 0);
        EXPECT_EQ(log.Grep("Cannot resolve __system_property_get().").size(), 2u);
    }
    ASSERT_FALSE(deviceRoot.empty());
    // Both overrides have ended, so the root is the original one again and this call fills the
    // cache.
    EXPECT_EQ(Flag(kDumpProp), 1);
    log.Clear();
    rctest::ScopedEnv root("ROTATE_CROP_ROOT", emptyRoot.Path().c_str());
    EXPECT_EQ(Flag(kDumpProp), 1);
    EXPECT_TRUE(log.Lines().empty()) << "a cached getter opens nothing";
}

TEST_F(PropertiesTest, IntPropertyConsultsNoStore)
{
    SetProperties("ro.logsystem.usertype=3\nvendor.debug.torva.openlog=1\n");
    // The file holds 3 for this name, yet the result is INT32_MIN, so the stored value plays no
    // part.
    EXPECT_EQ(QoC::GetIntProperty("ro.logsystem.usertype"), INT32_MIN);
    EXPECT_EQ(QoC::GetIntProperty("vendor.debug.torva.openlog"), INT32_MIN);
    EXPECT_STREQ(g_openclProfilerProp, "persist.vendor.debug.torva.opencl_profiler_switch");
}

}  // namespace
