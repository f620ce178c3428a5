#!/usr/bin/env bash
# One case of the rotate-crop command on small real files:
#   cli_test.sh COMMAND WORKDIR DEVICE_ROOT KERNEL_DIR CASE   (the build tree's device root and kernel directory)
# The command must find the device root and the kernel program by itself, so none of its variables is set.
set -u
cmd=$1
work=$2/$5
device_root=$3
kernel_dir=$4
case_name=$5
unset ROTATE_CROP_ROOT ROTATE_CROP_KERNEL_DIR ROTATE_CROP_SYSPROP ROTATE_CROP_HILOG
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

fail() { echo "FAIL ($case_name): $*"; echo "--- stdout"; cat out.txt 2>/dev/null; echo "--- stderr"; cat err.txt 2>/dev/null; exit 1; }

# run EXPECTED_EXIT ARGS...: runs the command, output in out.txt / err.txt.
run() {
  local want=$1
  shift
  "${cmd:?}" "$@" >out.txt 2>err.txt
  local got=$?
  [[ $got -eq $want ]] || fail "exit $got, expected $want: rotate-crop $*"
}
expect_out() { grep -Eq -- "$1" out.txt || fail "stdout lacks /$1/"; }
expect_err() { grep -Eq -- "$1" err.txt || fail "stderr lacks /$1/"; }
expect_bytes() {
  local n
  n=$(stat -c %s "$1" 2>/dev/null) || fail "$1 was not written"
  [[ $n -eq $2 ]] || fail "$1 has $n bytes, expected $2"
}
# The width and height a PNG's header gives.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
expect_png() {
  [[ "$(od -An -c -j1 -N3 "$1" 2>/dev/null | tr -d ' ')" == PNG ]] || fail "$1 is not a PNG"
  [[ "$(png_size "$1")" == "$2" ]] || fail "$1 is $(png_size "$1"), expected $2"
}
digest() { sha256sum "$1" | cut -d' ' -f1; }
expect_unchanged() { [[ "$(digest "$1")" == "$2" ]] || fail "$1 was changed"; }

# Inputs: the chart at 64x48, straight (angle 0 passes frames through unchanged), in every kind of file.
make_inputs() {
  run 0 --size 64x48 --angle 0 --out chart.nv12
  run 0 --size 64x48 --angle 0 --out chart.png
  run 0 --size 64x48 --angle 0 --out chart.jpg
  head -c $((64 * 48)) chart.nv12 >chart.y8
  # The same NV12 frame with its 72 rows padded to 80 bytes.
  for ((r = 0; r < 72; ++r)); do
    dd if=chart.nv12 bs=64 skip=$r count=1 status=none
    head -c 16 /dev/zero
  done >padded.yuv
}

case $case_name in
chart)
  run 0 --size 64x48 --stride 80 --out out.nv12 --compare cmp.png
  expect_out 'test chart: 64x48 NV12, stride 80'
  expect_out 'crop rectangle: left [0-9]+, top [0-9]+, width [0-9]+, height [0-9]+ \(of 64x48\)'
  expect_bytes out.nv12 $((64 * 72))
  expect_png cmp.png 208x48   # three 64-pixel panels and two 8-pixel gaps
  # Odd sizes: NV12 rows are height * 3 / 2, the buffer the component checks half a row more.
  run 0 --size 65x49 --out odd.nv12 --compare odd.png
  expect_bytes odd.nv12 $((65 * 73))
  expect_png odd.png 211x49
  ;;
picture)
  make_inputs
  for input in chart.png chart.jpg; do
    before=$(digest $input)
    run 0 $input --angle 4 --out out.png --compare cmp.png
    expect_out "$input: 64x48 NV12, stride 64"
    expect_png out.png 64x48
    expect_png cmp.png 208x48
    run 0 $input --format y8 --angle 4 --out out.y8 --compare cmp_y8.png
    expect_out "$input: 64x48 Y8"
    expect_bytes out.y8 $((64 * 48))
    expect_png cmp_y8.png 208x48
    expect_unchanged $input "$before"
  done
  ;;
