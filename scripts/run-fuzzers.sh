#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a fixed time over its seed corpus.
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
# Each target starts from fuzz/corpus/<target>/, copied to a scratch folder so
# that the inputs a run finds never grow the repository. A crash, a leak, a
# sanitizer report or a timeout stops that target; the script then names the
# input that did it, keeps it under BUILD_DIR/fuzz-findings/ and exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build_dir=$1
seconds=$2
shift 2

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  shopt -s nullglob
  for corpus in fuzz/corpus/*/; do
    targets+=("$(basename "$corpus")")
  done
fi

if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets under fuzz/corpus/" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings="$build_dir/fuzz-findings"
failed=()

for target in "${targets[@]}"; do
  binary="$build_dir/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "== $target: no binary at $binary (build the fuzz preset first)" >&2
    failed+=("$target")
    continue
  fi
  work="$scratch/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -R "fuzz/corpus/$target/." "$work/corpus/"
  echo "== $target: ${seconds}s over $(ls "$work/corpus" | wc -l) seeds"
  # -timeout: one input must never take seconds; -rss_limit_mb: nor eat memory.
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
       "$work/corpus" >"$work/log" 2>&1; then
    tail -n 60 "$work/log" >&2
    mkdir -p "$findings/$target"
    cp -R "$work/artifacts/." "$findings/$target/" 2>/dev/null || true
    echo "== $target FAILED; inputs kept in $findings/$target/" >&2
    failed+=("$target")
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/log" | sed 's/^/   /' || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: every target ran ${seconds}s clean"
