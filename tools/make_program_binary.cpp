// rotate-crop-binary SOURCE.cl OUTPUT.bin — builds the kernel program for this machine's OpenCL device
// and saves the device binary the component loads.
#include <cstdio>
#include <string>

#include "program_binary.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE.cl OUTPUT.bin\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!rctool::MakeProgramBinary(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
