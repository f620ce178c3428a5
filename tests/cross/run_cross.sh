#!/usr/bin/env bash
# The README's cross build, run as it stands there: its commands configure, build and test a cross build
# (the library and the tests that need no OpenCL, run through the toolchain's emulator, qemu-user).
#   run_cross.sh SOURCE_DIR BUILD_DIR JOBS [CMAKE_ARGS...]
# The README's build-aarch64 is BUILD_DIR, kept between runs so that a later run rebuilds only what changed;
# it is first configured and built with CMAKE_ARGS (the suite's build type and warnings) on JOBS jobs.
set -euo pipefail
src=$1 build=$2 jobs=$3
shift 3
log="$build.log"
work="$build.readme"
top="$work/top"
mkdir -p "$build"
source "$(dirname "$0")/steps.sh"
# The README configures from a view of the source tree; a tree configured from elsewhere starts afresh.
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$top" "$build/CMakeCache.txt"; then
  rm -rf "$build"
  mkdir -p "$build"
fi
seed=(cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake "$@")
printf -v README_SETUP '%q ' "${seed[@]}"
README_SETUP+=" >$(printf %q "$log") 2>&1 && cmake --build $(printf %q "$build") -j $jobs >>$(printf %q "$log") 2>&1"
export README_SETUP
if ! bash "$src/tests/install/readme_commands.sh" "$src/README.md" cross "$work" build-aarch64="$build"; then
  echo "cross build: failed; the set-up's log:" >&2
  tail -n 60 "$log" >&2
  exit 1
fi
