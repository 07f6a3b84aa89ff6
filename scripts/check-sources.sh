#!/usr/bin/env bash
# Every C++ source file of the tree is named in the CMakeLists.txt of its folder
# or of a folder above it: the lists are explicit, and a file left out of them
# would silently not be built (or its tests not run). Prints each file that no
# list names and exits 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"

missing=0
while IFS= read -r file; do
  file=${file#./}
  dir=$(dirname "$file")
  name=$(basename "$file")
  listed=false
  while :; do
    list="$dir/CMakeLists.txt"
    if [ -f "$list" ]; then
      relative=${file#"$dir"/}
      [ "$dir" = . ] && relative=$file
      # A fuzz target is named without its extension: drilva_fuzz_target(name).
      stem=$relative
      case $file in fuzz/*) stem="(${name%.cpp} " ;; esac
      if grep -qF -e "$relative" -e "$stem" "$list"; then
        listed=true
        break
      fi
    fi
    [ "$dir" = . ] && break
    dir=$(dirname "$dir")
  done
  if ! $listed; then
    echo "not in any CMakeLists.txt: $file" >&2
    missing=1
  fi
done < <(find . \( -name '.git' -o -name 'build*' \) -prune -o \
  \( -name '*.cpp' -o -name '*.cc' -o -name '*.cpp.in' \) -type f -print | sort)
exit "$missing"
