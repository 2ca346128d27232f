#!/usr/bin/env bash
# The whole I/O-error sweep of the real installer on the demo machine: an
# EIO at every openat, fsync, renameat2, unlinkat and utimensat of a clean
# installation (first and over an earlier one), and an fsync or unlinkat
# error followed by a kill at every fsync, renameat2 and unlinkat; each
# followed by one more undisturbed run. Prints the counts of points and of
# broken machines (CI runs a sample: tests/hardening/error_sweep_test.py).
#   BUILD  the ci preset's build folder (default build/ci)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/ci}
if [ ! -x "$build/bin/install" ]; then
  echo "$build/bin/install: not built (cmake --preset ci && cmake --build --preset ci)"
  exit 1
fi
ERROR_SWEEP=all INSTALL_BIN="$PWD/$build/bin/install" TMUX_PROGRAM="$(command -v tmux)" \
  python3 tests/hardening/error_sweep_test.py
