#!/usr/bin/env bash
# Runs the kernels of rotate_crop.cl on Oclgrind, the OpenCL device simulator, and fails on any report
# (invalid access, uninitialised value, data race, API error) in its log.
#   run_oclgrind.sh WORK_DIR OCLGRIND_ICD ROTATE_CROP GPU_TESTS
# Oclgrind takes the place of the machine's device through the ICD loader (OCL_ICD_VENDORS names a
# directory with only its .icd file), so the library, its emulated vendor driver and the kernel tests run
# unchanged.
#  1. The component through the rotate-crop command on small frames of each kind it handles: NV12 and a
#     luma plane, odd sizes, padded rows, both turning directions (rotation and crop-and-rescale kernels,
#     frames imported as DMA buffers). With the API and data-race checks: Oclgrind 21.10 takes a sub-buffer
#     of a CL_MEM_USE_HOST_PTR buffer for uninitialised memory, and every imported frame is one.
#  2. The kernel tests of the plain crop and of the crop-and-rescale of odd sizes (buffers copied in),
#     with the uninitialised-value check as well.
set -euo pipefail
work=$1 icd=$2 rotate_crop=$3 gpu_tests=$4
rm -rf "$work"
mkdir -p "$work/vendors" "$work/cache"
echo "$icd" >"$work/vendors/oclgrind.icd"
log="$work/oclgrind.log"
export OCL_ICD_VENDORS="$work/vendors" OCLGRIND_LOG="$log" XDG_CACHE_HOME="$work/cache"
export OCLGRIND_CHECK_API=1 OCLGRIND_DATA_RACES=1
# Its compiler's alias-scope intrinsics for restrict pointers are unknown to its interpreter; the kernels
# mean the same without the qualifier.
export OCLGRIND_BUILD_OPTIONS="-Drestrict="
fail=0

# LABEL: fails when the log holds anything, or the run's output an error found by the API check (those go
# to standard error), and shows them.
reported() {
  if [[ -s $log ]] || grep -q "Oclgrind - " "$work/run.txt"; then
    echo "oclgrind: reports for $1:" >&2
    cat "$log" "$work/run.txt" 2>/dev/null | head -n 60 >&2
    fail=1
  fi
  rm -f "$log"
}

# The build tree's program binary is made for the machine's device: the command is given a kernel
# directory with the source alone, so it makes the program for Oclgrind and keeps it in its cache. Made
# once here, before the checked runs.
mkdir -p "$work/kernels"
cp "$ROTATE_CROP_KERNEL_DIR/rotate_crop.cl" "$work/kernels/"
export ROTATE_CROP_KERNEL_DIR="$work/kernels"
OCLGRIND_CHECK_API=0 "$rotate_crop" --size 16x8 --angle 1 >"$work/run.txt" 2>&1 || { cat "$work/run.txt" >&2; exit 1; }
rm -f "$log"

frames=(
  "--size 33x17 --format nv12 --angle 7"
  "--size 34x18 --stride 48 --format nv12 --angle -11.5"
  "--size 31x19 --stride 40 --format y8 --angle -3"
  "--size 20x12 --format y8 --angle 13"
)
for frame in "${frames[@]}"; do
  # shellcheck disable=SC2086  # the options are split on purpose
  if ! "$rotate_crop" $frame >"$work/run.txt" 2>&1; then
    echo "oclgrind: rotate-crop $frame failed:" >&2
    cat "$work/run.txt" >&2
    fail=1
  fi
  reported "rotate-crop $frame"
done

export OCLGRIND_UNINITIALIZED=1 OCLGRIND_MAX_WGSIZE=4096
if ! "$gpu_tests" --gtest_filter='*/KernelTest.PlainCropPacksTheRectangle/*:*/KernelTest.CropAndRescaleOfOddSizesStaysInsideTheBuffers/*' \
  >"$work/run.txt" 2>&1; then
  echo "oclgrind: kernel tests failed:" >&2
  tail -n 40 "$work/run.txt" >&2
  fail=1
fi
reported "the kernel tests"
[[ $fail -eq 0 ]] && echo "oclgrind: no reports"
exit $fail
