// Debug dumps and the row writer on real files: a device root of the test's own with the build tree's
// vendor libraries and a dump directory, and the dump property switched through the property file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rotate_crop/rotate_utils.h"
#include "support/named_cases.h"
#include "support/sample_index.h"
#include "support/test_env.h"

namespace {

// Each test works in a temporary device root, so dumps land in a directory it can fill, empty or
// remove. Tests switch dumping through the property file and read the result back through
// DumpFile.
class DumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string vendor = deviceRoot_ + "/vendor";
        // The real root's vendor directory is linked in, since ROTATE_CROP_ROOT now names the
        // temporary root and the libraries would not be found there otherwise.
        ASSERT_EQ(symlink(vendor.c_str(), root_.File("vendor").c_str()), 0);
        // mkdir creates no parents, so each level has to be made before the one below it.
        mkdir(root_.File("data").c_str(), 0755);
        mkdir(root_.File("data/vendor").c_str(), 0755);
        mkdir(root_.File("data/vendor/camera").c_str(), 0755);
        mkdir(root_.File("data/vendor/camera/img").c_str(), 0755);
    }
    // Writes the file anew with this single property, so a second call replaces the earlier value.
    void SetDump(const char* value) { rctest::WriteFile(props_, std::string("vendor.torva.rotatecrop.dump=") + value); }
    std::string DumpFile(const std::string& name) const { return root_.File("data/vendor/camera/img/" + name); }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    // A frame whose every byte tells its row and column, with padding bytes marked 0xEE.
    static std::vector<uint8_t> Frame(int width, int rows, int stride)
    {
        std::vector<uint8_t> frame(rctest::At(rows, stride), 0xEE);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < width; ++c) {
                // The step of 7 makes neighbouring rows differ in the same column, so a dump that
                // starts a row at the wrong place shows up. The cast keeps the low byte: row 40,
                // column 0 gives 280, stored as 24.
                frame[rctest::At(r, stride, c)] = static_cast<uint8_t>(r * 7 + c);
            }
        }
        return frame;
    }
    // The file content a correct dump must have: the first width bytes of each row, with the
    // stride used only to find where the row starts.
    static std::string Packed(const std::vector<uint8_t>& frame, int width, int rows, int stride)
    {
        std::string packed;
        for (int r = 0; r < rows; ++r) {
            packed.append(reinterpret_cast<const char*>(frame.data()) + rctest::At(r, stride), static_cast<size_t>(width));
        }
        return packed;
    }

    // The order of these members matters, as they are initialized from top to bottom: the real
    // root must be read before rootEnv_ redirects the variable, and root_ and props_ must exist
    // before their paths are used. Destruction runs the other way, so both environment objects go
    // before the directory does.
    const std::string deviceRoot_ = rctest::EnvOr("ROTATE_CROP_ROOT", "");
    rctest::TempDir root_;
    rctest::ScopedEnv rootEnv_{"ROTATE_CROP_ROOT", root_.Path().c_str()};
    std::string props_ = root_.File("props.txt");
    rctest::ScopedEnv propsEnv_{"ROTATE_CROP_SYSPROP", props_.c_str()};
    rctest::LogCapture log;
};

TEST_F(DumpTest, YuvDumpDropsRowPadding)
{
    SetDump("1");
    // An NV12 frame has height * 3 / 2 rows: 30 of luma and 15 of interleaved chroma make 45.
    const int width = 40, height = 30, stride = 64, rows = 45;
    auto frame = Frame(width, rows, stride);
    DumpBufTofile(frame.data(), true, width, height, stride, "_raw_rotate_cropInput");
    // The name carries the format flag, width, height and stride, then the suffix; the suffix
    // brings its own underscore, hence the double one.
    const std::string name = DumpFile("isYUV1_w40_h30_s64__raw_rotate_cropInput.yuv");
    // Compared inside EXPECT_TRUE, so a failure does not print the binary content.
    EXPECT_TRUE(rctest::ReadFile(name) == Packed(frame, width, rows, stride));
    EXPECT_EQ(rctest::ReadFile(name).size(), 40u * 45u);
    EXPECT_TRUE(log.Contains("rotate_utils.cpp, DumpBufTofile, "));
    EXPECT_TRUE(log.Contains("Dump file path: " + name));
    EXPECT_TRUE(log.Contains("fwrite to [" + name + "] over "));
}

TEST_F(DumpTest, SinglePlaneWritesHeightRowsAndReplacesTheLastDump)
{
    // Text after the 1 does not switch dumps off, whereas "01" in the switched-off cases does not
    // switch them on.
    SetDump("1x");
    const int width = 33, height = 9, stride = 48;
    auto frame = Frame(width, height, stride);
    const std::string name = DumpFile("isYUV0_w33_h9_s48__GetOutYuvOutput.yuv");
    // The old file is longer than the 33 * 9 = 297 bytes of the new dump, so a leftover tail would
    // show if the file were not cut first.
    rctest::WriteFile(name, std::string(5000, 'o'));
    DumpBufTofile(frame.data(), false, width, height, stride, "_GetOutYuvOutput");
    EXPECT_EQ(rctest::ReadFile(name).size(), 33u * 9u);
    EXPECT_TRUE(rctest::ReadFile(name) == Packed(frame, width, height, stride));
}

// A property value that does not switch dumps on (nullptr: no property file at all).
struct SwitchedOff {
    const char* name;
    const char* value;
};

// DumpTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DumpSwitchedOff : public DumpTest, public ::testing::WithParamInterface<SwitchedOff> {};

