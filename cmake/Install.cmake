# Install tree: the library, its headers, pkg-config and CMake package files, the tools and the
# emulated device root with the kernel program under share/rotate_crop/.
include(CMakePackageConfigHelpers)

install(TARGETS rotate_crop EXPORT RotateCropTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/rotate_crop DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT RotateCropTargets NAMESPACE RotateCrop:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/RotateCrop)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RotateCropConfig.cmake.in
  ${CMAKE_BINARY_DIR}/RotateCropConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/RotateCrop)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/RotateCropConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/RotateCropConfig.cmake ${CMAKE_BINARY_DIR}/RotateCropConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/RotateCrop)

configure_file(${PROJECT_SOURCE_DIR}/cmake/rotate_crop.pc.in ${CMAKE_BINARY_DIR}/rotate_crop.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/rotate_crop.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(ROTATE_CROP_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/rotate_crop)
install(DIRECTORY ${ROTATE_CROP_DEVICE_ROOT}/ DESTINATION ${ROTATE_CROP_SHARE_DIR}/root USE_SOURCE_PERMISSIONS)
install(FILES ${PROJECT_SOURCE_DIR}/kernels/rotate_crop.cl DESTINATION ${ROTATE_CROP_SHARE_DIR}/kernels OPTIONAL)
