#!/bin/sh
# usage: check_no_foreign_names.sh NM LIBRARY
# Fails when LIBRARY exports a definition of the C++ standard library's (std::, __gnu_cxx::): a template
# instantiation, its type information or vtable, or the static data of one of its inline functions.
nm_tool=$1
library=$2
names=$("$nm_tool" -D --defined-only -C "$library" | cut -d' ' -f3-) || exit 1
foreign=$(printf '%s\n' "$names" |
    grep -E '^((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?(std|__gnu_cxx)::' || true)
if [ -n "$foreign" ]; then
    echo "exported standard-library definitions:"
    printf '%s\n' "$foreign" | cut -c1-200
    exit 1
fi
echo "no standard-library definitions exported"
