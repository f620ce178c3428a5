// The input engines and their sources as the wrappers use them: the engine's own results (-2 after an error,
// which the public members turn into -1) and the kind of source each file gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "bounds_checked/input/scan_stream.h"
#include "rotate_crop/bounds_checked.h"

namespace {

using QoC::scan::StringSource;

int Input(SecScanStream* s, const char* format, va_list args) { return SecInputS(s, format, args); }
int Input(SecScanStream* s, const wchar_t* format, va_list args) { return SecInputSW(s, format, args); }

// Runs the engine of the character type on a memory source over text.
template <typename CharT>
int Engine(const CharT* text, const CharT* format, ...)
{
    SecScanStream stream = StringSource(text, std::char_traits<CharT>::length(text));
    va_list args;
    va_start(args, format);
    int result = Input(&stream, format, args);
    va_end(args);
    return result;
}

TEST(BoundsCheckedInputEngine, ErrorsAreMinusTwoUnlessTheInputEnded)
{
    int value = 0;
    EXPECT_EQ(Engine("1 b", "%d %a", &value), -2);     // failed literal after '%'
    EXPECT_EQ(Engine("1 b", "%d %", &value), -2);      // bad item
    EXPECT_EQ(Engine("abc ", "%s", static_cast<char*>(nullptr), 4u), -2);
    EXPECT_EQ(Engine("1", "%d %a", &value), 1);        // the input ended first: the count
    EXPECT_EQ(Engine("", "%d", &value), -1);
    EXPECT_EQ(Engine("x", "%d", &value), 0);
    EXPECT_EQ(Engine(L"1 b", L"%d %a", &value), -2);
    EXPECT_EQ(Engine(L"", L"%d", &value), -1);
    EXPECT_EQ(Engine(L"7", L"%d", &value), 1);
    EXPECT_EQ(value, 7);
}

TEST(BoundsCheckedInputEngine, SourcesByKindOfFile)
{
    SecScanStream text = StringSource("abc", 3);
    EXPECT_EQ(text.flags, QoC::scan::kFromString);
    EXPECT_EQ(text.count, 3u);

    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    fputs("0123456789", file);
    fseek(file, 4, SEEK_SET);
    SecScanStream blocks = QoC::scan::FileSource(file);
    EXPECT_EQ(blocks.flags, QoC::scan::kFromFileBlocks);
    EXPECT_EQ(blocks.origin, 4);
    EXPECT_EQ(QoC::scan::ReadNarrow(&blocks), '4');
    EXPECT_EQ(blocks.flags, QoC::scan::kFromFileBlocks | QoC::scan::kBlockAllocated);
    EXPECT_EQ(blocks.count, 5u);  // the rest of the file is in the block
    QoC::scan::CloseSource(&blocks);
    EXPECT_EQ(blocks.base, nullptr);
    EXPECT_EQ(ftell(file), 5);
    fclose(file);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* in = fdopen(fds[0], "r");
    SecScanStream chars = QoC::scan::FileSource(in);
    EXPECT_EQ(chars.flags, QoC::scan::kFromFileChars);
    fclose(in);
    close(fds[1]);
}

int EngineOn(SecScanStream* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = SecInputS(stream, format, args);
    va_end(args);
    return result;
}

TEST(BoundsCheckedInputEngine, NullStreamOrFormat)
{
    EXPECT_EQ(EngineOn(nullptr, "%d"), -1);
    EXPECT_EQ(Engine<char>("1", nullptr), -1);
    EXPECT_EQ(Engine<wchar_t>(L"1", nullptr), -1);
}

}  // namespace