raw)
  # A padded frame, an unpadded one, and the luma plane alone give the same rotated pixels.
  make_inputs
  before=$(digest padded.yuv)
  run 0 chart.nv12 --size 64x48 --angle 3 --out packed.nv12
  run 0 padded.yuv --size 64x48 --stride 80 --angle 3 --out padded_out.nv12
  expect_out 'padded.yuv: 64x48 NV12, stride 80'
  cmp -s packed.nv12 padded_out.nv12 || fail "padded and packed frames give different results"
  cmp -s packed.nv12 chart.nv12 && fail "the frame did not change"
  run 0 chart.y8 --size 64x48 --angle 3 --out luma.y8
  expect_out 'chart.y8: 64x48 Y8'
  head -c $((64 * 48)) packed.nv12 | cmp -s - luma.y8 || fail "Y8 result differs from the NV12 result's luma"
  run 0 padded.yuv --format y8 --size 64x72 --stride 80 --angle 3 --out tall.y8
  expect_bytes tall.y8 $((64 * 72))
  expect_unchanged padded.yuv "$before"
  ;;
repeat)
  run 0 --size 64x48 --repeat 3
  expect_out '3 frames, ms per frame: min [0-9.]+, median [0-9.]+, max [0-9.]+'
  expect_err 'frame 3/3: [0-9.]+ ms'
  ;;
logs)
  run 0 --size 64x48
  grep -q '2BA4/' err.txt && fail "log lines without --verbose"
  run 0 --size 64x48 --verbose --prop persist.vendor.debug.torva.opencl_profiler_switch=1
  expect_err 'D 2BA4/VaDezezar.ROTATECROP_AP: .*Enter InitRotateComponent'
  expect_err 'kernel GetOutYuvGPU +GWS'
  ;;
dumps)
  # A private device root (the build's vendor libraries, its own dump directory), so that the dumps of
  # this run are the only ones.
  mkdir -p root/data/vendor/camera/img && ln -s "$device_root/vendor" root/vendor
  # The store's own lines stay in force (the profiler), the run's --prop wins over them (the dumps).
  printf '%s\n' vendor.torva.rotatecrop.dump=0 persist.vendor.debug.torva.opencl_profiler_switch=1 >props.txt
  before=$(digest props.txt)
  mkdir tmp
  TMPDIR=$PWD/tmp ROTATE_CROP_ROOT=$PWD/root ROTATE_CROP_SYSPROP=$PWD/props.txt run 0 --size 64x48 \
    --prop vendor.torva.rotatecrop.dump=1 --verbose
  expect_out "debug dumps in $PWD/root/data/vendor/camera/img/"
  expect_err 'kernel GetOutYuvGPU +GWS'
  expect_err "Dump file path: .*__raw_rotate_cropInput.yuv"
  expect_bytes root/data/vendor/camera/img/isYUV1_w64_h48_s64__raw_rotate_cropInput.yuv $((64 * 72))
  expect_bytes root/data/vendor/camera/img/isYUV1_w64_h48_s64__GetOutYuvOutput.yuv $((64 * 72))
  expect_unchanged props.txt "$before"
  [[ -z "$(ls tmp)" ]] || fail "the run's property file was left behind"
  rm -rf root/data && mkdir -p root/data/vendor/camera/img
  ROTATE_CROP_ROOT=$PWD/root ROTATE_CROP_SYSPROP=$PWD/props.txt run 0 --size 64x48
  [[ -z "$(ls root/data/vendor/camera/img)" ]] || fail "dumps written while the store says 0"
  ;;
