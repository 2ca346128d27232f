#!/usr/bin/env bash
# Figures of the DOSBox suites (tests/dosbox): their wall time as CTest runs it
# side by side, and per DOSBox run the time to the program's start (DOSBox and
# Xvfb up, drives mounted) and from DOSBox's start to its end.
# Last, the time from INSTALL.EXE's start to its first dialog on screen
# (scripts/emulator-figures.py first-dialog).
#   PRESET  the host build that gives the reference (default ci); the DOS
#           executables come from build/dos/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
. scripts/emulator-suite-times.sh
suite_times DOSBox DRIVERDISK_DOSBOX_TIMES stop "$preset" -R '^dosbox_'
python3 scripts/emulator-figures.py first-dialog
