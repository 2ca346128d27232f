#!/usr/bin/env bash
# Figures of the DOSBox-X suites (tests/dosboxx): their wall time as CTest runs
# them side by side, per DOSBox-X run the time to the program's start (Node
# and the emulator up, images copied in, the calibration screen read) and
# from the emulator's start to its end, the CPU one DOSBox-X run takes while
# INSTALL.EXE waits in its first dialog. (The DOS heap's peaks over these
# runs and the DOSBox suite's: scripts/measure-dos-heap.sh.)
#   PRESET  the host build that gives the reference (default ci); the DOS
#           executables come from build/dos/bin, the emulator from
#           tests/dosboxx/node_modules (npm ci --prefix tests/dosboxx).
# A failing case is reported, not fatal: its figures count as any other's.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
times=$(mktemp)
log=$(mktemp)
trap 'rm -f -- "$times" "$log"' EXIT
start=$(date +%s%N)
if ! DRIVERDISK_DOSBOXX_TIMES=$times \
    ctest --preset "$preset" -L dosboxx -j "$(nproc)" --output-on-failure >"$log" 2>&1; then
  echo "measure-dosboxx: some cases failed (their figures still count):"
  grep -E '^[0-9]+% tests passed|\*\*\*Failed' "$log" || true
fi
end=$(date +%s%N)
echo "suite wall time: $(( (end - start) / 1000000 )) ms ($(wc -l <"$times") DOSBox-X runs, $(nproc) jobs)"
awk -v emulator=DOSBox-X -f scripts/run-times.awk "$times"

# The CPU of one DOSBox-X run (Node and the emulator) over 5 s while
# INSTALL.EXE waits for a key in its first dialog, from /proc.
python3 - "$PWD" <<'PY'
import os, shutil, subprocess, sys, tempfile, time
root = sys.argv[1]
sys.path.insert(0, os.path.join(root, "tests"))
from harness import dosboxx, fat_image
work = tempfile.mkdtemp()
try:
    floppy = os.path.join(work, "a.img")
    subprocess.run([os.path.join(root, "scripts", "make-floppy.sh"), floppy], check=True,
                   capture_output=True)
    subprocess.run([os.path.join(root, "scripts", "make-demo-machine.sh"), work], check=True,
                   capture_output=True)
    c = fat_image.make(os.path.join(work, "c.img"), os.path.join(work, "c"))
    with dosboxx.DosBoxX({"a": floppy, "c": c}, calibration_program=os.path.join(
            root, "build", "dos", "test-bin", "CALIBRAT.EXE")) as box:
        box.start("A:\\INSTALL.EXE")
        box.wait_for("Mouse Port Selection")
        tick = os.sysconf("SC_CLK_TCK")

        def cpu():
            with open("/proc/%d/stat" % box.process.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / tick
        before, t0 = cpu(), time.monotonic()
        time.sleep(5)
        used = cpu() - before
        print("one DOSBox-X run, INSTALL.EXE waiting: %.0f %% of a core" % (100 * used / (time.monotonic() - t0)))
        box.keys("F3")
        box.wait_ended()
finally:
    shutil.rmtree(work)
PY
