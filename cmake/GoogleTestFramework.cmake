# GoogleTest for the test suites. A native build uses the system's (libgtest-dev). A cross build has none
# for its target, so it compiles the sources of Debian's googletest package with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(ROTATE_CROP_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built for cross builds")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ROTATE_CROP_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()

# unit: only the suites that need no OpenCL (tests/unit, with the test-only libraries it uses),
# as a cross build runs them under qemu-user. all: everything. sanitized: every suite, in a tree built
# with sanitizers (tests/sanitizers), without the tests that make trees of their own.
set(ROTATE_CROP_TEST_SCOPE all CACHE STRING "Which tests to build: all, unit or sanitized")
set_property(CACHE ROTATE_CROP_TEST_SCOPE PROPERTY STRINGS all unit sanitized)
