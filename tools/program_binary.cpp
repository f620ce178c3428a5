#include "program_binary.h"

#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace rctool {

bool MakeProgramBinary(const std::string& source, const std::string& binary, std::string* error)
{
    if (!InitOpencl(vxa_dmabuf_allocator(), source, std::string())) {
        *error = "no OpenCL device, or " + source + " does not build (see the system log)";
        return false;
    }
    QoC::OpenCL* cl = GetOpenCL();
    const bool ok = cl != nullptr && cl->BuildCLFile(source) && cl->SaveBinary(source, binary);
    DestroyOpencl();
    if (!ok) {
        *error = "could not save " + binary;
    }
    return ok;
}

}  // namespace rctool
