// Medians and spread of repeated timings.
#ifndef ROTATE_CROP_BENCH_STATS_H
#define ROTATE_CROP_BENCH_STATS_H

#include <algorithm>
#include <chrono>
#include <vector>

namespace rcbench {

// Median and the 10th and 90th percentiles of a sample, in the sample's unit.
struct Summary {
    double median = 0.0;
    double p10 = 0.0;
    double p90 = 0.0;
    bool empty = true;
};

inline Summary Summarise(std::vector<double> samples)
{
    Summary s;
    if (samples.empty()) {
        return s;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double q) { return samples[static_cast<size_t>(q * (samples.size() - 1) + 0.5)]; };
    s.median = at(0.5);
    s.p10 = at(0.1);
    s.p90 = at(0.9);
    s.empty = false;
    return s;
}

// Milliseconds taken by fn().
template <typename Fn>
double TimeMs(Fn&& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace rcbench

#endif
