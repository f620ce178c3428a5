#!/usr/bin/env bash
# Builds a program against an install tree the way a user of the library would, then runs it.
#   build_consumer.sh pkgconfig|cmake PREFIX SOURCE_DIR WORK_DIR PROGRAM [ARGS...]
# pkgconfig: SOURCE_DIR/Makefile, which asks pkg-config (PKG_CONFIG_PATH = PREFIX/LIBDIR/pkgconfig).
# cmake:     SOURCE_DIR/CMakeLists.txt, which calls find_package(RotateCrop) (CMAKE_PREFIX_PATH = PREFIX).
# CC and CXX name the compilers, LIBDIR the library directory of the tree (default lib).
set -euo pipefail
mode=$1 prefix=$2 src=$3 work=$4 program=$5
shift 5
rm -rf "$work"
mkdir -p "$work"
case "$mode" in
  pkgconfig)
    PKG_CONFIG_PATH="$prefix/${LIBDIR:-lib}/pkgconfig" make --no-print-directory -C "$work" -f "$src/Makefile"
    ;;
  cmake)
    if ! cmake -S "$src" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" \
         -DCMAKE_C_COMPILER="${CC:-cc}" -DCMAKE_CXX_COMPILER="${CXX:-c++}" >"$work/configure.log" 2>&1; then
      cat "$work/configure.log" >&2
      exit 1
    fi
    cmake --build "$work"
    ;;
  *)
    echo "build_consumer: unknown mode $mode" >&2
    exit 2
    ;;
esac
"$work/$program" "$@"
