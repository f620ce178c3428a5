#!/usr/bin/env bash
# The GPU cost table: for each kernel of the program in each shape (gpu, the default; cpu, built with
# ROTATE_CROP_CPU_VECTORISER) and for the plain GPU-style reference kernels of bench/gpu_reference_kernels.cl,
# what one launch over a 1920x1080 and a 640x480 frame executes, per output byte, as Oclgrind counts it
# (--inst-counts: LLVM IR instructions of the work items, builtin calls counted as one): instructions, global
# loads (vector loads of bytes counted once, with their bytes), bytes loaded, global stores, integer divisions and
# remainders (sdiv, udiv, srem, urem); stores per work item inside the contract's x range (below (width + 3) / 4
# for the rotation, dstWidth for the rescale), and the share of those work items that wrote output, counted item
# by item as Oclgrind ran them by the plugin bench/oclgrind_writers.cpp ("-" where it is not built). The launches
# go through the emulated vendor driver, with Oclgrind as the machine's OpenCL device (the ICD loader finds only
# its .icd file).
#   bench/gpu_cost_table.sh [BUILD_DIR]     (default: build)
set -euo pipefail
build=${1:-build}
src=$(cd "$(dirname "$0")/.." && pwd)
tool="$build/bench/rotate-crop-gpu-cost"
[[ -x $tool ]] || { echo "gpu_cost_table: no $tool (build first: make build)" >&2; exit 2; }
icd=$(grep -m1 '^ROTATE_CROP_OCLGRIND_ICD:' "$build/CMakeCache.txt" | cut -d= -f2 || true)
[[ -n $icd && -e $icd ]] || { echo "gpu_cost_table: oclgrind is needed (scripts/install-deps.sh installs it)" >&2; exit 2; }
unset OCLGRIND_PLUGINS
if [[ -e $build/bench/librotate-crop-oclgrind-writers.so ]]; then
  OCLGRIND_PLUGINS=$(cd "$build/bench" && pwd)/librotate-crop-oclgrind-writers.so
  export OCLGRIND_PLUGINS
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vendors"
echo "$icd" >"$work/vendors/oclgrind.icd"
printf '%-34s %-5s %-9s %8s %8s %8s %8s %8s %10s %8s\n' kernel shape frame "IR/B" "loads/B" "ldB/B" "stores/B" \
  "div/B" "stores/it" "writers"
for size in 1920x1080 640x480; do
  for shape in ${RC_GPU_COST_SHAPES:-gpu cpu}; do
    OCL_ICD_VENDORS="$work/vendors" ROTATE_CROP_ROOT="$build/root" XDG_CACHE_HOME="$work/cache" \
      OCLGRIND_BUILD_OPTIONS="-Drestrict=" OCLGRIND_INST_COUNTS=1 \
      "$tool" "$shape" "$size" "$build/kernels/rotate_crop.cl" "$src/bench/gpu_reference_kernels.cl" >"$work/out.txt"
    awk -v shape="$shape" -v size="$size" '
      function flush() {
        if (name == "") return
        share = writerItems > 0 ? sprintf("%.1f%%", 100 * writers / writerItems) : "-"
        printf "%-34s %-5s %-9s %8.1f %8.2f %8.2f %8.2f %8.3f %10.2f %8s\n", name,
          (name ~ /^Reference/ ? "ref" : shape), size, ir / out, loads / out, loaded / out, stores / out, divs / out,
          stores / items, share
        name = ""
      }
      $1 == "launch" {
        flush(); name = $2; items = $3; out = $4; ir = loads = loaded = stores = divs = writers = writerItems = 0; next
      }
      $1 == "writers" { writers = $2; writerItems = $3; next }
      /^ *[0-9]+ - / {
        n = $1; ir += n
        if ($3 == "load" && $4 == "global") { loads += n; b = $5; gsub(/[(]/, "", b); loaded += b }
        if ($3 == "store" && $4 == "global") stores += n
        # Vector loads and stores of bytes are builtin calls: _Z6vload4mPU3AS1Kh() loads four.
        if ($3 == "call" && $4 ~ /^_Z[0-9]+vload[0-9]/) { w = $4; sub(/^_Z[0-9]+vload/, "", w); loads += n; loaded += n * (w + 0) }
        if ($3 == "call" && match($4, /^_Z[0-9]+vstore[0-9]+/)) stores += n
        if ($3 == "sdiv" || $3 == "udiv" || $3 == "srem" || $3 == "urem") divs += n
      }
      END { flush() }' "$work/out.txt"
  done
done
