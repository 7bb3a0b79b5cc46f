#!/bin/sh
# weaken_defined.sh NM OBJCOPY ARCHIVE: makes every global symbol that the
# archive defines weak. References to other libraries stay strong, so the
# linker still pulls in what the archive's objects need.
set -eu
nm="$1"; objcopy="$2"; archive="$3"
list="$archive.weak"
"$nm" -g --defined-only --format=posix "$archive" |
  awk 'NF >= 2 && $2 ~ /^[TDBRVWGSI]$/ { print $1 }' | sort -u > "$list"
# (objcopy fails on an empty list: an archive that defines nothing stays as it is)
if [ -s "$list" ]; then
  "$objcopy" --weaken-symbols="$list" "$archive"
fi
