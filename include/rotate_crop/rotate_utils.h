// Debug image dumps switched by the "vendor.torva.rotatecrop.dump" property, and the row writer they use.
#ifndef ROTATE_CROP_ROTATE_UTILS_H
#define ROTATE_CROP_ROTATE_UTILS_H

#include <cstdint>

#include "rotate_crop/export.h"

// Writes rowCount rows of rowBytes bytes, taken every pitch bytes from buf, to path (appended when append
// is nonzero, else the file is replaced). Nothing happens when enable is false. Failures only log.
template <typename T>
void WriteBufToFile(const T* buf, int32_t rowBytes, int32_t rowCount, int32_t pitch, const char* path,
                    int32_t append, bool enable);

extern template ROTATE_CROP_EXPORT void WriteBufToFile<uint8_t>(const uint8_t* buf, int32_t rowBytes,
                                                                int32_t rowCount, int32_t pitch, const char* path,
                                                                int32_t append, bool enable);

// When the dump property is on, writes the frame's rows (height * 3 / 2 of them for YUV, height otherwise;
// width bytes each, every stride bytes) to "/data/vendor/camera/img/isYUV<0|1>_w<w>_h<h>_s<stride>_<suffix>.yuv".
ROTATE_CROP_EXPORT void DumpBufTofile(const void* buf, bool isYUV, int32_t width, int32_t height, int32_t stride,
                                      const char* suffix);

#endif
