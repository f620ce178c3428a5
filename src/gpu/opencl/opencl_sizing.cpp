// Work-group sizing: divisor lists, the local-size chooser, validity checks and the tuned table.
#include <algorithm>
#include <functional>

#include "gpu/opencl/opencl_log.h"

namespace QoC {
namespace {

// The null and zero checks shared by the sizing entry points; false after the message.
bool CheckSizingInput(const char* op, const size_t* globalWorkSizes, const void* localWorkSizes, bool needLocal,
                      size_t workDim)
{
    if (globalWorkSizes == nullptr) {
        CL_LOGE("%s: globalWorkSizes is null", op);
        return false;
    }
    if (needLocal && localWorkSizes == nullptr) {
        CL_LOGE("%s: localWorkSizes is null", op);
        return false;
    }
    // Has to stop here because GetLocalWorkSizes reads lists[0] without a further check.
    if (workDim == 0) {
        CL_LOGE("%s: workDim is 0", op);
        return false;
    }
    return true;
}

}  // namespace

// Lists the divisors of n that do not exceed limit, largest first; callers take front() as the
// best fit. Each i up to the square root also yields its partner n / i. For n = 12 and limit = 4,
// 1, 2 and 3 go in, partners 12 and 6 are too large, 4 fits, and the result is 4, 3, 2, 1.
std::vector<size_t> OpenCL::GetFactors(uint64_t n, uint64_t limit)
{
    std::vector<size_t> factors;
    if (n == 0 || limit == 0) {
        return factors;
    }
    for (uint64_t i = 1; i <= limit && i * i <= n; ++i) {
        if (n % i != 0) {
            continue;
        }
        factors.push_back(i);
        uint64_t c = n / i;
        // The first test keeps a square root from being listed twice, as with i = 4 for n = 16.
        if (c != i && c <= limit) {
            factors.push_back(c);
        }
    }
    std::sort(factors.begin(), factors.end(), std::greater<size_t>());
    return factors;
}

// Lowers local sizes in place, first to each dimension's own limit, then until the product fits
// the group limit; returns whether anything changed. For globals {64, 64}, locals {32, 32} and a
// group limit of 256, the product 1024 drops to 512 with {16, 32} and to 256 with {16, 16}.
bool OpenCL::FitLocalWorkSizes(const size_t* globalWorkSizes, size_t* local, size_t workDim, const size_t* itemLimits,
                               size_t groupLimit)
{
    // The largest divisor of dimension d's global size within `limit` (1 when there is none).
    auto largestDivisor = [globalWorkSizes](size_t d, size_t limit) {
        const std::vector<size_t> factors = GetFactors(globalWorkSizes[d], limit);
        return factors.empty() ? size_t{1} : factors.front();
    };
    bool lowered = false;
    size_t items = 1;
    for (size_t d = 0; d < workDim; ++d) {
        if (local[d] > itemLimits[d]) {
            local[d] = largestDivisor(d, itemLimits[d]);
            lowered = true;
        }
        items *= local[d];
    }
    // A group limit of 0 means unknown and skips this step.
    while (groupLimit != 0 && items > groupLimit) {
        // Shrinking the largest size keeps the group's shape balanced; on a tie the lowest
        // dimension goes first.
        const size_t d = static_cast<size_t>(std::max_element(local, local + workDim) - local);
        // When even the largest size is 1, nothing is left to lower, and going on would never end.
        if (local[d] <= 1) {
            break;
        }
        // Asking for a divisor below the current size makes it strictly smaller each round, so the
        // loop ends.
        const size_t next = largestDivisor(d, local[d] - 1);
        // The division is exact because local[d] is a factor of items.
        items = items / local[d] * next;
        local[d] = next;
        lowered = true;
    }
    return lowered;
}

std::vector<std::vector<size_t>> OpenCL::GetAllFactors(const size_t* globalWorkSizes, size_t workDim) const
{
    std::vector<std::vector<size_t>> lists;
    for (size_t d = 0; d < workDim; ++d) {
        std::vector<size_t> factors = GetFactors(globalWorkSizes[d], GetMaxWorkItemSizes(d));
        // No divisors come back for a global size of 0 or an unknown item limit. The 1 keeps each
        // list non-empty, so callers may use front().
        if (factors.empty()) {
            factors.push_back(1);
        }
        lists.push_back(std::move(factors));
    }
    return lists;
}

// Gives one dimension its largest permitted divisor and the others 1; mainDim is a hint for which
// one.
bool OpenCL::GetLocalWorkSizes(const size_t* globalWorkSizes, size_t* localWorkSizes, size_t workDim,
                               size_t mainDim) const
{
    if (!CheckSizingInput("GetLocalWorkSizes", globalWorkSizes, localWorkSizes, true, workDim)) {
        return false;
    }
    std::vector<std::vector<size_t>> lists = GetAllFactors(globalWorkSizes, workDim);
    size_t main = mainDim;
    // Dimension 0 is also given up when it can offer nothing but 1. With globals {1, 64}, mainDim
    // 0 and an item limit of at least 64, dimension 1 takes over and the result is {1, 64}.
    if (main == 0 && lists[0].front() == 1 && workDim != 1) {
        main = 1;
    }
    if (main >= workDim) {
        // A hint outside the call's dimensions cannot be honoured; dimension 0 takes its place.
        main = 0;
    }
    for (size_t d = 0; d < workDim; ++d) {
        localWorkSizes[d] = (d == main) ? lists[d].front() : 1;
    }
    return true;
}

bool OpenCL::CheckLocalWorkSizes(const size_t* globalWorkSizes, const size_t* localWorkSizes, size_t workDim) const
{
    const char* op = "CheckLocalWorkSizes";
    if (!CheckSizingInput(op, globalWorkSizes, localWorkSizes, true, workDim)) {
        return false;
    }
    size_t groupSize = 1;
    for (size_t d = 0; d < workDim; ++d) {
        size_t global = globalWorkSizes[d];
        size_t local = localWorkSizes[d];
        if (global < local) {
            CL_LOGE("%s: localWorkSizes[%zu]: %zu > globalWorkSizes[%zu]: %zu", op, d, local, d, global);
            return false;
        }
        // An unknown item limit reads as 0, so a non-zero local size fails here.
        if (GetMaxWorkItemSizes(d) < local) {
            CL_LOGE("%s: localWorkSizes[%zu]: %zu > maxWorkItemSizes[%zu]: %zu", op, d, local, d,
                    GetMaxWorkItemSizes(d));
            return false;
        }
        // A local size of 0 is handled apart to avoid a modulo by zero; it passes only beside a
        // global size of 0.
        bool divides = (local == 0) ? (global == 0) : (global % local == 0);
        if (!divides) {
            CL_LOGE("%s: localWorkSizes[%zu]: %zu cannot be divided by globalWorkSizes[%zu]: %zu", op, d, local, d,
                    global);
            return false;
        }
        groupSize *= local;
    }
    if (groupSize > maxWorkGroupSize) {
        CL_LOGE("%s: workGroupSize: %zu > maxWorkGroupSize: %zu", op, groupSize, maxWorkGroupSize);
        return false;
    }
    return true;
}

// Returns the combinations as one flat list, workDim values apiece, so the caller steps through it
// in strides of workDim. Globals {4, 2} with roomy limits give six pairs, starting 4, 2, 4, 1. Bad
// input or more than three dimensions gives an empty list.
std::vector<size_t> OpenCL::GetAvailableLocalWorkSizes(const size_t* globalWorkSizes, size_t workDim) const
{
    std::vector<size_t> tuples;
    if (!CheckSizingInput("GetAvailableLocalWorkSizes", globalWorkSizes, nullptr, false, workDim) || workDim > 3) {
        return tuples;
    }
    std::vector<std::vector<size_t>> lists = GetAllFactors(globalWorkSizes, workDim);
    // Missing dimensions count as a single local size of 1 so that one nested walk serves 1 to 3 dimensions.
    lists.resize(3, std::vector<size_t>{1});
    for (size_t a : lists[0]) {
        for (size_t b : lists[1]) {
            for (size_t c : lists[2]) {
                // Goes on rather than stopping, because the lists descend and a later, smaller c
                // may still fit.
                if (a * b * c > maxWorkGroupSize) {
                    continue;
                }
                const size_t tuple[3] = {a, b, c};
                tuples.insert(tuples.end(), tuple, tuple + workDim);
            }
        }
    }
    return tuples;
}

// Both outputs need room for workDim values. The checks come before the first write, so on false
// they are untouched and Call falls back to the record's sizes. An entry tuned for another number
// of dimensions is ignored.
bool OpenCL::GetLocalWorkSizeFromMap(const std::string& kernelName, const WorkGroup& workGroup, size_t* localOut,
                                     size_t* globalOut) const
{
    auto it = tunedLocalWorkSizes.find(kernelName);
    if (it == tunedLocalWorkSizes.end()) {
        return false;
    }
    const std::vector<size_t>& tuned = it->second;
    size_t workDim = workGroup.workDim;
    if (workDim == 0 || tuned.size() != workDim || !workGroup.globalWorkSizes) {
        return false;
    }
    // An entry of 0 cannot round a global size up: the call then keeps its own sizes.
    if (std::find(tuned.begin(), tuned.end(), size_t{0}) != tuned.end()) {
        return false;
    }
    for (size_t d = 0; d < workDim; ++d) {
        size_t v = tuned[d];
        localOut[d] = v;
        // Rounds up to the next multiple of v: 100 with 16 gives 115 / 16 = 7 and so 112, while 96
        // stays 96.
        globalOut[d] = (workGroup.globalWorkSizes[d] + v - 1) / v * v;
    }
    CL_LOG_PREFIXED(D, "Founded kernelName:%s workDim: %d localWorkSz:%d %d", kernelName.c_str(),
                    static_cast<int>(workDim), static_cast<int>(localOut[0]),
                    static_cast<int>(workDim > 1 ? localOut[1] : 1));
    return true;
}

bool OpenCL::InsertOpenCLProfiling2DInfo(std::string kernelName, const std::vector<int>& sizes)
{
    std::vector<size_t> converted;
    for (int v : sizes) {
        converted.push_back(static_cast<size_t>(static_cast<int64_t>(v)));
    }
    // The first entry for a name stays; a duplicate returns false, which ReadTunedLine treats as a
    // failed line.
    return tunedLocalWorkSizes.emplace(std::move(kernelName), std::move(converted)).second;
}

size_t OpenCL::GetMaxWorkItemSizes(size_t dim) const
{
    // The 0 stands for no known limit, and callers have to allow for it.
    if (!maxWorkItemSizes || dim >= maxWorkItemDimensions) {
        return 0;
    }
    return maxWorkItemSizes[dim];
}

// In microseconds, and updated only by calls made with profiling on.
uint64_t OpenCL::GetKernelDuration() const { return kernelDuration.load(); }

bool OpenCL::IsKernelLocalMemSizeValid(uint64_t bytes) const { return bytes <= localMemSize; }

}  // namespace QoC
