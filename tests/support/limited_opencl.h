// An OpenCL object without a device whose work-item limits, work-group limit and local memory the test
// sets, so that the sizing functions and the tuned table run on known numbers.
#ifndef ROTATE_CROP_TESTS_LIMITED_OPENCL_H
#define ROTATE_CROP_TESTS_LIMITED_OPENCL_H

#include <vector>

#include "rotate_crop/opencl.h"

namespace rctest {

class LimitedOpenCL : public QoC::OpenCL {
public:
    LimitedOpenCL(const std::vector<size_t>& itemLimits, size_t groupLimit, cl_ulong localBytes = 0)
    {
        maxWorkItemDimensions = itemLimits.size();
        maxWorkItemSizes.reset(new size_t[itemLimits.size()]);
        for (size_t d = 0; d < itemLimits.size(); ++d) {
            maxWorkItemSizes[d] = itemLimits[d];
        }
        maxWorkGroupSize = groupLimit;
        localMemSize = localBytes;
    }

    // The tuned entry of a kernel, or an empty vector.
    std::vector<size_t> Tuned(const std::string& name) const
    {
        auto it = tunedLocalWorkSizes.find(name);
        return it == tunedLocalWorkSizes.end() ? std::vector<size_t>() : it->second;
    }
    size_t TunedCount() const { return tunedLocalWorkSizes.size(); }
};

}  // namespace rctest

#endif
