#!/usr/bin/env bash
# Sets up, builds, lays out the demo machine and runs the installer on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
scripts/make-demo-machine.sh build/release/demo
exec scripts/run-demo.sh build/release/demo build/release/bin
