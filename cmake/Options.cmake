# Every build option of the project, in one place (cmake -D<NAME>=<value>). Only the toolchain files under
# cmake/toolchains/ declare options of their own (ROTATE_CROP_CROSS_SYSROOT, ROTATE_CROP_OHOS_NDK,
# ROTATE_CROP_KHRONOS_INCLUDE_DIR): CMake reads them before this file.

option(ROTATE_CROP_WERROR "Treat compiler warnings as errors" OFF)
option(ROTATE_CROP_BUILD_TESTS "Build the test suite" ON)
# Host builds take the device paths under $ROTATE_CROP_ROOT and use the emulated platform.
option(ROTATE_CROP_HOST_BUILD "Build against the emulated device platform" ON)

# unit: only the suites that need no OpenCL (tests/unit, with the test-only libraries it uses), as a cross
# build runs them under qemu-user. all: everything. sanitized: every suite, in a tree built with sanitizers
# (tests/sanitizers), without the tests that make trees of their own.
# A cross build runs its tests under an emulator, without the native build tree or an OpenCL device: its
# default is the unit scope, the one that runs there by itself.
if(CMAKE_CROSSCOMPILING)
  set(rc_default_test_scope unit)
else()
  set(rc_default_test_scope all)
endif()
set(ROTATE_CROP_TEST_SCOPE ${rc_default_test_scope} CACHE STRING "Which tests to build: all, unit or sanitized")
set_property(CACHE ROTATE_CROP_TEST_SCOPE PROPERTY STRINGS all unit sanitized)
set(ROTATE_CROP_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built for cross builds")
set(ROTATE_CROP_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in the test suite")

# A device build's system log library and its header directory; searched in the toolchain's sysroot
# when not given.
set(ROTATE_CROP_HILOG_LIBRARY ROTATE_CROP_HILOG_LIBRARY-NOTFOUND CACHE FILEPATH
    "Device build: the platform's libhilog_ndk.z.so")
set(ROTATE_CROP_HILOG_INCLUDE_DIR ROTATE_CROP_HILOG_INCLUDE_DIR-NOTFOUND CACHE PATH
    "Device build: the directory that holds hilog/log.h")
