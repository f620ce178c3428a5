// Phase timer: steady-clock readings in nanoseconds, reported in the timer's unit.
#include "rotate_crop/timer.h"

#include <algorithm>
#include <chrono>

#include "rotate_crop/logger.h"

namespace QoC {

namespace {

// The steady clock never runs backwards, so a change of the system time cannot distort a duration.
// Only differences between readings have a meaning.
int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Unit {
    const char* text;
    int64_t nanoseconds;
};

Unit UnitOf(Timer::Rep rep)
{
    switch (rep) {
        case Timer::MS: return {"ms", 1000000};
        case Timer::US: return {"us", 1000};
        case Timer::NS: return {"ns", 1};
        default: return {"s", 1000000000};  // S and any unknown value
    }
}

}  // namespace

Timer::Timer(const std::string& name, Rep unit, bool deferReport)
    : tag(name + ".Timer"), rep(unit), deferred(deferReport)
{
}

Timer::~Timer()
{
    if (deferred) {
        PrintAll();
    }
}

// There is one phase name and one start time, so phases cannot nest: a second Start before End
// replaces the first.
void Timer::Start(const std::string& name)
{
    phase = name;
    startTime = NowNanoseconds();
}

void Timer::End()
{
    endTime = NowNanoseconds();
    // In MS, 1999999 ns is reported as 1.
    long long duration = (endTime - startTime) / UnitOf(rep).nanoseconds;  // truncates toward zero
    if (deferred) {
        records.emplace_back(phase, duration);
    } else {
        Print(phase, duration);
    }
}

// The name is padded on the right to 40 columns, which lines up the values.
void Timer::Print(const std::string& name, const long long& value) const
{
    Logger::D(tag.c_str(), "%-40s: %lld %s", name.c_str(), value, UnitOf(rep).text);
}

void Timer::PrintAll() const
{
    for (const Record& record : records) {
        Print(record.first, record.second);
    }
}

// Shortest first; the order among equal durations is unspecified.
void Timer::Sort()
{
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.second < b.second; });
}

// Drops the records after the first count, so after Sort the shortest ones remain for PrintAll. A
// count at or above the number held changes nothing.
void Timer::Head(uint64_t count)
{
    if (count < records.size()) {
        records.resize(static_cast<size_t>(count));
    }
}

std::string Timer::RepToString() const { return UnitOf(rep).text; }

}  // namespace QoC
