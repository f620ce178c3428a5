# A device build (ROTATE_CROP_HOST_BUILD=OFF) links the device's own libraries where a host build links
# the emulated ones: hilog_ndk is the platform's system log library (libhilog_ndk.z.so with hilog/log.h,
# found in the toolchain's sysroot, or named by ROTATE_CROP_HILOG_LIBRARY and ROTATE_CROP_HILOG_INCLUDE_DIR).
# The vendor libraries (OpenCL driver, property utility) are opened at run time from /vendor/lib64 and
# need nothing at build time.
find_library(ROTATE_CROP_HILOG_LIBRARY NAMES hilog_ndk.z)
find_path(ROTATE_CROP_HILOG_INCLUDE_DIR NAMES hilog/log.h)
if(NOT ROTATE_CROP_HILOG_LIBRARY OR NOT ROTATE_CROP_HILOG_INCLUDE_DIR)
  message(FATAL_ERROR "A device build needs the platform's libhilog_ndk.z.so and hilog/log.h: set "
                      "ROTATE_CROP_HILOG_LIBRARY and ROTATE_CROP_HILOG_INCLUDE_DIR, or use a toolchain whose "
                      "sysroot holds them (cmake/toolchains/ohos-aarch64.cmake)")
endif()
add_library(hilog_ndk SHARED IMPORTED GLOBAL)
set_target_properties(hilog_ndk PROPERTIES
  IMPORTED_LOCATION ${ROTATE_CROP_HILOG_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ROTATE_CROP_HILOG_INCLUDE_DIR})
