#!/usr/bin/env bash
# Measures what a waiting program costs: CPU time over a stretch of waiting and
# resident memory, with the program running in a real terminal (tmux).
#
#   scripts/measure-idle.sh [BUILD_DIR [SECONDS [COMMAND...]]]
#
# BUILD_DIR defaults to build/release (the demo's build; built when missing),
# SECONDS to 20, and COMMAND to the build's bin/host_pc_idle_probe, a host
# program that only waits. Figures only; nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
seconds=${2:-20}
shift $(( $# < 2 ? $# : 2 ))
scripts/measure-build.sh "$build" host_pc_idle_probe
if [ $# -eq 0 ]; then set -- "$build/bin/host_pc_idle_probe"; fi
command -v tmux >/dev/null || { echo "measure-idle: tmux is needed" >&2; exit 2; }

session="measure-idle-$$"
socket="measure-idle-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null || true; }
trap cleanup EXIT

tmux -L "$socket" -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
  "exec $(printf '%q ' "$@")"
pid=$(tmux -L "$socket" list-panes -t "$session" -F '#{pane_pid}')
sleep 2  # start-up is not idling

# CPU time in nanoseconds, summed over the program's threads (the tick's included).
cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d", sum }'; }
before=$(cpu_ns)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ns)
end=$(date +%s.%N)
rss_kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
threads=$(ls /proc/"$pid"/task | wc -l)

awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" \
    -v rss="$rss_kib" -v cmd="$*" -v t="$threads" 'BEGIN {
  cpu = (a - b) / 1e9; wall = e - s; percent = 100 * cpu / wall;
  printf "program:      %s\n", cmd;
  printf "idle CPU:     %.3f %% of one core (%.4f s of CPU in %.1f s)\n", percent, cpu, wall;
  printf "resident:     %d KiB\n", rss;
  printf "threads:      %d\n", t;
}'
