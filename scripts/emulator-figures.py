#!/usr/bin/env python3
"""The figures of one emulator run each, for the measuring scripts: the driver
floppy and the demo machine made once, then

  first-dialog  (measure-dosbox.sh) INSTALL.EXE in DOSBox from its start (the
                gate opening) to its first dialog read on the screen, five
                times; the reading's own pace (a screenshot takes some 0.2 s)
                is in the figure.
  waiting-cpu   (measure-dosboxx.sh) the CPU of one DOSBox-X run (Node and the
                emulator) over 5 s while INSTALL.EXE waits for a key in its
                first dialog, from /proc.

Usage: emulator-figures.py first-dialog|waiting-cpu   (from any folder; the
DOS executables of build/dos)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests"))
from harness import dosbox, dosboxx, fat_image  # noqa: E402

CALIBRATION = os.path.join(ROOT, "build", "dos", "test-bin", "CALIBRAT.EXE")
FIRST_DIALOG = "Mouse Port Selection"


def script(name, *args):
    subprocess.run([os.path.join(ROOT, "scripts", name)] + list(args), check=True,
                   capture_output=True)


def first_dialog(work, floppy):
    figures = []
    for _ in range(5):
        machine = tempfile.mkdtemp(dir=work)
        script("make-demo-machine.sh", machine)
        with dosbox.DosBox(floppy, os.path.join(machine, "c"),
                           calibration_program=CALIBRATION) as box:
            box.start("A:\\INSTALL.EXE")
            start = time.monotonic()
            box.open_gate()
            box.wait_for(FIRST_DIALOG)
            figures.append(time.monotonic() - start)
            box.keys("F3")
            box.wait_ended()
    print("INSTALL.EXE start to the port menu on screen: min %.2f s, median %.2f s, max %.2f s"
          % (min(figures), statistics.median(figures), max(figures)))


def waiting_cpu(work, floppy):
    script("make-demo-machine.sh", work)
    c = fat_image.make(os.path.join(work, "c.img"), os.path.join(work, "c"))
    with dosboxx.DosBoxX({"a": floppy, "c": c}, calibration_program=CALIBRATION) as box:
        box.start("A:\\INSTALL.EXE")
        box.wait_for(FIRST_DIALOG)
        tick = os.sysconf("SC_CLK_TCK")

        def cpu():
            with open("/proc/%d/stat" % box.process.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / tick
        before, t0 = cpu(), time.monotonic()
        time.sleep(5)
        used = cpu() - before
        print("one DOSBox-X run, INSTALL.EXE waiting: %.0f %% of a core"
              % (100 * used / (time.monotonic() - t0)))
        box.keys("F3")
        box.wait_ended()


FIGURES = {"first-dialog": first_dialog, "waiting-cpu": waiting_cpu}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in FIGURES:
        sys.exit(__doc__)
    work = tempfile.mkdtemp()
    try:
        floppy = os.path.join(work, "a.img")
        script("make-floppy.sh", floppy)
        FIGURES[sys.argv[1]](work, floppy)
    finally:
        shutil.rmtree(work)
