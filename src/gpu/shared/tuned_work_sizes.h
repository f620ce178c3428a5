// Reader of the tuned local-work-size file ("kernel name,sizes" per line).
#ifndef ROTATE_CROP_GPU_SHARED_TUNED_WORK_SIZES_H
#define ROTATE_CROP_GPU_SHARED_TUNED_WORK_SIZES_H

#include <string>
#include <vector>

namespace QoC {
class OpenCL;
}

// Loads the file's entries into cl's tuned table; false (after a warning) for a missing or bad file,
// keeping the entries read before the bad line.
bool ReadOptimizedLocalWorkSz(const std::string& path, QoC::OpenCL* cl);

namespace QoC {
// The fields of one line split at every ",": text after the last comma counts only when it is not empty.
std::vector<std::string> SplitTunedLine(const std::string& line);
// The leading decimal integers of a sizes field, read until the first text that is not one.
std::vector<int> ReadTunedSizes(const std::string& field);
}  // namespace QoC

#endif
