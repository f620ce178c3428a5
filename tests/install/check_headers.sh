#!/usr/bin/env bash
# Every installed header compiles on its own, included twice (its include guard), with
# -Wall -Wextra -Werror: as C++17, and as C11 too when it is meant for C (it tests __cplusplus, as the
# C interface headers do for their extern "C" blocks).
#   check_headers.sh INCLUDE_DIR WORK_DIR      (CC and CXX name the compilers)
set -euo pipefail
include=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
flags=(-Wall -Wextra -Werror -fsyntax-only -I "$include")
fail=0 count=0
while IFS= read -r header; do
  printf '#include "%s"\n#include "%s"\n' "$header" "$header" >"$work/tu.h"
  if ! "${CXX:-c++}" -std=c++17 "${flags[@]}" -x c++ "$work/tu.h" 2>"$work/err"; then
    echo "header $header does not compile as C++:" >&2; cat "$work/err" >&2; fail=1
  fi
  if grep -q '__cplusplus' "$include/$header"; then
    if ! "${CC:-cc}" -std=c11 "${flags[@]}" -x c "$work/tu.h" 2>"$work/err"; then
      echo "header $header does not compile as C:" >&2; cat "$work/err" >&2; fail=1
    fi
  fi
  count=$((count + 1))
done < <(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
[[ $count -gt 0 ]] || { echo "no headers under $include" >&2; exit 1; }
echo "checked $count headers"
exit $fail
