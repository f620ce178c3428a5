/*
 * Checks Timer through the log lines it writes and the records it keeps. A timer built with false
 * as its last argument reports in End, while one built with true stores a record per End and
 * reports when it is destroyed, which is why several tests put the timer in an inner scope and
 * read the log after it. Durations come from short sleeps and cannot be known beforehand, so
 * expected values are worked out from StartTime and EndTime or from the records themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "rotate_crop/logger.h"
#include "rotate_crop/timer.h"
#include "support/named_cases.h"
#include "support/test_env.h"

using QoC::Logger;
using QoC::Timer;

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The system-log line of one report: phase padded to 40 columns, ": ", value, unit.
std::string ReportLine(const std::string& name, const std::string& phase, long long value, const std::string& unit)
{
    std::string padded = phase;
    // max keeps resize from cutting a long phase: "short" gets 35 spaces, while a name of 45
    // characters stays at 45.
    padded.resize(std::max<size_t>(40, phase.size()), ' ');
    return "D 2BA4/VaDezezar." + name + ".Timer: " + padded + ": " + std::to_string(value) + " " + unit;
}

class TimerTest : public ::testing::Test {
protected:
    // The level is set through a static function and outlives a test, so it is set again on both
    // sides of each one; ReportsDisappearWhileDebugIsOff leaves it at ERROR.
    void SetUp() override { Logger::SetLevel(static_cast<Logger::Level>(30)); }
    void TearDown() override { Logger::SetLevel(static_cast<Logger::Level>(30)); }
    rctest::LogCapture log;
};

TEST_F(TimerTest, ImmediateTimerReportsAtEndInMilliseconds)
{
    Timer timer("Stage", Timer::MS, false);
    timer.Start("warp");
    SleepMs(3);
    timer.End();
    // Integer division of nanoseconds drops the fraction: 3150000 ns are reported as 3 ms.
    // sleep_for waits at least the time asked for, so 3 is a lower bound and the exact value has
    // to be computed.
    long long expected = (timer.EndTime() - timer.StartTime()) / 1000000;
    EXPECT_GE(expected, 3);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], ReportLine("Stage", "warp", expected, "ms"));
    // An immediate timer has already reported, so it keeps nothing for later.
    EXPECT_TRUE(timer.Records().empty());
}

TEST_F(TimerTest, ReportLineKeepsLongPhaseNamesWhole)
{
    Timer timer("T", Timer::US, false);
    std::string longName(45, 'p');
    timer.Print(longName, 12);
    timer.Print("short", -3);
    std::vector<std::string> expected = {ReportLine("T", longName, 12, "us"), ReportLine("T", "short", -3, "us")};
    EXPECT_EQ(log.Lines(), expected);
}

struct UnitCase {
    const char* name;
    Timer::Rep rep;
    // Nanoseconds in one unit.
    long long divisor;
    const char* unit;
};

class TimerUnits : public TimerTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(TimerUnits, ConvertFromNanoseconds)
{
    const UnitCase& c = GetParam();
    Timer timer("U", c.rep, true);
    timer.Start("phase");
    SleepMs(2);
    timer.End();
    EXPECT_EQ(timer.RepToString(), c.unit);
    ASSERT_EQ(timer.Records().size(), 1u);
    // The same truncating division as in the report: a pause of about 2000000 ns is 2 in
    // milliseconds but 0 in seconds, so the seconds rows normally expect 0.
    EXPECT_EQ(timer.Records()[0].second, (timer.EndTime() - timer.StartTime()) / c.divisor);
}

INSTANTIATE_TEST_SUITE_P(TimerTest, TimerUnits,
                         ::testing::Values(UnitCase{"seconds", Timer::S, 1000000000, "s"},
                                           UnitCase{"milliseconds", Timer::MS, 1000000, "ms"},
                                           UnitCase{"microseconds", Timer::US, 1000, "us"},
                                           UnitCase{"nanoseconds", Timer::NS, 1, "ns"},
                                           UnitCase{"unknown_is_seconds", static_cast<Timer::Rep>(7), 1000000000, "s"},
                                           UnitCase{"negative_is_seconds", static_cast<Timer::Rep>(-1), 1000000000,
                                                    "s"}),
                         rctest::CaseName());

TEST_F(TimerTest, DeferredTimerReportsInEndOrderWhenDestroyed)
{
    {
        Timer timer("D", Timer::NS, true);
        for (const char* phase : {"first", "second", "third"}) {
            timer.Start(phase);
            timer.End();
        }
        EXPECT_TRUE(log.Lines().empty());  // nothing until destruction
    }
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    // The colon and space before the name and the padding after it pin the phase column, so the
    // tag or the value cannot match by chance.
    EXPECT_NE(lines[0].find(": first "), std::string::npos);
    EXPECT_NE(lines[1].find(": second "), std::string::npos);
    EXPECT_NE(lines[2].find(": third "), std::string::npos);
}

// Three phases of different lengths; the expected order comes from the recorded values themselves.
std::vector<Timer::Record> TimeThreePhases(Timer& timer)
{
    // Deliberately not in order of length, so that sorting has something to move.
    const std::pair<const char*, int> phases[] = {{"long", 12}, {"short", 1}, {"middle", 6}};
    for (const auto& phase : phases) {
        timer.Start(phase.first);
        SleepMs(phase.second);
        timer.End();
    }
    // Sorts a copy, so the timer still holds its records in End order and the caller's Sort is
    // really tested. The sort is stable and compares only the durations, so equal ones would stay
    // in End order.
    std::vector<Timer::Record> sorted = timer.Records();
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return sorted;
}

TEST_F(TimerTest, SortPutsTheShortestFirstAndHeadKeepsIt)
{
    // Declared outside the block because it is compared with the log after the timer is gone.
    std::vector<Timer::Record> sorted;
    {
        Timer timer("S", Timer::NS, true);
        sorted = TimeThreePhases(timer);
        timer.Sort();
        EXPECT_EQ(timer.Records(), sorted);
        timer.Head(3);  // not fewer than the records: nothing changes
        timer.Head(100);
        EXPECT_EQ(timer.Records().size(), 3u);
        // Cuts the list to the shortest phase, so destruction writes exactly one line.
        timer.Head(1);
    }
    std::vector<std::string> expected = {ReportLine("S", sorted[0].first, sorted[0].second, "ns")};
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(TimerTest, PrintAllWritesEveryRecordAndNothingWhenEmpty)
{
    Timer timer("P", Timer::NS, false);
    timer.PrintAll();
    EXPECT_TRUE(log.Lines().empty());

    Timer deferred("P", Timer::NS, true);
    TimeThreePhases(deferred);
    deferred.Sort();
    deferred.PrintAll();
    std::vector<std::string> expected;
    // Reading the records after PrintAll also shows that printing does not use them up.
    for (const Timer::Record& record : deferred.Records()) {
        expected.push_back(ReportLine("P", record.first, record.second, "ns"));
    }
    EXPECT_EQ(log.Lines(), expected);
    deferred.Head(0);  // so that destruction adds nothing
}

TEST_F(TimerTest, EndWithoutStartMeasuresFromTheClockOriginAndRepeatsFromTheSameStart)
{
    Timer timer("E", Timer::NS, true);
    timer.End();
    // With no Start the start time is 0, so the duration equals the end time itself.
    EXPECT_EQ(timer.Records().at(0).second, timer.EndTime());
    timer.Start("again");
    timer.End();
    int64_t start = timer.StartTime();
    // A second End without a new Start adds another record, under the same phase name and measured
    // from the same start.
    timer.End();
    EXPECT_EQ(timer.Records().at(2).second, timer.EndTime() - start);
    EXPECT_EQ(timer.Records().at(2).first, "again");
    timer.Head(0);
}

TEST_F(TimerTest, ReportsDisappearWhileDebugIsOff)
{
    // Stays at ERROR until the timer is destroyed, so the explicit Print and the deferred report
    // are both silenced.
    Logger::SetLevel(Logger::ERROR);
    {
        Timer timer("Q", Timer::MS, true);
        timer.Start("x");
        timer.End();
        timer.Print("y", 1);
    }
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
