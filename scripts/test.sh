#!/usr/bin/env bash
# Sets up, builds and runs every test: the sources against .clang-format, the
# DOS executables (dos preset), the plain build (warnings as errors) whose
# tests include the DOSBox suite against those executables,
# AddressSanitizer+UBSan, ThreadSanitizer, and the short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
jobs=$(nproc)

# DOSBox-X for the dosboxx suite: the pinned npm package, from its lock file.
echo "== npm ci (tests/dosboxx)"
npm ci --prefix tests/dosboxx --no-audit --no-fund --loglevel=error

echo "== format"
scripts/check-format.sh

# First, so that the ci preset's DOSBox suite finds them in build/dos/bin.
echo "== dos"
cmake --preset dos >/dev/null
cmake --build --preset dos -j "$jobs"

for preset in ci asan tsan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  scripts/run-fuzzers.sh build/fuzz 20
fi
