#!/usr/bin/env bash
# Tells, for each kernel of the program, whether the CPU OpenCL device (PoCL) vectorised its work-item loop
# for the work-group sizes the pipeline launches. The kernels are written so that it can (see the header of
# kernels/rotate_crop.cl), but small edits can silently stop it, and a kernel that is not vectorised runs
# several times slower. Run it after every kernel edit.
#   bench/vector_report.sh [BUILD_DIR]     (default: build)
# How: the rotate-crop command runs an NV12 and a single-plane frame with an empty PoCL cache, and the
# machine code PoCL built for each kernel and work-group size is counted for 256-bit (ymm) instructions.
# It is given the kernel source alone, so that it builds the program afresh: the build tree's program binary
# carries the code of every work-group size that runs sharing the build's PoCL cache have compiled (PoCL
# keys its cache by the preprocessed source, so comment edits keep them), the plain crop's among them.
set -euo pipefail
build=${1:-build}
tool="$build/tools/rotate-crop"
[[ -x $tool ]] || { echo "vector_report: no $tool (build first: make build)" >&2; exit 2; }
command -v objdump >/dev/null || { echo "vector_report: objdump (binutils) is needed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cache="$work/pocl"
mkdir -p "$work/kernels"
cp "$build/kernels/rotate_crop.cl" "$work/kernels/"
for format in nv12 y8; do
  POCL_CACHE_DIR="$cache" XDG_CACHE_HOME="$work/cache" ROTATE_CROP_KERNEL_DIR="$work/kernels" \
    "$tool" --size 64x48 --format "$format" >/dev/null 2>"$work/run.txt" || { cat "$work/run.txt" >&2; exit 2; }
done
# A vectorised loop runs on 256-bit registers almost throughout; a loop left scalar uses them for little
# more than its set-up. The line between the two is far from either.
threshold=10
status=0
printf '%-34s %-16s %8s %6s  %s\n' kernel "work-group" insns ymm% verdict
while IFS= read -r so; do
  variant=$(basename "$(dirname "$so")")
  [[ $variant == *-1-1-* ]] || continue  # the sizes the pipeline launches (N x 1), not the default variant
  kernel=$(basename "$so" .so)
  code=$(objdump -d --no-show-raw-insn "$so" | grep -E '^\s+[0-9a-f]+:')
  insns=$(grep -c . <<<"$code")
  ymm=$(grep -c ymm <<<"$code" || true)
  share=$((100 * ymm / insns))
  verdict=vectorised
  if ((share < threshold)); then
    verdict="NOT vectorised"
    status=1
  fi
  printf '%-34s %-16s %8d %5d%%  %s\n' "$kernel" "${variant%%-goffs*}" "$insns" "$share" "$verdict"
done < <(find "$cache" -name '*.so' | sort)
exit $status
