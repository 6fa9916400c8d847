#!/bin/sh
# Fails when clang-format (with the project's .clang-format) would change a
# C++ file of the tree; lists the files.  `clang-format -i FILE` mends one.
# Usage: tools/check_format.sh [SOURCE-DIR]
cd "${1:-$(dirname "$0")/..}" || exit 2
command -v clang-format >/dev/null 2>&1 || { echo "clang-format is not installed" >&2; exit 2; }
status=0
for file in $(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h'); do
  [ -f "$file" ] || continue
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "$file: not in the house style (clang-format -i $file)" >&2
    status=1
  fi
done
exit $status
