# Sourced by the emulator suites' measuring scripts (measure-dosbox.sh,
# measure-dosboxx.sh): the suite run as CTest runs it side by side, its wall
# time, and the run times its harness gathered (scripts/run-times.awk).
#   suite_times EMULATOR TIMES_VARIABLE ON_FAILURE PRESET CTEST_SELECTION...
# EMULATOR names it in the figures; TIMES_VARIABLE is the environment variable
# through which the harness appends its runs' lines; ON_FAILURE is "stop" (a
# failing case ends the script with CTest's log) or "count" (reported, and its
# figures count as any other's). Run from the project's root.
suite_times() {
  local emulator=$1 variable=$2 on_failure=$3 preset=$4
  shift 4
  local times log start end
  times=$(mktemp)
  log=$(mktemp)
  start=$(date +%s%N)
  if ! env "$variable=$times" ctest --preset "$preset" "$@" -j "$(nproc)" \
      --output-on-failure >"$log" 2>&1; then
    if [ "$on_failure" = stop ]; then
      cat "$log"
      rm -f -- "$times" "$log"
      exit 1
    fi
    echo "$(basename "$0" .sh): some cases failed (their figures still count):"
    grep -E '^[0-9]+% tests passed|\*\*\*Failed' "$log" || true
  fi
  end=$(date +%s%N)
  echo "suite wall time: $(( (end - start) / 1000000 )) ms ($(wc -l <"$times") $emulator runs, $(nproc) jobs)"
  awk -v emulator="$emulator" -f scripts/run-times.awk "$times"
  rm -f -- "$times" "$log"
}
