#!/bin/sh
# make run: start the program on the default data directory.
build=${1:-build}
if [ -x "$build/quorvantel" ]; then
  data=${XDG_DATA_HOME:-$HOME/.local/share}/quorvantel
  mkdir -p "$data"
  for f in "$build"/CTGRIE1.DAT "$build"/CTGRIE1.K1; do
    [ -f "$f" ] && [ ! -f "$data/$(basename "$f")" ] && cp "$f" "$data/"
  done
  cd "$data" && exec "$OLDPWD/$build/quorvantel" "$data"
fi
exec "$build/keyview"
