#!/usr/bin/env bash
# Figures of the DOSBox-X suites (tests/dosboxx): their wall time as CTest runs
# them side by side, per DOSBox-X run the time to the program's start (Node
# and the emulator up, images copied in, the calibration screen read) and
# from the emulator's start to its end, the CPU one DOSBox-X run takes while
# INSTALL.EXE waits in its first dialog (scripts/emulator-figures.py
# waiting-cpu). (The DOS heap's peaks over these
# runs and the DOSBox suite's: scripts/measure-dos-heap.sh.)
#   PRESET  the host build that gives the reference (default ci); the DOS
#           executables come from build/dos/bin, the emulator from
#           tests/dosboxx/node_modules (npm ci --prefix tests/dosboxx).
# A failing case is reported, not fatal: its figures count as any other's.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
. scripts/emulator-suite-times.sh
suite_times DOSBox-X DRIVERDISK_DOSBOXX_TIMES count "$preset" -L dosboxx
python3 scripts/emulator-figures.py waiting-cpu
