#!/bin/sh
# make run: start the program on the default data directory, creating it
# with the shipped categories on first use.
set -e
# Personal data: the directory and the files made here are the user's alone.
umask 077
build=$(cd "${1:-build}" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}/quorvantel
mkdir -p "$data"
for f in CTGRIE1.DAT CTGRIE1.K1; do
  [ -f "$data/$f" ] || cp "$build/$f" "$data/$f"
done
cd "$data"
exec "$build/quorvantel" "$data"
