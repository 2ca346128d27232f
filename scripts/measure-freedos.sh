#!/usr/bin/env bash
# Figures of the FreeDOS suite (tests/freedos, FreeDOS in QEMU): its wall time
# as CTest runs it side by side and its CPU time, per QEMU run the boot to the
# shell's prompt and the whole run (boot to power-off), and one installation
# on its own: the boot, INSTALL.EXE from its start to its ERRORLEVEL with the
# keys of a whole installation, and the power-off.
#   PRESET  the host build that gives the reference (default ci); the DOS
#           executables come from build/dos/bin, FreeDOS from ../shared/freedos
#           or DRIVERDISK_FREEDOS.
# A failing case is reported, not fatal: its figures count as any other's.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
times=$(mktemp)
log=$(mktemp)
trap 'rm -f -- "$times" "$log"' EXIT
jobs=4
start=$(date +%s%N)
if ! DRIVERDISK_QEMU_TIMES=$times \
    ctest --preset "$preset" -L freedos -j "$jobs" --output-on-failure >"$log" 2>&1; then
  echo "measure-freedos: some cases failed (their figures still count):"
  grep -E '^[0-9]+% tests passed|\*\*\*Failed|Skipped' "$log" | head -5 || true
fi
end=$(date +%s%N)
echo "suite wall time: $(( (end - start) / 1000000 )) ms ($(wc -l <"$times") QEMU runs, $jobs jobs)"
grep -E '^freedos += ' "$log" | sed 's/^/CTest seconds x processors of the cases: /' || true
awk -v emulator=QEMU -f scripts/run-times.awk "$times"

# One installation on its own, from the driver floppy, COM1 without Windows.
python3 - "$PWD" <<'PY'
import os, shutil, subprocess, sys, tempfile, time
root = sys.argv[1]
sys.path.insert(0, os.path.join(root, "tests"))
from harness import qemu, steps
why = qemu.available()
if why:
    sys.exit("one installation: not measured: " + why)
work = tempfile.mkdtemp()
try:
    floppy = os.path.join(work, "a.img")
    subprocess.run([os.path.join(root, "scripts", "make-floppy.sh"), floppy], check=True,
                   capture_output=True)
    subprocess.run([os.path.join(root, "scripts", "make-demo-machine.sh"), work], check=True,
                   capture_output=True)
    with qemu.Qemu(os.path.join(work, "c"), floppies={"a": floppy}, mouse="com1") as pc:
        t0 = time.monotonic()
        pc.boot()
        t1 = time.monotonic()
        number = pc.command("A:\\INSTALL.EXE")
        pc.walk(steps.installation("1", False))
        status = pc.wait_command(number)
        t2 = time.monotonic()
        pc.power_off()
        t3 = time.monotonic()
    print("one installation: boot %.2f s, INSTALL.EXE with its keys to its ERRORLEVEL (%d) "
          "%.2f s, power-off %.2f s" % (t1 - t0, status, t2 - t1, t3 - t2))
finally:
    shutil.rmtree(work)
PY
