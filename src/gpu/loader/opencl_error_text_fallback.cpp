// Stand-in for the error-text table until the OpenCL object's own definition is linked in: weak, so that
// definition replaces it wherever both are present.
#include <cstdint>
#include <string>

#include "rotate_crop/opencl_loader.h"

namespace QoC {

__attribute__((weak)) std::string OpenCLErrToString(int32_t code)
{
    return code == CL_SUCCESS ? "Success" : "Unknown error code";
}

}  // namespace QoC
