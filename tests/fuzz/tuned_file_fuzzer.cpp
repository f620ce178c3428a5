// Feeds arbitrary tuned local-work-size files ("kernel name,sizes" per line) to the reader, then asks the
// table for every name of the file in one, two and three dimensions.
// Whatever the file: the reader returns, and a size found rounds each global size up to a multiple of it
// (for sizes that cannot wrap around).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "gpu/shared/tuned_work_sizes.h"
#include "rotate_crop/opencl.h"

namespace {

std::string g_path;

void AskTable(const QoC::OpenCL& cl, const std::string& name)
{
    for (size_t dims = 1; dims <= 3; ++dims) {
        QoC::OpenCL::WorkGroup wg;
        wg.workDim = dims;
        wg.globalWorkSizes.reset(new size_t[dims]);
        for (size_t d = 0; d < dims; ++d) {
            wg.globalWorkSizes[d] = 37 + 16 * d;
        }
        size_t local[3] = {};
        size_t global[3] = {};
        if (!cl.GetLocalWorkSizeFromMap(name, wg, local, global)) {
            continue;
        }
        for (size_t d = 0; d < dims; ++d) {
            if (local[d] == 0 ||
                (local[d] < (size_t{1} << 32) && (global[d] < wg.globalWorkSizes[d] || global[d] % local[d] != 0))) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char path[] = "/tmp/rc_tuned_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        std::abort();
    }
    close(fd);
    g_path = path;
    std::atexit([] { std::remove(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size) {
        std::abort();
    }
    std::fclose(file);
    QoC::OpenCL cl;
    ReadOptimizedLocalWorkSz(g_path, &cl);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) {
        const auto fields = QoC::SplitTunedLine(line);
        if (!fields.empty()) {
            AskTable(cl, fields[0]);
        }
    }
    return 0;
}
