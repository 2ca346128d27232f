#!/usr/bin/env bash
# Sets up, builds, lays out the demo machine and runs the installer on it.
# Only what the programs need is installed and built; scripts/test.sh adds the
# rest.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== Packages the programs need"
scripts/setup.sh programs
echo "== Configuring the release build in build/release"
cmake --preset release >/dev/null
echo "== Building install and mousetest"
cmake --build --preset release
echo "== Laying out the demo machine in build/release/demo"
scripts/make-demo-machine.sh build/release/demo
exec scripts/run-demo.sh build/release/demo build/release/bin
