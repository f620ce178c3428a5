#!/usr/bin/env bash
# The example host on InitRotateComponent -994: it says what it found missing; and on arguments it cannot read.
#   example_diagnosis.sh HOST_PROGRAM   (in HOME/host, beside the install tree HOME/rotate-crop, whose kernel
#                                        directory holds the program made for this device)
set -uo pipefail
host=$1
share=$(cd "$(dirname "$host")/../rotate-crop/share/rotate_crop" && pwd)
kernels=$share/kernels
ROTATE_CROP_ROOT=$share/root
fail() { echo "FAIL: $*"; cat err.txt; exit 1; }
cd "$(mktemp -d)"
# case: ENV, argument, expected message
check() {
  local root=$1 dir=$2 want=$3
  ROTATE_CROP_ROOT=$root "$host" "$dir" >out.txt 2>err.txt && fail "exit 0 for root '$root', kernels '$dir'"
  grep -q 'InitRotateComponent returned -994' err.txt || fail "no -994 for root '$root', kernels '$dir'"
  grep -qF -- "$want" err.txt || fail "no '$want' for root '$root', kernels '$dir'"
}
check "" "$kernels/" "the device root is unset"
check "" "$kernels/" "no OpenCL driver at /vendor/lib64/libOpenCL.so"
check "$PWD" "$kernels/" "no OpenCL driver at $PWD/vendor/lib64/libOpenCL.so"
check "$ROTATE_CROP_ROOT" "$kernels" "does not end with '/': the library looks for ${kernels}rotate_crop.bin"
check "$ROTATE_CROP_ROOT" "$PWD/" "no program binary at $PWD/rotate_crop.bin"
head -c 100 /dev/urandom >rotate_crop.bin
check "$ROTATE_CROP_ROOT" "$PWD/" "the OpenCL driver refused $PWD/rotate_crop.bin"
# Arguments that are not whole numbers (size) or a number (angle) are refused before anything runs.
for args in "64 48 abc" "64x 48 5" "64 48.5 5" "64 48 5deg"; do
  # shellcheck disable=SC2086  # the words are the arguments
  ROTATE_CROP_ROOT=$ROTATE_CROP_ROOT "$host" "$kernels/" $args >out.txt 2>err.txt
  rc=$?
  [[ $rc -eq 2 ]] || fail "exit $rc for '$args'"
  grep -q 'WIDTH and HEIGHT are whole numbers, ANGLE a number of degrees' err.txt || fail "no message for '$args'"
done
echo "example diagnosis: ok"
