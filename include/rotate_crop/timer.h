// Times named phases with a monotonic clock and reports each duration through the logger at DEBUG,
// under the tag "<name>.Timer", either at once or all together when the timer goes away.
#ifndef ROTATE_CROP_TIMER_H
#define ROTATE_CROP_TIMER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rotate_crop/export.h"

namespace QoC {

class ROTATE_CROP_EXPORT Timer {
public:
    // Unit of reported durations; any other value reports in seconds.
    enum Rep : int32_t { S = 0, MS = 1, US = 2, NS = 3 };
    using Record = std::pair<std::string, long long>;

    // deferred: End collects the durations and the destructor reports them; otherwise End reports at once.
    Timer(const std::string& name, Rep rep, bool deferred);
    ~Timer();
    Timer(const Timer&) = default;
    Timer& operator=(const Timer&) = default;

    void Start(const std::string& phase);
    void End();
    // One report line: the phase name padded to 40 columns, ": ", the duration and the unit.
    void Print(const std::string& phase, const long long& value) const;
    void PrintAll() const;
    // Shortest first.
    void Sort();
    // Keeps the first count records.
    void Head(uint64_t count);
    std::string RepToString() const;

    // The collected records and the last clock readings (nanoseconds), for callers that want the numbers.
    const std::vector<Record>& Records() const { return records; }
    int64_t StartTime() const { return startTime; }
    int64_t EndTime() const { return endTime; }

private:
    std::string tag;
    std::string phase;
    int64_t startTime = 0;
    int64_t endTime = 0;
    std::vector<Record> records;
    Rep rep;
    bool deferred;
};

}  // namespace QoC

#endif
