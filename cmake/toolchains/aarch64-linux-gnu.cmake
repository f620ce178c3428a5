# AArch64 Linux with Debian's cross compilers (gcc-aarch64-linux-gnu, g++-aarch64-linux-gnu):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# A host build of the emulated platform for another processor: programs built here (the tests) run
# under qemu-user with the cross sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ROTATE_CROP_CROSS_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Libraries and headers of the target")
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH ${ROTATE_CROP_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Target programs run through qemu-user; -L makes the target's loader and libraries come from the sysroot.
find_program(ROTATE_CROP_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(ROTATE_CROP_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ROTATE_CROP_QEMU} -L ${ROTATE_CROP_CROSS_SYSROOT})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/khronos-headers.cmake)
