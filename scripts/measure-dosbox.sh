#!/usr/bin/env bash
# Figures of the DOSBox suite (tests/dosbox): its wall time as CTest runs it
# side by side, and per DOSBox run the time to the program's start (DOSBox and
# Xvfb up, drives mounted) and from DOSBox's start to its end.
#   PRESET  the host build that gives the reference (default ci); the DOS
#           executables come from build/dos/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
times=$(mktemp)
log=$(mktemp)
trap 'rm -f -- "$times" "$log"' EXIT
start=$(date +%s%N)
DRIVERDISK_DOSBOX_TIMES=$times ctest --preset "$preset" -R '^dosbox_end_to_end' -j "$(nproc)" \
  --output-on-failure >"$log" 2>&1 || { cat "$log"; exit 1; }
end=$(date +%s%N)
echo "suite wall time: $(( (end - start) / 1000000 )) ms ($(wc -l <"$times") DOSBox runs, $(nproc) jobs)"
awk '{ boot[NR] = $2; run[NR] = $3; name[NR] = $1 }
  function stats(a, n, what,   i, j, t, sum) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    for (i = 1; i <= n; i++) sum += a[i]
    printf "%s: min %.2f s, median %.2f s, max %.2f s, mean %.2f s\n", what, a[1], a[int((n + 1) / 2)], a[n], sum / n
  }
  END { stats(boot, NR, "to the program start"); stats(run, NR, "DOSBox start to end") }' "$times"
