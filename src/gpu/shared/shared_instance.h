// A hold on the shared OpenCL instance for code that runs kernels on it: the instance lives until the
// last hold is given back, even when its last reference (DestroyOpencl) goes while a kernel call runs.
#ifndef ROTATE_CROP_GPU_SHARED_SHARED_INSTANCE_H
#define ROTATE_CROP_GPU_SHARED_SHARED_INSTANCE_H

#include <memory>

namespace QoC {
class OpenCL;
}

namespace rc {

using SharedOpenCL = std::shared_ptr<QoC::OpenCL>;

// The instance as it is now, held, or null when there is none. Takes a short lock only, never one that
// a start-up holds while it builds an instance.
SharedOpenCL AcquireOpenCL();

}  // namespace rc

#endif
