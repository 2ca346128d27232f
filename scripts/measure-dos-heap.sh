#!/usr/bin/env bash
# The DOS programs' heap over a whole run of the DOS suites: every DOS run of
# the DOSBox suite (tests/dosbox) and the DOSBox-X suite (tests/dosboxx) sets
# DRIVERDISK_HEAPLOG, each program appends "NAME peak=P size=S" at every way
# out, and the suites collect the lines (DRIVERDISK_HEAP_FIGURES). Printed:
# per program the largest peak against the heap's size, and in how many runs.
#   PRESET  the host build that gives the reference (default ci); the DOS
#           executables come from build/dos/bin.
# A failing case is reported, not fatal: its figures count as any other's.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
figures=$(mktemp)
log=$(mktemp)
trap 'rm -f -- "$figures" "$log"' EXIT
if ! DRIVERDISK_HEAP_FIGURES=$figures ctest --preset "$preset" -R '^dosbox' -j "$(nproc)" \
    --output-on-failure >"$log" 2>&1; then
  echo "measure-dos-heap: some cases failed (their figures still count):"
  grep -E '^[0-9]+% tests passed|\*\*\*Failed|Failed  ' "$log" || true
fi
if [ ! -s "$figures" ]; then
  echo "no heap figures: were the DOS executables built?" \
       "(cmake --preset dos && cmake --build --preset dos)"
  exit 0
fi
awk '{
    name = $1; sub(/^peak=/, "", $2); sub(/^size=/, "", $3)
    runs[name]++
    if (!(name in peak) || $2 + 0 > peak[name]) peak[name] = $2 + 0
    size[name] = $3 + 0
  }
  END {
    for (name in peak)
      printf "%-13s peak %6d of %6d bytes (%5.1f %%), %d runs\n", name, peak[name], size[name],
             size[name] ? 100 * peak[name] / size[name] : 0, runs[name]
  }' "$figures" | sort
