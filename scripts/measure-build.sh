#!/usr/bin/env bash
# What the measuring scripts share: the packages they compare with (as
# scripts/setup.sh measure installs them), and BUILD's programs, built when
# one is missing: build/release (the demo's) from its preset, any other folder
# as a plain Release build.
#
#   scripts/measure-build.sh BUILD PROGRAM...     (PROGRAM: a file in BUILD/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh measure
build=$1
shift
for program in "$@"; do
  [ -x "$build/bin/$program" ] && continue
  if [ "$build" = build/release ]; then
    cmake --preset release >/dev/null
  elif [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" >/dev/null
  break
done
