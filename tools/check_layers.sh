#!/bin/sh
# Fails when a source folder includes a header of a folder above it in the
# layer order (lowest first), when exchange/ or sync/ includes a header of
# app/ (they stand on records/ beside app/, never on it), or when a tool includes a
# header of app/ without being one of the tools that run the program's own
# parts.  A folder may include its own headers and those of any folder below
# it; tests/ and bench/ stand above everything.
# Usage: tools/check_layers.sh [SOURCE-DIR]
cd "${1:-$(dirname "$0")/..}" || exit 2
layers="platform console util engine formats screen services menu entry lists records app exchange sync"
# folder:folder it may not include although it stands above it
apart="exchange:app sync:app"
# Tools that may include app/: entrydemo runs the contact screens and their
# edit loop; qvparent hands the program its global block, whose format is
# the program shell's.
app_tools="entrydemo.cpp qvparent.cpp"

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
    for pair in $apart; do
      if [ "$folder:$target" = "$pair" ]; then
        echo "$where: $folder includes from $target, which it stands beside, not on" >&2
        status=1
      fi
    done
  done
done

for tool in tools/*.cpp; do
  case " $app_tools " in *" ${tool##*/} "*) continue ;; esac
  for line in $(grep -nE '#include "app/' "$tool" | cut -d: -f1); do
    echo "$tool:$line: a tool includes from app (only $app_tools may)" >&2
    status=1
  done
done
[ $status = 0 ] && echo "layer order kept: $layers (exchange and sync apart from app; app tools: $app_tools)"
exit $status
