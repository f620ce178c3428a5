// Local-time text of the timed printers.
#ifndef ROTATE_CROP_LOG_CLOCK_TEXT_H
#define ROTATE_CROP_LOG_CLOCK_TEXT_H

#include <cstdint>
#include <string>

namespace QoC {

// "YYYY-MM-DD HH:MM:SS.mmm" in local time for a system-clock reading in microseconds since the epoch.
std::string LocalTimeText(int64_t micros);

}  // namespace QoC

#endif
