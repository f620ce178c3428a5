// Marks the names librotate_crop.so exports; everything else in the library is hidden.
#ifndef ROTATE_CROP_EXPORT_H
#define ROTATE_CROP_EXPORT_H

#define ROTATE_CROP_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ROTATE_CROP_EXTERN_C extern "C"
#else
#define ROTATE_CROP_EXTERN_C
#endif

#endif
