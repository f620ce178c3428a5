#!/usr/bin/env bash
# Configures, builds and runs a cross build: the library and the tests that need no OpenCL, built with
# a cross toolchain and run through the toolchain's emulator (qemu-user).
#   run_cross.sh SOURCE_DIR BUILD_DIR TOOLCHAIN_FILE JOBS [CMAKE_ARGS...]
# BUILD_DIR is kept between runs, so a later run rebuilds only what changed.
set -euo pipefail
src=$1 build=$2 toolchain=$3 jobs=$4
shift 4
log="$build.log"
mkdir -p "$build"
source "$(dirname "$0")/steps.sh"
step "cross build" cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DROTATE_CROP_TEST_SCOPE=unit "$@"
step "cross build" cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error
