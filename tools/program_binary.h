// Building the kernel program for this machine's device and saving its binary, as the component loads it.
#ifndef ROTATE_CROP_TOOLS_PROGRAM_BINARY_H
#define ROTATE_CROP_TOOLS_PROGRAM_BINARY_H

#include <string>

namespace rctool {

// Builds `source` (.cl) through the library's OpenCL object and saves the device binary at `binary`: shaped
// for a GPU, or with the program's CPU shape (ROTATE_CROP_CPU_VECTORISER) when the device is really a CPU.
// False with a reason in *error.
bool MakeProgramBinary(const std::string& source, const std::string& binary, std::string* error);

}  // namespace rctool

#endif
