#!/usr/bin/env bash
# Figures of the DOSBox suites (tests/dosbox): their wall time as CTest runs it
# side by side, and per DOSBox run the time to the program's start (DOSBox and
# Xvfb up, drives mounted) and from DOSBox's start to its end.
# Last, the time from INSTALL.EXE's start to its first dialog on screen.
#   PRESET  the host build that gives the reference (default ci); the DOS
#           executables come from build/dos/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
times=$(mktemp)
log=$(mktemp)
trap 'rm -f -- "$times" "$log"' EXIT
start=$(date +%s%N)
DRIVERDISK_DOSBOX_TIMES=$times ctest --preset "$preset" -R '^dosbox_' -j "$(nproc)" \
  --output-on-failure >"$log" 2>&1 || { cat "$log"; exit 1; }
end=$(date +%s%N)
echo "suite wall time: $(( (end - start) / 1000000 )) ms ($(wc -l <"$times") DOSBox runs, $(nproc) jobs)"
awk -v emulator=DOSBox -f scripts/run-times.awk "$times"

# From the program's start (the gate opening) to its first dialog read on
# DOSBox's screen, five times; the reading's own pace (a screenshot takes some
# 0.2 s) is in the figure.
python3 - "$PWD" <<'PY'
import os, statistics, sys, tempfile, shutil, subprocess, time
root = sys.argv[1]
sys.path.insert(0, os.path.join(root, "tests"))
from harness import dosbox
work = tempfile.mkdtemp()
try:
    image = os.path.join(work, "driverdisk.img")
    subprocess.run([os.path.join(root, "scripts", "make-floppy.sh"), image], check=True,
                   capture_output=True)
    figures = []
    for _ in range(5):
        c = tempfile.mkdtemp(dir=work)
        subprocess.run([os.path.join(root, "scripts", "make-demo-machine.sh"), c], check=True,
                       capture_output=True)
        with dosbox.DosBox(image, os.path.join(c, "c"), calibration_program=os.path.join(
                root, "build", "dos", "test-bin", "CALIBRAT.EXE")) as box:
            box.start("A:\\INSTALL.EXE")
            start = time.monotonic()
            box.open_gate()
            box.wait_for("Mouse Port Selection")
            figures.append(time.monotonic() - start)
            box.keys("F3")
            box.wait_ended()
    print("INSTALL.EXE start to the port menu on screen: min %.2f s, median %.2f s, max %.2f s"
          % (min(figures), statistics.median(figures), max(figures)))
finally:
    shutil.rmtree(work)
PY
