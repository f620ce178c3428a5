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

# The largest difference of two files' bytes (files of the same size).
max_diff() {
  [[ $(stat -c %s "$1") -eq $(stat -c %s "$2") ]] || fail "$1 and $2 differ in size"
  cmp -l "$1" "$2" | awk 'function oct(s,  v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
    { d = oct($2) - oct($3); if (d < 0) d = -d; if (d > m) m = d } END { print m + 0 }'
}
# The mean difference of two files' bytes (files of the same size), to two decimals.
mean_diff() {
  cmp -l "$1" "$2" | awk -v n="$(stat -c %s "$1")" 'function oct(s,  v, i) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
    { d = oct($2) - oct($3); if (d < 0) d = -d; t += d } END { printf "%.2f\n", t / n }'
}
expect_close() { local d; d=$(max_diff "$1" "$2"); [[ $d -le $3 ]] || fail "$1 and $2 differ by $d levels (at most $3)"; }
# The frame count and size ffmpeg reads from a file or stream.
ffprobe_frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height -of csv=p=0 "$@"; }
# A sample photo from Debian's opencv-doc package.
photo=/usr/share/doc/opencv-doc/examples/data/fruits.jpg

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
  run 0 padded.yuv --pix-fmt nv12 --size 64x48 --stride 80 --angle 3 --out padded_out.nv12
  expect_out 'padded.yuv: 64x48 NV12, stride 80'
  cmp -s packed.nv12 padded_out.nv12 || fail "padded and packed frames give different results"
  cmp -s packed.nv12 chart.nv12 && fail "the frame did not change"
  run 0 chart.y8 --size 64x48 --angle 3 --out luma.y8
  expect_out 'chart.y8: 64x48 Y8'
  head -c $((64 * 48)) packed.nv12 | cmp -s - luma.y8 || fail "Y8 result differs from the NV12 result's luma"
  run 0 padded.yuv --pix-fmt gray --size 64x72 --stride 80 --angle 3 --out tall.y8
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
rebuild_together)
  # First runs side by side (a batch over an install tree): each makes the program with files of its own and
  # puts it in place whole, so every one runs and no piece is left behind. PoCL's cache starts empty, so the
  # builds take long enough to overlap.
  mkdir kernels home && cp "$kernel_dir/rotate_crop.cl" kernels/
  pids=()
  for i in 1 2 3 4 5 6; do
    POCL_CACHE_DIR=$PWD/pocl HOME=$PWD/home ROTATE_CROP_KERNEL_DIR=$PWD/kernels "$cmd" --size 64x48 \
      >"out$i.txt" 2>"err$i.txt" &
    pids+=($!)
  done
  for i in 1 2 3 4 5 6; do
    wait "${pids[i - 1]}" || { cp "out$i.txt" out.txt; cp "err$i.txt" err.txt; fail "run $i of six at once"; }
  done
  left=$(ls home/.cache/rotate-crop/kernels/*/)
  [[ "$left" == rotate_crop.bin ]] || fail "the cache holds: $left"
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
  expect_err 'chart.nv12 has 4608 bytes, but a 64x40 nv12 frame at stride 64 has 3840 \(the file is not a whole number of frames\)'
  run 1 padded.yuv --pix-fmt nv12 --size 64x48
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
  for angle in nan inf -inf; do
    run 3 --size 64x48 --angle $angle
    expect_err 'returned -995'
    expect_err "$angle is not an angle the component turns by: it takes finite degrees"
  done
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
sequence)
  # Three frames in one raw file: the count comes from the file size, one InitRotateComponent serves them,
  # each frame gets its own angle, and a frame's result is what it gets alone.
  make_inputs
  cat chart.nv12 chart.nv12 chart.nv12 >seq.nv12
  printf '%s\n' '# per frame' 0 3 '' -3 >angles.txt
  run 0 seq.nv12 --size 64x48 --angles angles.txt -o out.nv12 --verbose
  expect_out 'seq.nv12: 64x48 NV12, stride 64, angles from angles.txt; read as nv12, full range; 3 frames'
  [[ $(grep -c 'Enter InitRotateComponent' err.txt) -eq 1 ]] || fail "not one InitRotateComponent for the sequence"
  expect_err 'frame 3/3: [0-9.]+ ms'
  expect_bytes out.nv12 $((3 * 64 * 72))
  run 0 chart.nv12 --size 64x48 --angle 3 -o one.nv12
  run 0 chart.nv12 --size 64x48 --angle -3 -o minus.nv12
  head -c 4608 out.nv12 | cmp -s - chart.nv12 || fail "frame 1 (angle 0) changed"
  tail -c +4609 out.nv12 | head -c 4608 | cmp -s - one.nv12 || fail "frame 2 differs from the frame alone"
  tail -c 4608 out.nv12 | cmp -s - minus.nv12 || fail "frame 3 differs from the frame alone"
  printf '0\n3\n-3\n' | "$cmd" seq.nv12 --size 64x48 --angles - -o stdin_angles.nv12 >/dev/null 2>err.txt ||
    fail "angles from standard input"
  cmp -s stdin_angles.nv12 out.nv12 || fail "angles from standard input give another result"
  # --frames reads that many; one angle serves every frame; --repeat runs each frame N times.
  run 0 seq.nv12 --size 64x48 --frames 3 -a 3 -o all3.nv12 --repeat 2
  expect_out '6 frames, ms per frame'
  cmp -s <(cat one.nv12 one.nv12 one.nv12) all3.nv12 || fail "one angle for every frame"
  # Fewer than the file holds: the first ones, as from a Y4M file.
  run 0 seq.nv12 --size 64x48 --frames 2 -a 3 -o first2.nv12
  expect_out 'seq.nv12: 64x48 NV12, stride 64, angle 3 degrees; read as nv12, full range; 2 frames'
  cmp -s <(cat one.nv12 one.nv12) first2.nv12 || fail "--frames 2 of three frames"
  ;;
y4m)
  # Y4M out and back in, 4:2:0 and mono; the stream's range and frame rate are kept.
  make_inputs
  cat chart.nv12 chart.nv12 >two.nv12
  run 0 two.nv12 --size 64x48 --angle 0 -o two.y4m
  [[ "$(head -1 two.y4m)" == "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=FULL" ]] ||
    fail "header: $(head -1 two.y4m)"
  expect_bytes two.y4m $(( $(head -1 two.y4m | wc -c) + 2 * (6 + 64 * 72) ))
  run 0 two.y4m --angle 3 -o back.nv12
  expect_out 'two.y4m: 64x48 NV12, stride 64, angle 3 degrees; read as Y4M 4:2:0, full range; 2 frames'
  run 0 chart.nv12 --size 64x48 --angle 3 -o one.nv12
  cmp -s back.nv12 <(cat one.nv12 one.nv12) || fail "Y4M frames differ from the raw ones"
  run 0 two.y4m --format y8 --angle 3 -o mono.y4m
  head -1 mono.y4m | grep -q ' Cmono' || fail "no mono header: $(head -1 mono.y4m)"
  run 0 mono.y4m --angle 0 -o mono.y8
  expect_out 'read as Y4M mono'
  cmp -s mono.y8 <(head -c 3072 one.nv12; tail -c 4608 one.nv12 | head -c 3072) || fail "mono frames are not the luma"
  # A stream that does not say its range is limited, as Y4M files usually are; --range says otherwise.
  { printf 'YUV4MPEG2 W64 H48 F30000:1001 It A1:1 C420mpeg2\n'; tail -c +$(( $(head -1 two.y4m | wc -c) + 1 )) two.y4m; } >plain.y4m
  run 0 plain.y4m --angle 0 -o plain_out.y4m
  expect_out 'limited range'
  [[ "$(head -1 plain_out.y4m)" == "YUV4MPEG2 W64 H48 F30000:1001 It A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED" ]] ||
    fail "header: $(head -1 plain_out.y4m)"
  run 0 plain.y4m --range full --angle 0 -o plain_full.nv12
  cmp -s plain_full.nv12 two.nv12 || fail "--range full changed the samples"
  ;;
formats)
  # Every raw format and range written and read back by the command gives the NV12 full-range result:
  # exactly for the formats (a rearrangement), within a level for the limited range (rounding twice).
  make_inputs
  run 0 chart.nv12 --size 64x48 --angle 3 -o ref.nv12
  for fmt in nv21 yuv420p gray; do
    run 0 chart.nv12 --size 64x48 --angle 0 -o in.$fmt
    run 0 in.$fmt --size 64x48 --angle 3 -o out.$fmt
    run 0 out.$fmt --size 64x48 --angle 0 -o back.nv12
    if [[ $fmt == gray ]]; then
      head -c 3072 ref.nv12 | cmp -s - <(head -c 3072 back.nv12) || fail "gray: luma differs"
    else
      cmp -s ref.nv12 back.nv12 || fail "$fmt: result differs from NV12"
    fi
  done
  run 0 chart.nv12 --size 64x48 --angle 0 --out-range limited -o limited.yuv
  read -r low high < <(od -An -tu1 -v -N3072 limited.yuv | tr -s ' ' '\n' | sed '/^$/d' | sort -n | sed -n '1p;$p' | tr '\n' ' ')
  [[ $low -ge 16 && $high -le 235 ]] || fail "limited luma spans $low..$high"
  cmp -s limited.yuv chart.nv12 && fail "the limited range changed nothing"
  run 0 limited.yuv --pix-fmt nv12 --range limited --size 64x48 --angle 3 --out-range full -o from_limited.nv12
  expect_close from_limited.nv12 ref.nv12 1
  ;;
pipe)
  # '-' for standard input and output: raw with --pix-fmt and --size, Y4M by its header. Standard output
  # then carries only frames; the command's lines go to standard error.
  make_inputs
  cat chart.nv12 chart.nv12 >two.nv12
  run 0 two.nv12 --size 64x48 --angle 3 -o file.nv12
  "$cmd" - --pix-fmt nv12 --size 64x48 --angle 3 -o - <two.nv12 >piped.nv12 2>err.txt || fail "raw pipe failed"
  cmp -s piped.nv12 file.nv12 || fail "the raw pipe differs from the files"
  expect_err 'standard input: 64x48 NV12'
  expect_err 'frame 2: [0-9.]+ ms'
  run 0 two.nv12 --size 64x48 --angle 0 -o two.y4m
  run 0 two.y4m --angle 3 -o file.y4m
  "$cmd" - --angle 3 -o - <two.y4m >piped.y4m 2>err.txt || fail "Y4M pipe failed"
  cmp -s piped.y4m file.y4m || fail "the Y4M pipe differs from the files"
  # Raw frames whose first bytes could start a Y4M header are raw all the same.
  { printf 'YUV4MPEG2 '; tail -c +11 two.nv12; } >y_first.nv12
  run 0 y_first.nv12 -s 64x48 -a 3 -o y_file.nv12
  "$cmd" - --pix-fmt nv12 -s 64x48 -a 3 -o - <y_first.nv12 >y_piped.nv12 2>err.txt || fail "raw pipe of Y-first frames"
  cmp -s y_piped.nv12 y_file.nv12 || fail "Y-first raw frames were not read as raw"
  head -c 6000 two.nv12 | "$cmd" - --pix-fmt nv12 --size 64x48 -o - >/dev/null 2>err.txt && fail "a cut frame passed"
  expect_err 'standard input, frame 2 is cut short: 1392 of 4608 bytes'
  # The chart or a picture to standard output or to a .yuv file: --pix-fmt names the raw output's format.
  "$cmd" --size 64x48 --angle 0 --pix-fmt nv12 -o - >chart_piped.nv12 2>err.txt || fail "the chart to standard output"
  cmp -s chart_piped.nv12 chart.nv12 || fail "the chart on standard output differs from chart.nv12"
  run 0 chart.png --angle 0 --pix-fmt gray -o picture.yuv
  expect_bytes picture.yuv $((64 * 48))
  ;;
options)
  make_inputs
  run 0 --version
  expect_out '^rotate-crop [0-9]+\.[0-9]+\.[0-9]+$'
  expect_out '^library: .*librotate_crop\.so\.[0-9]+\.[0-9]+\.[0-9]+$'
  run 0 --help
  expect_out 'opposite sign to ImageMagick.s -rotate and ffmpeg.s'
  expect_out '^  -a, --angle DEG'
  # Short forms and --opt=value say the same as the long forms.
  run 0 chart.nv12 --size 64x48 --angle 3 --out long.nv12
  run 0 chart.nv12 -s 64x48 -a 3 -o short.nv12
  run 0 chart.nv12 --size=64x48 --angle=3 --out=eq.nv12
  cmp -s long.nv12 short.nv12 && cmp -s long.nv12 eq.nv12 || fail "the option forms differ"
  run 0 chart.nv12 -s 64x48 -a -3 -o neg.nv12
  # The largest angle a frame takes, from the geometry, in the -995 message; it is accepted, beyond it not.
  run 3 chart.nv12 -s 64x48 -a 40
  expect_err '40 degrees leaves no crop rectangle: a 64x48 frame takes at most [0-9.]+ degrees either way'
  largest=$(sed -n 's/.*takes at most \([0-9.]*\) degrees.*/\1/p' err.txt)
  run 0 chart.nv12 -s 64x48 -a "$largest"
  run 0 chart.nv12 -s 64x48 -a "-$largest"
  run 3 chart.nv12 -s 64x48 -a "$(awk -v a="$largest" 'BEGIN { print a + 0.01 }')"
  # Near a half turn the message names the half turn, which is taken.
  run 3 chart.nv12 -s 64x48 -a 170
  expect_err 'takes at most [0-9.]+ degrees either way, or a half turn \(180\)'
  run 0 chart.nv12 -s 64x48 -a 180
  ;;
errors)
  # Every refusal of the command: exit code, message, and no output left behind.
  make_inputs
  cat chart.nv12 chart.nv12 >two.nv12
  printf '1\n2\n3\n' >three.txt
  printf '1\nabc\n' >bad.txt
  run 0 two.nv12 --size 64x48 --angle 0 -o two.y4m
  printf 'YUV4MPEG2 W64 H48 C422\n' >c422.y4m
  printf 'YUV4MPEG2 W64 H48 C420p10\n' >c420p10.y4m
  printf 'YUV4MPEG2 W64 H48 C420\nFRAME\n' >cut.y4m
  printf 'nothing\n' >bad.y4m
  : >empty.nv12
  rows=0
  # The table comes on descriptor 3: the command may read standard input.
  while IFS='|' read -r -u 3 want message args; do
    [[ -z "$want" || "$want" == \#* ]] && continue
    rows=$((rows + 1))
    eval "set -- $args"
    run "$want" -o result.nv12 "$@" </dev/null
    expect_err "$message"
    [[ -e result.nv12 ]] && fail "output left behind: rotate-crop $args"
  done 3<<'TABLE'
# exit | message (extended regex) | arguments
2|unknown option '--bogus'|--bogus
2|--angle needs a value|--angle
2|bad value 'x' for --angle|--angle x
2|bad value '64' for --size|--size 64
2|bad value '0' for --stride|--stride 0
2|bad value 'rgb' for --format \(nv12 or y8\)|--format rgb
2|bad value 'rgb24' for --pix-fmt \(nv12, nv21, yuv420p or gray\)|--pix-fmt rgb24
2|bad value 'tv' for --range \(full or limited\)|--range tv
2|bad value '0' for --frames|--frames 0
2|bad value '0' for --repeat|--repeat 0
2|bad value 'novalue' for --prop|--prop novalue
2|--verbose takes no value|--verbose=1
2|bad value '' for --out|--out ''
2|bad value '' for --compare|--compare ''
2|bad value '' for --angles|--angles ''
2|the input's name is empty|''
2|one input only \('chart.nv12' and 'two.nv12'\)|chart.nv12 two.nv12
2|--angle and --angles exclude each other|--angle 1 --angles three.txt
2|--stride 32 is less than the width 64|--size 64x48 --stride 32
2|larger than the component takes|--size 40000x40000
2|a 30000x30000 frame is larger than the component takes|--size 30000x30000
2|--pix-fmt, --range and --frames are for raw and Y4M input|chart.png --pix-fmt nv12
2|--pix-fmt, --range and --frames are for raw and Y4M input|--frames 2
2|--size and --stride are for raw frames; chart.png is read as a picture|chart.png --size 64x48
2|chart.nv12 is nv12 by its name, not nv21|chart.nv12 --pix-fmt nv21 --size 64x48
2|padded.yuv: a raw file's name does not say its pixel format: give --pix-fmt nv12, nv21, yuv420p or gray|padded.yuv --size 64x48
2|standard input: a raw file's name does not say its pixel format|- --size 64x48
2|raw frame chart.nv12 needs --size WxH|chart.nv12
2|a yuv420p frame has an even width and height|padded.yuv --pix-fmt yuv420p --size 63x48
2|a yuv420p frame has packed rows \(no --stride\)|padded.yuv --pix-fmt yuv420p --size 64x48 --stride 80
2|an nv21 frame has an even width|padded.yuv --pix-fmt nv21 --size 63x48 --stride 80
2|a Y4M stream gives its own size and format|two.y4m --size 64x48
2|three.txt holds 3 angles for 2 frames|two.nv12 --size 64x48 --angles three.txt
2|standard input cannot carry both the frames and the angles|- --angles -
2|--compare writes a .png file|--size 64x48 --compare cmp.jpg
1|cannot read missing.nv12|missing.nv12 --size 64x48
1|cannot read missing.y4m|missing.y4m
1|cannot read missing.txt|chart.nv12 --size 64x48 --angles missing.txt
1|bad.txt, line 2: 'abc' is not an angle|chart.nv12 --size 64x48 --angles bad.txt
1|two.nv12 has 9216 bytes, but 3 64x48 nv12 frames at stride 64 have 13824|two.nv12 --size 64x48 --frames 3
1|empty.nv12 has 0 bytes, but a 64x48 nv12 frame at stride 64 has 4608|empty.nv12 --size 64x48
1|c422.y4m: colour space C422 \(this command reads 8-bit 4:2:0 and mono\)|c422.y4m
1|c420p10.y4m: colour space C420p10 \(this command reads 8-bit 4:2:0 and mono\)|c420p10.y4m
1|bad.y4m: not a YUV4MPEG2 stream|bad.y4m
1|cut.y4m, frame 1 is cut short: 0 of 4608 bytes|cut.y4m
1|two.y4m holds 2 frames \(--frames 3\)|two.y4m --frames 3
3|AlgoRotateCrop returned -995|chart.nv12 --size 64x48 --angle 60
TABLE
  [[ $rows -ge 40 ]] || fail "only $rows rows of the table ran"
  "$cmd" - --frames 3 -o result.y4m <two.y4m >out.txt 2>err.txt
  rc=$?
  [[ $rc -eq 1 ]] || fail "a stream shorter than --frames: exit $rc"
  expect_err 'standard input ends after 2 frames \(--frames 3\)'
  [[ -e result.y4m ]] && fail "output left behind by a short stream"
  # Outputs the command refuses, and one it cannot write.
  run 2 --size 64x48 -o result.bmp
  expect_err '--out: unsupported format'
  run 2 --size 64x48 -o result.yuv
  expect_err 'result.yuv: a raw file.s name does not say its pixel format: give --pix-fmt'
  run 2 two.nv12 --size 64x48 -o result.png
  expect_err 'result.png holds one picture: write a sequence to .y4m or to a raw file'
  run 1 --size 64x48 -o missing-dir/result.nv12
  expect_err 'cannot write missing-dir/result.nv12'
  # A picture that cannot be written whole (a full device): a failure, and the run's result goes too.
  ln -s /dev/full full.png
  run 1 --size 64x48 -o result.nv12 --compare full.png
  expect_err 'cannot write full.png: No space left on device'
  [[ -e result.nv12 ]] && fail "the result of a run whose comparison failed was left"
  [[ -z "$(ls -A | grep partial)" ]] || fail "a partial file was left: $(ls -A | grep partial)"
  ;;
ffmpeg_sequence)
  # ffmpeg writes 30 frames of a sample photo as Y4M, tilted a little differently in each; rotate-crop
  # straightens them with an angle file; ffmpeg reads back 30 frames of the same size.
  ffmpeg -v error -loop 1 -i "$photo" -frames:v 30 -vf "scale=320:240,rotate='(n-15)*PI/900':ow=320:oh=240,format=yuv420p" \
    -f yuv4mpegpipe tilted.y4m || fail "ffmpeg could not write the sequence"
  # ffmpeg's rotate turns clockwise for positive angles, this command counter-clockwise: the same numbers
  # undo its tilt.
  for ((n = 0; n < 30; ++n)); do awk -v n=$n 'BEGIN { print (n - 15) / 5 }'; done >angles.txt
  run 0 tilted.y4m --angles angles.txt -o straight.y4m
  expect_out 'tilted.y4m: 320x240 NV12, stride 320, angles from angles.txt; read as Y4M 4:2:0, limited range; 30 frames'
  expect_err 'frame 30/30'
  [[ "$(ffprobe_frames straight.y4m)" == "320,240,30" ]] || fail "ffmpeg reads $(ffprobe_frames straight.y4m)"
  ;;
ffmpeg_pipe)
  # ffmpeg | rotate-crop - | ffmpeg, as the README shows it.
  ffmpeg -v error -loop 1 -i "$photo" -frames:v 10 -vf scale=160:120,format=yuv420p -f yuv4mpegpipe - |
    "$cmd" - --angle 2 -o - 2>err.txt | ffmpeg -v error -i - -c:v ffv1 result.mkv || fail "the pipe failed"
  [[ "$(ffprobe_frames result.mkv)" == "160,120,10" ]] || fail "ffmpeg reads $(ffprobe_frames result.mkv)"
  expect_err 'standard input: 160x120 NV12'
  ;;