TEST_P(DumpSwitchedOff, TouchesNothingUntilTheFlagIsSet)
{
    auto frame = Frame(16, 24, 16);
    if (GetParam().value != nullptr) {
        SetDump(GetParam().value);
        DumpBufTofile(frame.data(), true, 16, 16, 16, "_raw_rotate_cropOuput");
    } else {
        // Hides the property file for this block only; the second half of the test needs the
        // variable to name props_ again.
        rctest::ScopedEnv noProps("ROTATE_CROP_SYSPROP", nullptr);
        DumpBufTofile(frame.data(), true, 16, 16, 16, "_raw_rotate_cropOuput");
    }
    EXPECT_FALSE(Exists(DumpFile("isYUV1_w16_h16_s16__raw_rotate_cropOuput.yuv")));
    EXPECT_TRUE(log.Lines().empty()) << (log.Lines().empty() ? "" : log.Lines()[0]);

    SetDump("1");  // read afresh on every call
    DumpBufTofile(frame.data(), true, 16, 16, 16, "_raw_rotate_cropOuput");
    EXPECT_TRUE(Exists(DumpFile("isYUV1_w16_h16_s16__raw_rotate_cropOuput.yuv")));
}

INSTANTIATE_TEST_SUITE_P(DumpTest, DumpSwitchedOff,
                         ::testing::Values(SwitchedOff{"zero", "0"}, SwitchedOff{"empty", ""},
                                           SwitchedOff{"zero_one", "01"}, SwitchedOff{"true", "true"},
                                           SwitchedOff{"no_property_file", nullptr}),
                         rctest::CaseName());

TEST_F(DumpTest, FailuresOnlyLog)
{
    SetDump("1");
    auto frame = Frame(8, 12, 8);
    // Too long for the path the dump formats, so the call is expected to stop with one error line
    // before it names or opens a file.
    const std::string longSuffix = "_" + std::string(1000, 's');
    DumpBufTofile(frame.data(), true, 8, 8, 8, longSuffix.c_str());
    auto lines = log.Grep("DumpBufTofile input sprintf_s error");
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a test for the line's
    // level prefix.
    EXPECT_EQ(lines[0].rfind("E ", 0), 0u) << lines[0];
    EXPECT_FALSE(log.Contains("Dump file path"));

    // rmdir removes only an empty directory; this works because the failed dump above left no
    // file.
    rmdir(root_.File("data/vendor/camera/img").c_str());
    DumpBufTofile(frame.data(), true, 8, 8, 8, "_CropYuvFinalOnput");
    lines = log.Grep("isYUV1_w8_h8_s8__CropYuvFinalOnput.yuv open error!");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("D ", 0), 0u) << lines[0];
    // The missing directory is said once in a W line, however many dumps it loses ...
    DumpBufTofile(frame.data(), true, 8, 8, 8, "_CropYuvFinalOnput");
    lines = log.Grep("is missing or not writable");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("W ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("data/vendor/camera/img/ is missing"), std::string::npos) << lines[0];
    // ... and again when it is lost after it was back.
    mkdir(root_.File("data/vendor/camera/img").c_str(), 0755);
    // A dump that succeeds between the two losses, so the next failure counts as a new loss.
    DumpBufTofile(frame.data(), true, 8, 8, 8, "_CropYuvFinalOnput");
    // The file just written has to go first, or rmdir would refuse the directory.
    ASSERT_EQ(unlink(DumpFile("isYUV1_w8_h8_s8__CropYuvFinalOnput.yuv").c_str()), 0);
    rmdir(root_.File("data/vendor/camera/img").c_str());
    DumpBufTofile(frame.data(), true, 8, 8, 8, "_CropYuvFinalOnput");
    // Three dumps met a missing directory, but there were two separate losses, so two warnings.
    EXPECT_EQ(log.Grep("is missing or not writable").size(), 2u);
}

TEST_F(DumpTest, RowWriterAppendsAndIgnoresWhatItCannotWrite)
{
    const std::string path = root_.File("rows.bin");
    // Holds no zero byte, because the expected content below is a string literal and would end at
    // the first zero.
    const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Width 2, 3 rows and stride 3 pick 1 2, 4 5 and 7 8; the next call, with width 1, 2 rows and
    // stride 4, adds 1 and 5 behind them, which makes the 8 bytes that later checks expect.
    WriteBufToFile(data, 2, 3, 3, path.c_str(), 0, true);
    WriteBufToFile(data, 1, 2, 4, path.c_str(), 1, true);
    EXPECT_EQ(rctest::ReadFile(path), std::string("\x01\x02\x04\x05\x07\x08\x01\x05"));

    WriteBufToFile(data, 9, 1, 9, path.c_str(), 0, false);
    WriteBufToFile(data, -1, 3, 3, path.c_str(), 1, true);
    WriteBufToFile(data, 3, 0, 3, path.c_str(), 1, true);
    EXPECT_EQ(rctest::ReadFile(path).size(), 8u) << "disabled, negative and empty requests add nothing";

    // Drops earlier lines, so the messages matched below can only come from the two calls with a
    // null argument.
    log.Clear();
    WriteBufToFile(static_cast<const uint8_t*>(nullptr), 3, 3, 3, path.c_str(), 0, true);
    EXPECT_TRUE(log.Contains("buf = "));
    EXPECT_EQ(rctest::ReadFile(path).size(), 8u);
    WriteBufToFile(data, 3, 3, 3, nullptr, 0, true);
    EXPECT_TRUE(log.Contains("(null) open error!")) << "a missing path is a failed open";
}

}  // namespace
