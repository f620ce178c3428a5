// Wall-clock phase timing for the "[TORVA_TIME]" lines of the entry points and the stages.
#ifndef ROTATE_CROP_PIPELINE_PHASE_TIMER_H
#define ROTATE_CROP_PIPELINE_PHASE_TIMER_H

#include <sys/time.h>

#include "log/log_prefix.h"

namespace rc {

class PhaseTimer {
public:
    PhaseTimer() { gettimeofday(&start_, nullptr); }
    // Microseconds since construction, as float, then milliseconds in float, widened.
    double ElapsedMs() const
    {
        timeval now{};
        gettimeofday(&now, nullptr);
        const long long us = (static_cast<long long>(now.tv_sec) - start_.tv_sec) * 1000000LL +
                             (static_cast<long long>(now.tv_usec) - start_.tv_usec);
        return static_cast<double>(static_cast<float>(us) / 1000.0f);
    }

private:
    timeval start_{};
};

}  // namespace rc

// The timing line of a phase, with the standard prefix of the function named func.
#define RC_LOG_PHASE_AS(func, timer, label) \
    RC_LOG_AS(I, func, "[TORVA_TIME]===%-35s=== cost: %lf ms\n", label, (timer).ElapsedMs())
// The timing line of a phase, with the caller's standard prefix.
#define RC_LOG_PHASE(timer, label) RC_LOG_PHASE_AS(__FUNCTION__, timer, label)

#endif
