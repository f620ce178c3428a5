# Cross compilers search only their own sysroot, which mostly holds no OpenCL headers. The Khronos headers are
# plain C and the same for every target, so the build's compilers see the host's copy
# (ROTATE_CROP_KHRONOS_INCLUDE_DIR, default /usr/include, Debian's opencl-headers) through a directory
# that holds nothing but CL/.
if(CMAKE_SYSROOT AND EXISTS ${CMAKE_SYSROOT}/usr/include/CL/cl.h)
  return()
endif()
set(ROTATE_CROP_KHRONOS_INCLUDE_DIR /usr/include CACHE PATH "Directory whose CL/ holds the OpenCL headers")
set(rc_khronos_dir ${CMAKE_BINARY_DIR}/khronos-include)
if(NOT EXISTS ${rc_khronos_dir}/CL/cl.h AND EXISTS ${ROTATE_CROP_KHRONOS_INCLUDE_DIR}/CL/cl.h)
  file(MAKE_DIRECTORY ${rc_khronos_dir})
  file(CREATE_LINK ${ROTATE_CROP_KHRONOS_INCLUDE_DIR}/CL ${rc_khronos_dir}/CL SYMBOLIC)
endif()
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${rc_khronos_dir})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${rc_khronos_dir})