ffmpeg_sign)
  # The sign convention --help states: --angle A turns as ffmpeg's rotate=-A does. ffmpeg's rotation by -A,
  # cropped to the rectangle the command prints and scaled back, is the command's result up to
  # interpolation; by +A it is another picture.
  ffmpeg -v error -i "$photo" -vf scale=320:240,format=gray -f rawvideo -pix_fmt gray in.gray || fail "ffmpeg: in.gray"
  run 0 in.gray -s 320x240 -a 4 -o ours.gray
  read -r left top width height < <(sed -n 's/crop rectangle: left \([0-9]*\), top \([0-9]*\), width \([0-9]*\), height \([0-9]*\).*/\1 \2 \3 \4/p' out.txt)
  for sign in - +; do
    ffmpeg -v error -f rawvideo -pix_fmt gray -s 320x240 -i in.gray \
      -vf "rotate=${sign}4*PI/180,crop=$width:$height:$left:$top,scale=320:240:flags=bilinear" \
      -f rawvideo -pix_fmt gray "ffmpeg$sign.gray" || fail "ffmpeg: rotate=${sign}4"
  done
  same=$(mean_diff ours.gray ffmpeg-.gray)
  other=$(mean_diff ours.gray ffmpeg+.gray)
  awk -v a="$same" -v b="$other" 'BEGIN { exit !(a < 2 && b > 5 * a) }' ||
    fail "mean difference $same levels to ffmpeg's rotate=-4, $other to rotate=+4"
  ;;
ffmpeg_formats)
  # The same frame made by ffmpeg in NV12 full range, NV21, I420 and limited-range NV12: each gives the NV12
  # full-range result within one level, once the result is converted back to NV12 full range.
  scale() { ffmpeg -v error -i "$photo" -vf "scale=160:120:out_range=$1,format=$2" -f rawvideo -pix_fmt $2 "$3" || fail "ffmpeg: $3"; }
  scale full nv12 ref.nv12
  scale full nv21 in.nv21
  scale full yuv420p in.yuv420p
  scale limited nv12 limited.yuv
  run 0 ref.nv12 -s 160x120 -a 4 -o ref_out.nv12
  for input in in.nv21 in.yuv420p; do
    run 0 $input -s 160x120 -a 4 -o out.${input##*.}
    run 0 out.${input##*.} -s 160x120 -a 0 -o back.nv12
    expect_close back.nv12 ref_out.nv12 1
  done
  run 0 limited.yuv --pix-fmt nv12 --range limited --out-range full -s 160x120 -a 4 -o from_limited.nv12
  expect_close from_limited.nv12 ref_out.nv12 1
  ;;
*)
  echo "unknown case $case_name"
  exit 1
  ;;
esac
exit 0
