#!/usr/bin/env bash
# Sets up, builds, lays out the demo machine and runs the installer on it.
# Only what the programs need is installed and built; scripts/test.sh adds the
# rest.
#   --windows  the demo machine gets the sample disk instead of the driver
#              disk: its INSTALL.INF lists Windows drivers (stand-ins), so
#              that the Windows question and the SYSTEM.INI and SETUP.INF
#              rewrites can be seen
set -euo pipefail
cd "$(dirname "$0")/.."
disk=()
case "${1:-}" in
  --windows) disk=(--windows) ;;
  "") ;;
  *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
esac
echo "== Packages the programs need"
scripts/setup.sh programs
echo "== Configuring the release build in build/release"
cmake --preset release >/dev/null
echo "== Building install and mousetest"
cmake --build --preset release
if [ ${#disk[@]} -gt 0 ]; then
  echo "== Laying out the demo machine in build/release/demo, with the SAMPLE disk"
  echo "   (not the driver disk: its Windows drivers are stand-ins, to show the"
  echo "   SYSTEM.INI and SETUP.INF rewrites; never use them on a real Windows)"
else
  echo "== Laying out the demo machine in build/release/demo"
fi
scripts/make-demo-machine.sh "${disk[@]}" build/release/demo
exec scripts/run-demo.sh build/release/demo build/release/bin
