#!/usr/bin/env bash
# A device build (ROTATE_CROP_HOST_BUILD=OFF) with a cross toolchain: the library alone, linked against
# a given system log library in place of the platform's. Checks what makes it a device build: it links
# that library, and it reads no environment for its device paths; and what it ships: no build paths, no
# standard-library exports.
#   device_build.sh SOURCE_DIR BUILD_DIR TOOLCHAIN_FILE JOBS HILOG_LIBRARY HILOG_INCLUDE_DIR [CMAKE_ARGS...]
set -euo pipefail
src=$1 build=$2 toolchain=$3 jobs=$4 hilog_lib=$5 hilog_include=$6
shift 6
log="$build.log"
mkdir -p "$build"
source "$(dirname "$0")/steps.sh"
step "device build" cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DROTATE_CROP_HOST_BUILD=OFF \
  -DROTATE_CROP_BUILD_TESTS=OFF -DROTATE_CROP_HILOG_LIBRARY="$hilog_lib" \
  -DROTATE_CROP_HILOG_INCLUDE_DIR="$hilog_include" "$@"
step "device build" cmake --build "$build" -j "$jobs" --target rotate_crop

lib="$build/src/librotate_crop.so"
fail=0
readelf -d "$lib" | grep -q 'NEEDED.*\[libhilog_ndk.z.so\]' || { echo "device build: $lib does not link libhilog_ndk.z.so" >&2; fail=1; }
if grep -q ROTATE_CROP_ROOT "$lib"; then
  echo "device build: $lib still reads ROTATE_CROP_ROOT" >&2
  fail=1
fi
# What ships names no path of the machine it was built on, and exports none of the standard library.
if readelf -p .rodata "$lib" | grep -qF "$src/"; then
  echo "device build: $lib names its source tree $src" >&2
  fail=1
fi
sh "$(dirname "$0")/../exports/check_no_foreign_names.sh" nm "$lib" >&2 || fail=1
[[ $fail -eq 0 ]] && echo "device build: ok"
exit $fail
