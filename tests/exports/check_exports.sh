#!/bin/sh
# usage: check_exports.sh NM LIBRARY LIST...
# Fails when a name from the lists is not a defined dynamic symbol of LIBRARY.
nm_tool=$1
library=$2
shift 2
exported=$("$nm_tool" -D --defined-only "$library" | awk '{print $NF}') || exit 1
missing=0
for list in "$@"; do
    for name in $(sed -e 's/#.*//' "$list"); do
        if ! printf '%s\n' "$exported" | grep -qx -- "$name"; then
            echo "not exported: $name ($(basename "$list"))"
            missing=1
        fi
    done
done
[ "$missing" -eq 0 ] && echo "all listed names exported"
exit "$missing"
