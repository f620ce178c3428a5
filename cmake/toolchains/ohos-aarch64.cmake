# Device build for OpenHarmony on AArch64 with the OHOS NDK (the native SDK):
#   cmake -S . -B build-ohos -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/ohos-aarch64.cmake \
#         -DROTATE_CROP_OHOS_NDK=<sdk>/native
# ROTATE_CROP_OHOS_NDK is the NDK's native/ directory (llvm/, sysroot/) or the directory above it; the
# environment variable OHOS_NDK_HOME serves when it is not given. The library is built against the
# device platform: the device's fixed paths, the NDK's system log library (libhilog_ndk.z.so), the
# vendor OpenCL driver and property library opened at run time; no emulation, no tests, no tools.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(NOT ROTATE_CROP_OHOS_NDK AND DEFINED ENV{OHOS_NDK_HOME})
  set(ROTATE_CROP_OHOS_NDK $ENV{OHOS_NDK_HOME})
endif()
set(ROTATE_CROP_OHOS_NDK "${ROTATE_CROP_OHOS_NDK}" CACHE PATH "OHOS NDK: its native/ directory or the one above")
# try_compile projects read this file again and need the setting too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROTATE_CROP_OHOS_NDK)

if(EXISTS ${ROTATE_CROP_OHOS_NDK}/native/llvm/bin/clang)
  set(rc_ohos_native ${ROTATE_CROP_OHOS_NDK}/native)
elseif(EXISTS ${ROTATE_CROP_OHOS_NDK}/llvm/bin/clang)
  set(rc_ohos_native ${ROTATE_CROP_OHOS_NDK})
else()
  message(FATAL_ERROR "ROTATE_CROP_OHOS_NDK (\"${ROTATE_CROP_OHOS_NDK}\") holds no llvm/bin/clang: "
                      "set it to the OHOS NDK's native/ directory")
endif()

set(rc_ohos_triple aarch64-linux-ohos)
set(CMAKE_SYSROOT ${rc_ohos_native}/sysroot)
set(CMAKE_C_COMPILER ${rc_ohos_native}/llvm/bin/clang)
set(CMAKE_CXX_COMPILER ${rc_ohos_native}/llvm/bin/clang++)
set(CMAKE_C_COMPILER_TARGET ${rc_ohos_triple})
set(CMAKE_CXX_COMPILER_TARGET ${rc_ohos_triple})
set(CMAKE_AR ${rc_ohos_native}/llvm/bin/llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${rc_ohos_native}/llvm/bin/llvm-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${rc_ohos_native}/llvm/bin/llvm-strip CACHE FILEPATH "")
# The sysroot keeps the target's libraries in usr/lib/aarch64-linux-ohos.
set(CMAKE_LIBRARY_ARCHITECTURE ${rc_ohos_triple})

set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A device build: the device's paths as they stand, the platform's system log; the test suite needs the
# emulated platform and is left out.
set(ROTATE_CROP_HOST_BUILD OFF CACHE BOOL "Build against the emulated device platform")
set(ROTATE_CROP_BUILD_TESTS OFF CACHE BOOL "Build the test suite")

include(${CMAKE_CURRENT_LIST_DIR}/khronos-headers.cmake)
