// The text line that the stream printers write for one log call.
#ifndef ROTATE_CROP_LOG_LINE_H
#define ROTATE_CROP_LOG_LINE_H

#include <string>

namespace QoC {

// prefix, pid and tid each right-aligned in 6 columns (wider numbers keep every digit), level text,
// "VaDezezar." + tag, ": ", message, newline.
std::string FormatLogLine(const std::string& prefix, long pid, long tid, const char* levelText, const char* tag,
                          const std::string& message);

}  // namespace QoC

#endif
