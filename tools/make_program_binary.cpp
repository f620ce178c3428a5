// rotate-crop-binary SOURCE.cl OUTPUT.bin — builds the kernel program for this machine's OpenCL device
// through the library's own OpenCL object and saves the device binary the component loads.
#include <cstdio>
#include <string>

#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_parallel_interface.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE.cl OUTPUT.bin\n", argv[0]);
        return 2;
    }
    const std::string source = argv[1];
    const std::string binary = argv[2];
    if (!InitOpencl(vxa_dmabuf_allocator(), source, std::string())) {
        std::fprintf(stderr, "%s: no OpenCL device, or %s does not build (see the system log, $ROTATE_CROP_HILOG)\n", argv[0],
                     source.c_str());
        return 1;
    }
    QoC::OpenCL* cl = GetOpenCL();
    const bool ok = cl->BuildCLFile(source) && cl->SaveBinary(source, binary);
    DestroyOpencl();
    if (!ok) {
        std::fprintf(stderr, "%s: could not save %s\n", argv[0], binary.c_str());
        return 1;
    }
    return 0;
}
