#!/usr/bin/env bash
# Installs a build tree into PREFIX the way a user does (`cmake --install BUILD --prefix P`) and checks
# the tree: the layout, relocatable library search paths, and that every installed binary resolves all
# of its libraries from inside the tree.
#   install_tree.sh BUILD_DIR PREFIX LIBDIR BINDIR SOURCE_DIR
# The tree is installed under another name first and then moved, so nothing may depend on the place
# it was installed to.
set -euo pipefail
build=$1 prefix=$2 libdir=$3 bindir=$4 source=$5
stage="$prefix.stage"
rm -rf "$prefix" "$stage"
# A dump left in the build tree's device root by an earlier run, which the install must not carry.
leftover="$build/root/data/vendor/camera/img/isYUV1_w8_h8_s8__install_tree_leftover.yuv"
trap 'rm -f "$leftover"' EXIT
echo "old dump" >"$leftover"
cmake --install "$build" --prefix "$stage" >"$build/install-test.log"
rm -f "$leftover"
mv "$stage" "$prefix"

fail=0
complain() { echo "install tree: $*" >&2; fail=1; }

share="$prefix/share/rotate_crop"
for path in "$libdir/librotate_crop.so" "$libdir/pkgconfig/rotate_crop.pc" \
            "$libdir/cmake/RotateCrop/RotateCropConfig.cmake" \
            "$libdir/cmake/RotateCrop/RotateCropConfigVersion.cmake" \
            "include/rotate_crop/export.h" \
            "share/rotate_crop/root/vendor/lib64" "share/rotate_crop/root/data/vendor/camera/img"; do
  [[ -e "$prefix/$path" ]] || complain "missing $path"
done
# The device root is a skeleton: its dump directory is empty.
[[ -z "$(ls -A "$share/root/data/vendor/camera/img" 2>/dev/null)" ]] || complain "the dump directory holds files: $(ls -A "$share/root/data/vendor/camera/img")"
# Whatever the build tree's device root, kernels and tools hold is in the install tree too.
for lib in "$build"/root/vendor/lib64/*.so; do
  [[ -e "$lib" ]] || continue
  [[ -f "$share/root/vendor/lib64/$(basename "$lib")" ]] || complain "missing vendor library $(basename "$lib")"
done
for cl in "$build"/kernels/*.cl; do
  [[ -e "$cl" ]] || continue
  [[ -f "$share/kernels/$(basename "$cl")" ]] || complain "missing kernel source $(basename "$cl")"
done
if [[ -x "$build/tools/rotate-crop" ]]; then
  [[ -x "$prefix/$bindir/rotate-crop" ]] || complain "missing $bindir/rotate-crop"
  # The command runs through the shared library, as a camera host does.
  readelf -d "$prefix/$bindir/rotate-crop" | grep -q 'NEEDED.*\[librotate_crop\.so' ||
    complain "$bindir/rotate-crop does not link librotate_crop.so"
fi
if [[ -f "$build/tools/rotate-crop.1" ]]; then
  [[ -f "$prefix/share/man/man1/rotate-crop.1" ]] || complain "missing share/man/man1/rotate-crop.1"
fi
grep -q 'RotateCrop_KERNEL_DIR "[^"]*/")' "$prefix/$libdir/cmake/RotateCrop/RotateCropConfig.cmake" ||
  complain "RotateCrop_KERNEL_DIR does not end with '/'"

# Every ELF file: search paths relative to itself only, and every library found.
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q $'\x7fELF' || continue
  runpath=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  IFS=: read -r -a entries <<<"$runpath"
  for entry in "${entries[@]}"; do
    [[ "$entry" == '$ORIGIN'* ]] || complain "${file#"$prefix"/}: search path $entry is outside the tree"
  done
  missing=$(env -u LD_LIBRARY_PATH ldd "$file" 2>&1 | grep 'not found' || true)
  [[ -z "$missing" ]] || complain "${file#"$prefix"/}: $missing"
  # Outside its debug information, no file names the source or build tree it was made from.
  objcopy --strip-debug "$file" "$prefix.stripped"
  for tree in "$source" "$build"; do
    ! grep -qF "$tree/" "$prefix.stripped" || complain "${file#"$prefix"/}: names $tree"
  done
  rm -f "$prefix.stripped"
done < <(find "$prefix" -type f \( -name '*.so*' -o -perm -u+x \) -print0)

exit $fail
