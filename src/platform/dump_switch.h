// The debug-dump switch ("vendor.torva.rotatecrop.dump"), read afresh on every call.
#ifndef ROTATE_CROP_PLATFORM_DUMP_SWITCH_H
#define ROTATE_CROP_PLATFORM_DUMP_SWITCH_H

namespace rc {

// Whether debug dumps are on now; false (after an E line) when the switch cannot be read.
bool DumpsOn();

}  // namespace rc

#endif
