#!/usr/bin/env bash
# Configures, builds and tests a second build tree made with sanitizers, so that every report inside
# our code fails the run.
#   run_sanitized.sh SOURCE_DIR BUILD_DIR JOBS SANITIZERS SUPPRESSIONS_DIR TARGETS [CMAKE_ARGS...] -- [CTEST_ARGS...]
# SANITIZERS: address,undefined or thread. TARGETS: "all" or a space-separated list of targets.
# BUILD_DIR is kept between runs, so a later run rebuilds only what changed.
set -euo pipefail
src=$1 build=$2 jobs=$3 sanitizers=$4 supp=$5 targets=$6
shift 6
cmake_args=()
while [[ $# -gt 0 && $1 != -- ]]; do
  cmake_args+=("$1")
  shift
done
[[ $# -gt 0 ]] && shift
log="$build.log"
mkdir -p "$build"
source "$src/tests/cross/steps.sh"

flags="-fsanitize=$sanitizers -fno-omit-frame-pointer"
[[ $sanitizers == *undefined* ]] && flags+=" -fno-sanitize-recover=all"

# The build itself runs the instrumented program-binary maker, so the options hold for it too.
# Reports go to standard error and fail the process (ASan/UBSan stop at the first, LSan and TSan
# exit with 23 and 66 at the end).
# intercept_tls_get_addr=0: with it, LeakSanitizer guesses the bounds of each dynamic TLS block (the TLS of a
# dlopen'ed library: PoCL, LLVM) from the 16 bytes before it, a header that older glibc versions put there. This
# glibc takes the blocks from malloc, so when one starts 16 bytes past a page boundary (which depends on the
# heap's state, so only now and then) those bytes are AddressSanitizer's own chunk header, read as a range of
# some 32 GiB that the leak check then scans and crashes in at exit ("Tracer caught signal 11" after a "DTLS"
# line, then "LeakSanitizer has encountered a fatal error"). What the blocks point to is still reached without
# it: they are heap chunks, reached through the thread's table of them (glibc's dtv), which the thread's own
# TLS points to.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:print_suppressions=0:second_deadlock_stack=1:history_size=4"

step "$sanitizers build" cmake -S "$src" -B "$build" -DROTATE_CROP_TEST_SCOPE=sanitized \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizers" -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=$sanitizers" \
  "${cmake_args[@]}"
target_args=()
[[ $targets != all ]] && for t in $targets; do target_args+=(--target "$t"); done
step "$sanitizers build" cmake --build "$build" -j "$jobs" "${target_args[@]}"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error "$@"
