/*
 * Checks how log lines are put together and which output they reach. The first tests call the line
 * formatter and the printers directly and compare the text in a string stream or a file. The later
 * ones go through the static Logger, which shares one printer and one set-up count across the
 * process: the first set-up installs a printer, further ones are only counted, and the release
 * that brings the count to zero ends its use. Timed lines carry 24 characters of time that change
 * on each run, so they are compared from column 24 on.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/log_line.h"
#include "rotate_crop/log_printers.h"
#include "rotate_crop/logger.h"
#include "support/fresh_logger.h"
#include "support/test_env.h"

using QoC::Logger;

namespace {

// getline drops the newline and yields no empty entry after a final one, so the size is the number
// of lines written. A last line without its newline counts too.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Calls PrintStringLiteral with a real variable-argument list, as the logger does.
void Print(QoC::ILogPrinter& printer, const char* levelText, const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The level passed is DEBUG even when the text is "E ", so the letter expected in the output
    // comes from levelText alone.
    printer.PrintStringLiteral(Logger::DEBUG, levelText, tag, format, args);
    va_end(args);
}

void PrintStr(QoC::ILogPrinter& printer, const std::string& tag, const std::string& format, ...)
{
    va_list args;
    va_start(args, format);
    printer.PrintString(Logger::WARN, "W ", tag, format, args);
    va_end(args);
}

// Gives the id of the calling thread, so it matches only lines that were logged on the same thread
// as the check.
std::string Ids()
{
    char ids[48];
    snprintf(ids, sizeof(ids), "%6ld %6ld ", static_cast<long>(getpid()), static_cast<long>(gettid()));
    return ids;
}

TEST(LogLineTest, IdsAreRightAlignedInSixColumnsAndNeverCut)
{
    // The width of six is a minimum: 123 gets three blanks in front, while 1234567 below takes
    // seven columns and pushes the rest to the right.
    EXPECT_EQ(QoC::FormatLogLine("", 123, 45, "D ", "ROTATECROP_AP", "msg"),
              "   123     45 D VaDezezar.ROTATECROP_AP: msg\n");
    EXPECT_EQ(QoC::FormatLogLine("P ", 1234567, 123456, "E ", "T", ""), "P 1234567 123456 E VaDezezar.T: \n");
}

TEST(OStreamLogPrinterTest, UntimedLineStartsWithTheProcessIdField)
{
    std::ostringstream out;
    QoC::OStreamLogPrinter printer(&out);
    Print(printer, "D ", "ROTATECROP_AP", "%s, %d", "x.cpp", 7);
    PrintStr(printer, std::string("STR"), std::string("%s=%d"), "k", 3);
    std::vector<std::string> lines = SplitLines(out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Ids() + "D VaDezezar.ROTATECROP_AP: x.cpp, 7");
    EXPECT_EQ(lines[1], Ids() + "W VaDezezar.STR: k=3");
}

TEST(OStreamLogPrinterTest, TimedLineStartsWith24CharactersOfTime)
{
    std::ostringstream out;
    // The timing wrapper takes the same constructor argument as the printer it wraps and puts the
    // time before that printer's line.
    QoC::TimingLogPrinter<QoC::OStreamLogPrinter> printer(&out);
    Print(printer, "I ", "T", "hello");
    std::string line = out.str();
    // substr throws when its start lies past the end, so the length is checked first.
    ASSERT_GT(line.size(), 24u);
    // "YYYY-MM-DD HH:MM:SS.mmm "
    EXPECT_EQ(line[4], '-');
    // Only punctuation is compared, as the digits depend on the clock.
    EXPECT_EQ(line[7], '-');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[13], ':');
    EXPECT_EQ(line[19], '.');
    EXPECT_EQ(line[23], ' ');
    EXPECT_EQ(line.substr(24), Ids() + "I VaDezezar.T: hello\n");
}

TEST(OStreamLogPrinterTest, LongMessageIsWrittenWholeAndBadFormatLeavesAnEmptyMessage)
{
    std::ostringstream out;
    QoC::OStreamLogPrinter printer(&out);
    std::string big(5000, 'q');
    Print(printer, "D ", "T", "%s", big.c_str());
    // A null format still gives a whole line with ids, level and tag, which is why two lines are
    // counted below.
    Print(printer, "D ", "T", nullptr);
    std::vector<std::string> lines = SplitLines(out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Ids() + "D VaDezezar.T: " + big);
    EXPECT_EQ(lines[1], Ids() + "D VaDezezar.T: ");
}

TEST(OStreamLogPrinterTest, FailedStreamIsNeverWrittenAgain)
{
    std::ostringstream out;
    QoC::OStreamLogPrinter printer(&out);
    out.setstate(std::ios::failbit);
    Print(printer, "D ", "T", "lost");
    // clear() resets the error flags but keeps the text, so characters that had slipped in would
    // still show in str().
    out.clear();
    EXPECT_EQ(out.str(), "");
}

TEST(FileLogPrinterTest, FileHoldsEveryLineAfterDestructionAndIsCutWhenOpened)
{
    rctest::TempDir dir;
    std::string path = dir.File("log.txt");
    rctest::WriteFile(path, "old contents\n");
    {
        // The inner block destroys the printer before the file is read for the last time.
        QoC::TimingLogPrinter<QoC::FileLogPrinter> printer(path);
        Print(printer, "D ", "T", "one");
        // flushed per line: readable while the printer is still alive
        EXPECT_EQ(SplitLines(rctest::ReadFile(path)).size(), 1u);
        Print(printer, "E ", "T", "two %d", 2);
    }
    std::string text = rctest::ReadFile(path);
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(24), Ids() + "D VaDezezar.T: one");
    EXPECT_EQ(lines[1].substr(24), Ids() + "E VaDezezar.T: two 2");
    // SplitLines hides a missing final newline, so it is checked on the raw text.
    EXPECT_EQ(text.back(), '\n');
}

TEST(FileLogPrinterTest, MissingDirectoryWritesNothingAndRaisesNothing)
{
    rctest::TempDir dir;
    std::string path = dir.File("no/such/dir/log.txt");
    QoC::FileLogPrinter printer(path);
    Print(printer, "D ", "T", "dropped");
    // access returns 0 for an existing path. Any other result shows that the printer did not
    // create the missing directory.
    EXPECT_NE(access(dir.File("no").c_str(), F_OK), 0);
}

// The logger with the stream printers: set-up counting against the system printer.
class LoggerPrintersTest : public rctest::FreshLoggerTest {
protected:
    rctest::TempDir dir;
};

TEST_F(LoggerPrintersTest, FileSetUpInstallsTheFilePrinterAndCountsLaterSetUps)
{
    std::string path = dir.File("logger.txt");
    Logger::InitFileTiming(path);
    // Raises the count to 2, so two releases are needed before the file printer goes.
    Logger::InitSystemTiming();  // only counted: the file printer stays
    EXPECT_EQ(Logger::GetRefCount(), 2);
    std::string long1500(1500, 'L');
    Logger::D("ROTATECROP_AP", "%s", long1500.c_str());
    // Brings the count from 2 to 1, so the next line must still reach the file.
    Logger::Release();
    Logger::I(std::string("STR"), std::string("after %s"), "one release");
    Logger::Release();
    EXPECT_EQ(Logger::GetRefCount(), 0);

    std::vector<std::string> lines = SplitLines(rctest::ReadFile(path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(24), Ids() + "D VaDezezar.ROTATECROP_AP: " + long1500);
    EXPECT_EQ(lines[1].substr(24), Ids() + "I VaDezezar.STR: after one release");
    EXPECT_TRUE(log.Lines().empty());  // nothing went to the system log meanwhile

    Logger::D("T", "back to the system log");
    EXPECT_TRUE(log.Contains("D 2BA4/VaDezezar.T: back to the system log"));
    // Logging with no set-up in place uses the system log and counts as a set-up itself, hence 1
    // and not 0.
    EXPECT_EQ(Logger::GetRefCount(), 1);
}

TEST_F(LoggerPrintersTest, CountedFileSetUpLeavesItsFileAlone)
{
    std::string first = dir.File("first.txt");
    Logger::InitFileTiming(first);
    Logger::D("T", "kept");
    Logger::InitFileTiming(first);  // a second user on the same path must not cut the file
    std::string other = dir.File("other.txt");
    // Counted as the third set-up, with its path ignored: the line below goes to the first file
    // and the other file is never created.
    Logger::InitFileTiming(other);
    Logger::D("T", "still here");
    EXPECT_EQ(Logger::GetRefCount(), 3);
    EXPECT_EQ(SplitLines(rctest::ReadFile(first)).size(), 2u);
    EXPECT_NE(access(other.c_str(), F_OK), 0);
}

TEST_F(LoggerPrintersTest, FileSetUpInAMissingDirectoryIsInstalledAndWritesNothing)
{
    Logger::InitFileTiming(dir.File("missing/log.txt"));
    Logger::E("T", "nowhere");
    EXPECT_EQ(Logger::GetRefCount(), 1);
    // A file that cannot be opened does not send the lines to the system log instead; they are
    // dropped.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LoggerPrintersTest, ConsoleSetUpWritesTimedLinesToStandardOutput)
{
    Logger::InitConsoleTiming();
    ::testing::internal::CaptureStdout();
    // Must run between the start and the end of the capture, or the line would go to the real
    // standard output.
    Logger::W("ROTATECROP_AP", "to the console %d", 1);
    std::string out = ::testing::internal::GetCapturedStdout();
    Logger::Release();
    ASSERT_GT(out.size(), 24u);
    EXPECT_EQ(out[19], '.');
    EXPECT_EQ(out.substr(24), Ids() + "W VaDezezar.ROTATECROP_AP: to the console 1\n");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LoggerPrintersTest, UnmatchedReleaseDoesNotSwallowTheNextSetUp)
{
    // The count must stay at 0. If it fell to -1, the next set-up would only bring it back to 0.
    Logger::Release();
    EXPECT_EQ(Logger::GetRefCount(), 0);
    std::string path = dir.File("after.txt");
    Logger::InitFileTiming(path);
    Logger::D("T", "into the file");
    EXPECT_EQ(SplitLines(rctest::ReadFile(path)).size(), 1u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LoggerPrintersTest, LinesFromSeveralThreadsNeverInterleave)
{
    std::string path = dir.File("threads.txt");
    Logger::InitFileTiming(path);
    const int threads = 4, perThread = 200;
    const std::string body(300, 'm');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop changes it. body is taken by reference, which holds because
        // the workers are joined before it goes out of scope. perThread is a constant and needs no
        // capture.
        workers.emplace_back([t, &body] {
            for (int i = 0; i < perThread; ++i) {
                Logger::I("T", "worker %d line %d %s", t, i, body.c_str());
            }
        });
    }
    // Join before the release: a worker still logging after the count reached zero would no longer
    // write to this file.
    for (std::thread& worker : workers) {
        worker.join();
    }
    Logger::Release();
    std::vector<std::string> lines = SplitLines(rctest::ReadFile(path));
    ASSERT_EQ(lines.size(), static_cast<size_t>(threads * perThread));
    // Holds the line number expected next from each worker. Workers may alternate freely, but none
    // may skip, repeat or swap its own lines.
    std::vector<int> next(threads, 0);
    for (const std::string& line : lines) {
        int worker = -1, index = -1;
        size_t at = line.find("I VaDezezar.T: worker ");
        ASSERT_NE(at, std::string::npos) << line;
        // Reading starts at the level letter because the time and thread id before it vary. A
        // result of 2 means both numbers were found.
        ASSERT_EQ(sscanf(line.c_str() + at, "I VaDezezar.T: worker %d line %d", &worker, &index), 2) << line;
        ASSERT_TRUE(worker >= 0 && worker < threads) << line;
        EXPECT_EQ(index, next[static_cast<size_t>(worker)]++);  // each thread's lines in its own order
        // The last 301 characters must be one blank and the whole body, so a line cut short or
        // mixed with another fails.
        EXPECT_EQ(line.substr(line.size() - body.size() - 1), " " + body);
    }
}

TEST(LogPrinterFactoryTest, BuildsEachCategory)
{
    using F = QoC::LogPrinterFactory;
    rctest::TempDir dir;
    auto system = F::Create(F::Category<F::SYSTEM>());
    auto console = F::Create(F::Category<F::CONSOLE>());
    auto file = F::Create(F::Category<F::FILE>(), dir.File("f.txt"));
    // The cast gives null unless the object really is the timed printer around this output, so
    // each check tests the concrete type behind the base pointer.
    EXPECT_NE(dynamic_cast<QoC::TimingLogPrinter<QoC::OhosLogPrinter>*>(system.get()), nullptr);
    EXPECT_NE(dynamic_cast<QoC::TimingLogPrinter<QoC::ConsoleLogPrinter>*>(console.get()), nullptr);
    EXPECT_NE(dynamic_cast<QoC::TimingLogPrinter<QoC::FileLogPrinter>*>(file.get()), nullptr);
    // The file exists before a line is printed, so creating the printer already opens it.
    EXPECT_EQ(access(dir.File("f.txt").c_str(), F_OK), 0);
}

}  // namespace
