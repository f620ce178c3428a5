# Install tree:
#   lib/librotate_crop.so (+ the emulated system log and DMA allocator of a host build),
#   lib/pkgconfig/rotate_crop.pc (+ vxa_dmabuf.pc), lib/cmake/RotateCrop/ (target RotateCrop::rotate_crop),
#   include/rotate_crop/, bin/ (the tools),
#   share/rotate_crop/root/ (the emulated device root, vendor libraries in root/vendor/lib64),
#   share/rotate_crop/kernels/ (the kernel program source).
# Every installed binary finds its libraries relative to itself, so the tree can be moved as a whole.
include(CMakePackageConfigHelpers)

set(ROTATE_CROP_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/rotate_crop)
set(ROTATE_CROP_INSTALL_VENDOR_DIR ${ROTATE_CROP_SHARE_DIR}/root/vendor/lib64)

# rc_relative_rpath(OUT FROM_DIR): "$ORIGIN/<path from FROM_DIR to the library directory>".
function(rc_relative_rpath out from_dir)
  file(RELATIVE_PATH rel /${from_dir} /${CMAKE_INSTALL_LIBDIR})
  if(rel STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${rel}" PARENT_SCOPE)
  endif()
endfunction()

# rc_targets_under(OUT DIR): the build-system targets defined in DIR and its subdirectories; none when
# this build did not add DIR.
function(rc_targets_under out dir)
  get_property(added DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(found "")
  if(dir IN_LIST added)
    rc_collect_targets(found ${dir})
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(rc_collect_targets out dir)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    rc_collect_targets(more ${sub})
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The library and the libraries it links against.
rc_relative_rpath(rc_lib_rpath ${CMAKE_INSTALL_LIBDIR})
set_target_properties(rotate_crop PROPERTIES INSTALL_RPATH "${rc_lib_rpath}")
install(TARGETS rotate_crop EXPORT RotateCropTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/rotate_crop DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

# Emulated vendor libraries: built into the build tree's device root, installed into the install
# tree's one, where they find each other and the libraries of lib/.
rc_targets_under(rc_emulation_targets ${PROJECT_SOURCE_DIR}/emulation)
rc_relative_rpath(rc_vendor_rpath ${ROTATE_CROP_INSTALL_VENDOR_DIR})
foreach(target ${rc_emulation_targets})
  get_target_property(type ${target} TYPE)
  get_target_property(outdir ${target} LIBRARY_OUTPUT_DIRECTORY)
  if(type MATCHES "^(SHARED|MODULE)_LIBRARY$" AND outdir STREQUAL ROTATE_CROP_VENDOR_LIB_DIR)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN;${rc_vendor_rpath}")
    install(TARGETS ${target} LIBRARY DESTINATION ${ROTATE_CROP_INSTALL_VENDOR_DIR})
  endif()
endforeach()
# The rest of the device root is its skeleton: the dump directory, empty. What a run left in the build
# tree's root (debug dumps) stays there. A device build uses the device's own paths and installs no root.
if(ROTATE_CROP_HOST_BUILD)
  install(DIRECTORY DESTINATION ${ROTATE_CROP_SHARE_DIR}/root/data/vendor/camera/img)
endif()
if(ROTATE_CROP_PROGRAM_SOURCE)
  install(FILES ${ROTATE_CROP_PROGRAM_SOURCE} DESTINATION ${ROTATE_CROP_SHARE_DIR}/kernels)
endif()

# The tools (rotate-crop, the program-binary maker).
rc_targets_under(rc_tool_targets ${PROJECT_SOURCE_DIR}/tools)
rc_relative_rpath(rc_bin_rpath ${CMAKE_INSTALL_BINDIR})
foreach(target ${rc_tool_targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rc_bin_rpath}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# CMake package: find_package(RotateCrop) gives RotateCrop::rotate_crop.
install(EXPORT RotateCropTargets NAMESPACE RotateCrop:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/RotateCrop)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RotateCropConfig.cmake.in
  ${CMAKE_BINARY_DIR}/RotateCropConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/RotateCrop
  PATH_VARS ROTATE_CROP_SHARE_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/RotateCropConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/RotateCropConfig.cmake ${CMAKE_BINARY_DIR}/RotateCropConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/RotateCrop)

# pkg-config: the prefix is found from the .pc file's own place, so the tree can be moved.
file(RELATIVE_PATH rc_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" rc_pc_to_prefix "${rc_pc_to_prefix}")
set(rc_pc_files rotate_crop)
if(TARGET vxa_dmabuf)
  # The emulated DMA allocator that host programs link on a development machine.
  list(APPEND rc_pc_files vxa_dmabuf)
endif()
foreach(pc ${rc_pc_files})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
