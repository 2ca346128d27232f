#!/usr/bin/env bash
# Figures of the resident driver TALVORN.COM, from the dos preset's build, in
# Debian's DOSBox 0.74 (driver/tests/measure_driver.py): its size on disk, the
# bytes that stay resident, the time from a request to the pointer moving,
# and the CPU a packet takes. Figures only: it fails only when it cannot run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${DOS_BIN_DIR:-$root/build/dos/bin}
[ -f "$bin/TALVORN.COM" ] || {
  echo "$0: no $bin/TALVORN.COM; build the DOS target first:" >&2
  echo "  cmake --preset dos && cmake --build --preset dos" >&2
  exit 1
}
DOS_BIN_DIR=$bin SOURCE_DIR=$root exec python3 "$root/driver/tests/measure_driver.py"