rebuild)
  # A kernel directory with the source only (as an install tree has it): the command builds the program for
  # this device into its cache, and takes it from there the next time.
  mkdir kernels home && cp "$kernel_dir/rotate_crop.cl" kernels/
  HOME=$PWD/home ROTATE_CROP_KERNEL_DIR=$PWD/kernels run 0 --size 64x48
  expect_err 'building the kernel program for this device into .*/home/.cache/rotate-crop/kernels/'
  ls home/.cache/rotate-crop/kernels/*/rotate_crop.bin >/dev/null 2>&1 || fail "no program binary in the cache"
  HOME=$PWD/home ROTATE_CROP_KERNEL_DIR=$PWD/kernels run 0 --size 64x48
  grep -q building err.txt && fail "the cached program was built again"
  # A changed source gets a program of its own.
  echo "// changed" >>kernels/rotate_crop.cl
  HOME=$PWD/home ROTATE_CROP_KERNEL_DIR=$PWD/kernels run 0 --size 64x48
  expect_err 'building the kernel program'
  [[ $(ls home/.cache/rotate-crop/kernels | wc -l) -eq 2 ]] || fail "the changed source reused the old program"
  ;;
no_gpu)
  # InitRotateComponent's -994 with what was missing, one case at a time.
  mkdir empty kernels && cp "$cmd" ./rotate-crop-moved
  ROTATE_CROP_ROOT=$PWD/empty run 3 --size 64x48
  expect_err 'InitRotateComponent returned -994'
  expect_err "no OpenCL driver at $PWD/empty/vendor/lib64/libOpenCL.so"
  ROTATE_CROP_KERNEL_DIR=$PWD/kernels run 3 --size 64x48
  expect_err "no program binary at $PWD/kernels/rotate_crop.bin"
  head -c 100 /dev/urandom >kernels/rotate_crop.bin
  ROTATE_CROP_KERNEL_DIR=$PWD/kernels run 3 --size 64x48
  expect_err "the OpenCL driver refused $PWD/kernels/rotate_crop.bin"
  # A command that finds no device root beside itself, with none set.
  cmd=./rotate-crop-moved ROTATE_CROP_KERNEL_DIR=$kernel_dir run 3 --size 64x48
  expect_err 'the device root is unset'
  expect_err 'no OpenCL driver at /vendor/lib64/libOpenCL.so'
  ;;
dump_dir)
  # Dumps on, the dump directory missing: said once by the library (a W line) and by the command.
  mkdir root && ln -s "$device_root/vendor" root/vendor
  ROTATE_CROP_ROOT=$PWD/root run 0 --size 64x48 --prop vendor.torva.rotatecrop.dump=1 --verbose
  expect_err "warning: debug dumps are on, but $PWD/root/data/vendor/camera/img/ is missing or not writable"
  [[ $(grep -c '^W .*dump directory .* is missing or not writable' err.txt) -eq 1 ]] || fail "not one W line"
  grep -q 'debug dumps in' out.txt && fail "dumps announced where none were written"
  ;;
unreadable)
  run 1 missing.png
  expect_err 'cannot read missing.png'
  run 1 missing.nv12 --size 64x48
  expect_err 'cannot read missing.nv12'
  ;;
size_mismatch)
  make_inputs
  run 1 chart.nv12 --size 64x40
  expect_err 'chart.nv12 has 4608 bytes, but a 64x40 NV12 frame at stride 64 has 3840'
  run 1 padded.yuv --size 64x48
  expect_err 'has 5760 bytes'
  run 2 chart.nv12
  expect_err 'needs --size WxH'
  run 2 --size 40000x40000
  expect_err 'larger than the component takes'
  ;;
unsupported)
  echo "not a picture" >notes.txt
  run 1 notes.txt
  expect_err 'notes.txt is not a picture this command reads'
  run 2 --format rgb24
  expect_err "bad value 'rgb24' for --format"
  run 2 --size 64x48 --out result.bmp
  expect_err 'unsupported format'
  run 2 --size 64x48 --compare cmp.jpg
  expect_err '--compare writes a .png'
  [[ -e result.bmp || -e cmp.jpg ]] && fail "a refused output was written"
  ;;
angle)
  make_inputs
  before=$(digest chart.nv12)
  run 3 chart.nv12 --size 64x48 --angle 60 --out out.nv12
  expect_err 'AlgoRotateCrop returned -995: invalid record, frame size, geometry or angle'
  [[ -e out.nv12 ]] && fail "a refused frame was written"
  run 3 --size 64x48 --angle nan
  expect_err 'returned -995'
  expect_unchanged chart.nv12 "$before"
  ;;
overwrite)
  make_inputs
  for input in chart.nv12 chart.png; do
    before=$(digest $input)
    ln -sf $input link.${input##*.}
    for target in $input ./$input link.${input##*.}; do
      run 2 $input --size 64x48 --out $target
      expect_err 'refusing to write over the input'
      run 2 $input --size 64x48 --compare $target
      expect_unchanged $input "$before"
    done
  done
  ;;
*)
  echo "unknown case $case_name"
  exit 1
  ;;
esac
exit 0
