#!/usr/bin/env bash
# Sets up, builds and runs every test: the sources against .clang-format, the
# DOS executables (dos preset), the plain build (warnings as errors) whose
# tests include the DOSBox suite against those executables,
# AddressSanitizer+UBSan, ThreadSanitizer, and the short fuzz runs.
# Every stage runs even when one before it failed; the script ends with one
# line a stage (passed and failed counts, time), the last line saying where to
# look, and exits non-zero when any stage failed. Each stage's output is also
# kept in build/test-logs/STAGE.log.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test || exit 1
jobs=$(nproc)
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"

# DOSBox-X for the dosboxx suite: the pinned npm package, from its lock file.
echo "== npm ci (tests/dosboxx)"
npm ci --prefix tests/dosboxx --no-audit --no-fund --loglevel=error ||
  echo "npm ci failed: the DOSBox-X cases will skip or fail"

summary=()
failed_stages=()

# stage NAME PASSED FAILED SECONDS [NOTE]: one line of the summary.
stage() {
  local line
  line=$(printf '%-7s %5s passed %5s failed  %3dm%02ds' "$1" "$2" "$3" $(($4 / 60)) $(($4 % 60)))
  summary+=("$line${5:+  ($5)}")
}

# run NAME COMMAND...: the command's output on the terminal and in the log;
# its status.
run() {
  local name=$1
  shift
  echo "== $name"
  "$@" 2>&1 | tee -a "$logs/$name.log"
  return "${PIPESTATUS[0]}"
}

# The count a log gives for each kind, 0 when it has none.
# The build steps a build log shows failed, at least 1 (a configure that
# failed has none).
failed_builds() {
  local n
  n=$(grep -c '^FAILED: ' "$1")
  echo $((n > 0 ? n : 1))
}

start=$SECONDS
total=$(git ls-files '*.cpp' '*.h' | wc -l)
if run format scripts/check-format.sh; then
  stage format "$total" 0 $((SECONDS - start))
else
  bad=$(grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: error' "$logs/format.log" | cut -d: -f1 | sort -u | wc -l)
  stage format $((total - bad)) "$bad" $((SECONDS - start)) "files"
  failed_stages+=(format)
fi

# First, so that the ci preset's DOSBox suite finds them in build/dos/bin.
start=$SECONDS
if run dos cmake --preset dos >/dev/null && run dos cmake --build --preset dos -j "$jobs"; then
  stage dos "$(ls build/dos/bin/*.EXE build/dos/bin/*.COM 2>/dev/null | wc -l)" 0 \
    $((SECONDS - start)) "programs built"
else
  stage dos 0 "$(failed_builds "$logs/dos.log")" $((SECONDS - start)) "build failed"
  failed_stages+=(dos)
fi

for preset in ci asan tsan; do
  start=$SECONDS
  # The emulator suites' harness writes a line here for each case it takes
  # again after an emulator trap.
  retries=$PWD/build/$preset/emulator-retries.txt
  mkdir -p "build/$preset"
  rm -f "$retries"
  if ! run "$preset" cmake --preset "$preset" >/dev/null ||
      ! run "$preset" cmake --build --preset "$preset" -j "$jobs"; then
    stage "$preset" 0 "$(failed_builds "$logs/$preset.log")" $((SECONDS - start)) "build failed"
    failed_stages+=("$preset")
    continue
  fi
  DRIVERDISK_EMULATOR_RETRIES=$retries run "$preset" ctest --preset "$preset" -j "$jobs"
  status=$?
  counts=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$preset.log" | tail -1)
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+)/\1/' <<<"$counts")
  all=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+)/\2/' <<<"$counts")
  skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$logs/$preset.log" || true)
  note="$skipped skipped"
  if [ -s "$retries" ]; then
    note="$note, $(wc -l <"$retries") taken again after an emulator trap (build/$preset/emulator-retries.txt)"
  fi
  if [ -z "$counts" ]; then
    stage "$preset" 0 1 $((SECONDS - start)) "ctest gave no counts"
    failed_stages+=("$preset")
  else
    stage "$preset" $((all - failed - skipped)) "$failed" $((SECONDS - start)) "$note"
    if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then failed_stages+=("$preset"); fi
  fi
done

if [ -f fuzz/CMakeLists.txt ]; then
  start=$SECONDS
  if run fuzz cmake --preset fuzz >/dev/null && run fuzz cmake --build --preset fuzz -j "$jobs"; then
    run fuzz scripts/run-fuzzers.sh build/fuzz 20
    status=$?
    targets=$(grep -cE '^== [^ ]+: [0-9]+s over' "$logs/fuzz.log" || true)
    bad=$(grep -cE '^== [^ ]+ FAILED|: no binary at ' "$logs/fuzz.log" || true)
    stage fuzz $((targets - bad)) "$bad" $((SECONDS - start)) "targets, 20 s each"
    if [ "$status" -ne 0 ]; then failed_stages+=(fuzz); fi
  else
    stage fuzz 0 "$(failed_builds "$logs/fuzz.log")" $((SECONDS - start)) "build failed"
    failed_stages+=(fuzz)
  fi
fi

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#failed_stages[@]} -eq 0 ]; then
  echo "All stages passed; their output is in $logs/."
  exit 0
fi
where=()
for name in "${failed_stages[@]}"; do
  case $name in
    ci | asan | tsan) where+=("$logs/$name.log (the failing cases: build/$name/Testing/Temporary/LastTestsFailed.log)") ;;
    fuzz) where+=("$logs/fuzz.log (inputs kept in build/fuzz/fuzz-findings/)") ;;
    format) where+=("$logs/format.log (scripts/check-format.sh --fix formats)") ;;
    *) where+=("$logs/$name.log") ;;
  esac
done
echo "FAILED: ${failed_stages[*]}; look at $(printf '%s; ' "${where[@]}" | sed 's/; $//')"
exit 1
