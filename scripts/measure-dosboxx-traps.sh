#!/usr/bin/env bash
# Counts DOSBox-X's own traps (its WebAssembly RuntimeError) over many runs of
# INSTALL.EXE (a whole installation without Windows, its files written and
# closed) against as many of HOLD.EXE (our smallest program: it waits for a
# Space and ends), each with and without a serial mouse on COM1
# (serial1=serialmouse); the same drives, calibration screen and batch in
# every run. Whether a trap comes from what our programs do (a handle left
# open at exit, a closed handle closed again) shows as a difference between
# the two programs. No run is taken again: every trap counts.
#   RUNS  runs of each program and setting (default 200)
#   JOBS  runs side by side (default 4)
#   ONLY  one program alone (INSTALL.EXE or HOLD.EXE; default both)
# Needs the dos preset's executables (build/dos/bin) and the emulator package
# (npm ci --prefix tests/dosboxx). Prints one line a program and setting:
# runs, traps by kind, other failures, where the traps came (before the
# program ended, or after it, while the batch unmounts the images and the
# harness reads them back) and the last step each trapped run had done; and
# the first lines of each kind of failure.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
jobs=${2:-4}
only=${3:-}
exec python3 - "$PWD" "$runs" "$jobs" "$only" <<'PY'
import collections, concurrent.futures, os, shutil, subprocess, sys, tempfile
root, runs, jobs, only = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
sys.path.insert(0, os.path.join(root, "tests"))
from harness import dos_build, dosboxx, fat_image

bin_dir = os.path.join(root, "build", "dos", "bin")
why = dosboxx.available()
hold_program = dos_build.program(bin_dir, "HOLD.EXE")
calibration_program = dos_build.program(bin_dir, "CALIBRAT.EXE")
if why or not os.path.isfile(hold_program):
    sys.exit("measure-dosboxx-traps: %s" % (why or "build the dos preset first"))
work = tempfile.mkdtemp(prefix="driverdisk-traps-")
floppy = os.path.join(work, "a.img")
subprocess.run([os.path.join(root, "scripts", "make-floppy.sh"), floppy, bin_dir], check=True,
               capture_output=True)
subprocess.run([os.path.join(root, "scripts", "make-demo-machine.sh"), os.path.join(work, "m")],
               check=True, capture_output=True)
c_image = fat_image.make(os.path.join(work, "c.img"), os.path.join(work, "m", "c"))


STEP = ["none"]  # the last step a run has done, per process


def install(box):
    STEP[0] = "start"
    box.start("A:\\INSTALL.EXE")
    STEP[0] = "program running"
    for shown, key in (("Mouse Port Selection", "Enter"), ("C:\\TALVORN", "Enter"),
                       ("for Windows ? (Y/N)", "n"), ("settings correct ? (Y/N)", "y")):
        box.wait_for(shown)
        box.keys(key)
        STEP[0] = "answered " + repr(shown)
    return box.wait_program_ended(120)


def hold(box):
    STEP[0] = "start"
    box.start("Y:\\HOLD.EXE")
    STEP[0] = "program running"
    box.keys("Space")
    STEP[0] = "answered Space"
    return box.wait_program_ended(60)


PROGRAMS = {"INSTALL.EXE": (install, 0), "HOLD.EXE": (hold, 0)}
if only:
    PROGRAMS = {only: PROGRAMS[only]}
SETTINGS = {"no serial mouse": {}, "serial1=serialmouse": {"serial": {"serial1": "serialmouse"}}}


def one(job):
    program, setting, n = job
    run, wanted = PROGRAMS[program]
    phase, outcome, detail = "before the program ended", "passed", None
    box = dosboxx.DosBoxX({"a": floppy, "c": c_image}, settings=SETTINGS[setting],
                          tools={"HOLD.EXE": hold_program},
                          calibration_program=calibration_program)
    try:
        status = run(box)
        phase = "after it"
        if status != wanted:
            outcome, detail = "failure", "%s ended with status %d" % (program, status)
        else:
            box.wait_ended(60)
    except Exception as e:  # noqa: BLE001 - counted, not fatal
        outcome, detail = "failure", "%s: %s" % (type(e).__name__, str(e).splitlines()[0][:160])
    finally:
        box.close()
    if box.trap:
        return program, setting, "trap", phase + ", last step " + STEP[0], box.trap
    return program, setting, outcome, phase, detail


jobs_list = [(p, s, n) for n in range(runs) for p in PROGRAMS for s in SETTINGS]
counts = collections.defaultdict(collections.Counter)
seen = collections.Counter()
try:
    # Processes, not threads: reading screens is Python's own work.
    with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
        for done, (program, setting, outcome, phase, detail) in enumerate(
                pool.map(one, jobs_list), 1):
            if done % 40 == 0:
                sys.stderr.write("measure-dosboxx-traps: %d of %d runs\n" % (done, len(jobs_list)))
            key = (program, setting)
            counts[key]["runs"] += 1
            if outcome == "trap":
                counts[key]["trap: " + detail] += 1
                counts[key]["traps " + phase] += 1
            elif outcome != "passed":
                counts[key]["other failures"] += 1
                seen[detail] += 1
finally:
    shutil.rmtree(work, ignore_errors=True)
print("DOSBox-X traps, %d runs of each program and setting, %d side by side:" % (runs, jobs))
for program in PROGRAMS:
    for setting in SETTINGS:
        c = counts[(program, setting)]
        traps = sum(v for k, v in c.items() if k.startswith("trap: "))
        parts = ["%s %d" % (k, v) for k, v in sorted(c.items()) if k != "runs"]
        print("  %-11s %-20s runs %d, traps %d%s" % (program, setting, c["runs"], traps,
                                                     (": " + ", ".join(parts)) if parts else ""))
for detail, n in seen.most_common(5):
    print("  other failure (%d): %s" % (n, detail))
PY
