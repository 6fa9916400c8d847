#!/bin/sh
# Fails when a source folder includes a header of a folder above it in the
# layer order (lowest first).  A folder may include its own headers and those
# of any folder below it; tools/, tests/ and bench/ stand above everything.
# Usage: tools/check_layers.sh [SOURCE-DIR]
cd "${1:-$(dirname "$0")/..}" || exit 2
layers="platform console util engine formats screen services menu entry lists app exchange sync"

rank() {
  i=0
  for layer in $layers; do
    [ "$layer" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo -1
}

status=0
for folder in $layers; do
  [ -d "$folder" ] || continue
  own=$(rank "$folder")
  # Every quoted include naming a folder: file:line:folder/header
  for hit in $(grep -rnoE '#include "[a-z_]+/[^"]+"' "$folder" --include='*.h' --include='*.cpp' |
               sed -E 's/#include "([a-z_]+)\/.*/\1/'); do
    target=${hit##*:}
    where=${hit%:*}
    theirs=$(rank "$target")
    if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$own" ]; then
      echo "$where: $folder includes from $target, which is not below it" >&2
      status=1
    fi
  done
done
[ $status = 0 ] && echo "layer order kept: $layers"
exit $status
