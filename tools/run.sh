#!/bin/sh
# make run: start the program on the default data directory, creating it
# with the shipped categories on first use.
set -e
# Personal data: the directory and the files made here are the user's alone.
umask 077
build=$(cd "${1:-build}" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}/quorvantel
# The program fills a new directory (the shipped categories included) and
# says where; an existing database is never given files from here.
mkdir -p "$data"
cd "$data"
exec "$build/quorvantel" "$data"
