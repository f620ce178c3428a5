/*
 * Turns OpenCL status codes into readable text for log messages. A code is looked up in a constant
 * table, and one that is not listed gets a single fallback text. The pointer form hands out the
 * characters of these long-lived strings, so callers can pass it straight to a %s without copying
 * or freeing, while the string form wraps it and returns a copy.
 */
#include <unordered_map>

#include "gpu/opencl/opencl_log.h"

namespace QoC {
namespace {

// Nothing changes the table after it is built, so lookups from several threads need no lock. The
// codes -20 to -29 have no entry and get the fallback text.
const std::unordered_map<int32_t, std::string> g_clErrorTexts = {
    {0, "Success"},
    {-1, "Device not found"},
    {-2, "Device not available"},
    {-3, "Compiler not available"},
    {-4, "Mem object allocation failure"},
    {-5, "Out of resources"},
    {-6, "Out of host memory"},
    {-7, "Profiling info not available"},
    {-8, "Mem copy overlap"},
    {-9, "Image format mismatch"},
    {-10, "Image format not supported"},
    {-11, "Build program failure"},
    {-12, "Map failure"},
    {-13, "Misaligned sub buffer offset"},
    {-14, "Exec status error for events in wait list"},
    {-15, "Compile program failure"},
    {-16, "Linker not available"},
    {-17, "Link program failure"},
    {-18, "Device partition failed"},
    {-19, "Kernel arg info not available"},
    {-30, "Invalid value"},
    {-31, "Invalid device type"},
    {-32, "Invalid platform"},
    {-33, "Invalid device"},
    {-34, "Invalid context"},
    {-35, "Invalid queue properties"},
    {-36, "Invalid command queue"},
    {-37, "Invalid host ptr"},
    {-38, "Invalid mem object"},
    {-39, "Invalid image format descriptor"},
    {-40, "Invalid image size"},
    {-41, "Invalid sampler"},
    {-42, "Invalid binary"},
    {-43, "Invalid build options"},
    {-44, "Invalid program"},
    {-45, "Invalid program executable"},
    {-46, "Invalid kernel name"},
    {-47, "Invalid kernel definition"},
    {-48, "Invalid kernel"},
    {-49, "Invalid arg index"},
    {-50, "Invalid arg value"},
    {-51, "Invalid arg size"},
    {-52, "Invalid kernel args"},
    {-53, "Invalid work dimension"},
    {-54, "Invalid work group size"},
    {-55, "Invalid work item size"},
    {-56, "Invalid global offset"},
    {-57, "Invalid event wait list"},
    {-58, "Invalid event"},
    {-59, "Invalid operation"},
    {-60, "Invalid gl object"},
    {-61, "Invalid buffer size"},
    {-62, "Invalid mip level"},
    {-63, "Invalid global work size"},
    {-64, "Invalid property"},
    {-65, "Invalid image descriptor"},
    {-66, "Invalid compiler options"},
    {-67, "Invalid linker options"},
    {-68, "Invalid device partition count"},
    {-69, "Invalid pipe size"},
    {-70, "Invalid device queue"},
};

// A named object rather than a literal in a temporary string, because ClErrText returns a pointer
// into it.
const std::string g_unknownClError = "Unknown error code";

}  // namespace

// Accepts any code: -54 gives "Invalid work group size", while -1001 is not in the table and gives
// "Unknown error code".
const char* ClErrText(int32_t code)
{
    auto it = g_clErrorTexts.find(code);
    return it == g_clErrorTexts.end() ? g_unknownClError.c_str() : it->second.c_str();
}

std::string OpenCLErrToString(int32_t code) { return ClErrText(code); }

}  // namespace QoC
