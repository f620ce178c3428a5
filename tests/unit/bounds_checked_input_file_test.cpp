// File sources: block reads with the byte-order mark dropped and the position put back right after the last
// character used, a pipe read one character at a time, and standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rotate_crop/bounds_checked.h"
#include "support/test_env.h"

namespace {

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

class InputFileTest : public ::testing::Test {
protected:
    File Open(const std::string& content)
    {
        std::string path = dir_.File("input.txt");
        rctest::WriteFile(path, content);
        return File(fopen(path.c_str(), "r"));
    }

    rctest::TempDir dir_;
};

TEST_F(InputFileTest, ByteOrderMarkAtTheStartIsNotText)
{
    File file = Open("\xEF\xBB\xBF" "42 abc");
    int value = 0;
    char word[8] = "xxxxxxx";
    EXPECT_EQ(fscanf_s(file.get(), "%d %s", &value, word, 8u), 2);
    EXPECT_EQ(value, 42);
    EXPECT_STREQ(word, "abc");

    File marked = Open("\xEF\xBB\xBF" "x12 rest");
    char first = 0;
    EXPECT_EQ(fscanf_s(marked.get(), "%c%d", &first, 1u, &value), 2);  // 'c' sees the first real character
    EXPECT_EQ(first, 'x');
    EXPECT_EQ(ftell(marked.get()), 6);  // the mark, "x12"
    EXPECT_EQ(fgetc(marked.get()), ' ');
}

TEST_F(InputFileTest, ByteOrderMarkElsewhereIsKept)
{
    File file = Open("ab\xEF\xBB\xBF" "c");
    EXPECT_EQ(fgetc(file.get()), 'a');
    EXPECT_EQ(fgetc(file.get()), 'b');
    char word[8] = {};
    EXPECT_EQ(fscanf_s(file.get(), "%s", word, 8u), 1);
    EXPECT_STREQ(word, "\xEF\xBB\xBF" "c");

    File partial = Open("\xEF\xBB" "7");  // not a whole mark
    unsigned char bytes[4] = {};
    EXPECT_EQ(fscanf_s(partial.get(), "%3c", bytes, 3u), 1);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[2], '7');
}

// A file much longer than one block: each scan stops inside it and the next read starts right after the
// last character the scan used, whether the next read is another scan or plain stdio.
TEST_F(InputFileTest, ScanThatStopsMidFileLeavesThePositionAfterTheLastCharacterUsed)
{
    std::string content;
    std::vector<long> ends;
    for (int i = 0; i < 700; ++i) {
        content += std::to_string(i * 7) + (i % 3 == 0 ? "\n" : " ");
        ends.push_back(static_cast<long>(content.size()) - 1);  // the separator is not used by "%d"
    }
    File file = Open(content);
    for (int i = 0; i < 700; ++i) {
        int value = -1;
        ASSERT_EQ(fscanf_s(file.get(), "%d", &value), 1) << i;
        ASSERT_EQ(value, i * 7);
        ASSERT_EQ(ftell(file.get()), ends[static_cast<size_t>(i)]) << i;
        if (i % 5 == 0) {
            int separator = fgetc(file.get());
            ASSERT_TRUE(separator == ' ' || separator == '\n');
        }
    }
    int value = -1;
    EXPECT_EQ(fscanf_s(file.get(), "%d", &value), -1);
    EXPECT_EQ(value, -1);
}

TEST_F(InputFileTest, ScanStartingMidFileAndStoppingOnAMismatch)
{
    File file = Open("header:12;34 tail");
    ASSERT_EQ(fseek(file.get(), 7, SEEK_SET), 0);
    int a = 0;
    int b = 0;
    EXPECT_EQ(fscanf_s(file.get(), "%d;%d,", &a, &b), 2);  // stops at ' ', which is not ','
    EXPECT_EQ(ftell(file.get()), 12);
    char rest[8] = {};
    EXPECT_EQ(fscanf_s(file.get(), "%s", rest, 8u), 1);
    EXPECT_STREQ(rest, "tail");
    EXPECT_EQ(fgetc(file.get()), EOF);
}

TEST_F(InputFileTest, NullArgumentsAndWideFiles)
{
    int value = 0;
    EXPECT_EQ(fscanf_s(nullptr, "%d", &value), -1);
    File file = Open("7");
    EXPECT_EQ(fscanf_s(file.get(), nullptr), -1);
    EXPECT_EQ(fwscanf_s(nullptr, L"%d", &value), -1);

    File wide = Open("  31 words and more");
    wchar_t word[8] = {};
    char narrow[8] = {};
    EXPECT_EQ(fwscanf_s(wide.get(), L"%d %ls %s", &value, word, 8u, narrow, 8u), 3);
    EXPECT_EQ(value, 31);
    EXPECT_STREQ(word, L"words");
    EXPECT_STREQ(narrow, "and");
    EXPECT_EQ(fgetwc(wide.get()), L' ');
}

// A pipe cannot tell its position: it is read one character at a time, and what the scan did not use stays in
// the stream.
TEST(BoundsCheckedInputPipe, PipeIsReadOneCharacterAtATime)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char text[] = "12 34 abc\nlast";
    ASSERT_EQ(write(fds[1], text, sizeof(text) - 1), static_cast<ssize_t>(sizeof(text) - 1));
    close(fds[1]);
    File in(fdopen(fds[0], "r"));
    ASSERT_NE(in, nullptr);
    ASSERT_LT(ftell(in.get()), 0);
    int a = 0;
    int b = 0;
    EXPECT_EQ(fscanf_s(in.get(), "%d", &a), 1);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(fgetc(in.get()), ' ');
    char word[8] = {};
    EXPECT_EQ(fscanf_s(in.get(), "%d %s", &b, word, 8u), 2);
    EXPECT_EQ(b, 34);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(fgetc(in.get()), '\n');
    EXPECT_EQ(fscanf_s(in.get(), "%s%d", word, 8u, &a), 1);
    EXPECT_STREQ(word, "last");
}

// Runs body in a child whose standard input is a pipe holding text; the child's exit code is body's result.
int WithStdin(const std::string& text, int (*body)())
{
    pid_t child = fork();
    if (child == 0) {
        int fds[2];
        if (pipe(fds) != 0 || write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            _exit(100);
        }
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(BoundsCheckedInputStdin, ScanfReadsStandardInput)
{
    EXPECT_EQ(WithStdin("5 five\n6", [] {
                  int value = 0;
                  char word[8] = {};
                  if (scanf_s("%d %s", &value, word, 8u) != 2 || value != 5 || std::string(word) != "five") {
                      return 1;
                  }
                  // fscanf_s on stdin is scanf_s; the newline that "%s" did not use is still there
                  if (fgetc(stdin) != '\n' || fscanf_s(stdin, "%d", &value) != 1 || value != 6) {
                      return 2;
                  }
                  return scanf_s("%d", &value) == -1 ? 0 : 3;
              }),
              0);
    EXPECT_EQ(WithStdin(" wide 9", [] {
                  wchar_t word[8] = {};
                  int value = 0;
                  if (wscanf_s(L"%ls", word, 8u) != 1 || std::wstring(word) != L"wide") {
                      return 1;
                  }
                  return fwscanf_s(stdin, L"%d", &value) == 1 && value == 9 ? 0 : 2;
              }),
              0);
    int value = 0;
    EXPECT_EQ(scanf_s(nullptr, &value), -1);
    EXPECT_EQ(wscanf_s(nullptr, &value), -1);
}

}  // namespace
