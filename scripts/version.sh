#!/usr/bin/env bash
# Prints the release's version: CMake's project version, the one place it is
# set (CMakeLists.txt), for the scripts that name it (the disk's VERSION.TXT,
# the release's file names).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(driverdisk .*VERSION \([0-9][0-9.]*\)).*$/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "$0: no project version in $root/CMakeLists.txt" >&2; exit 1; }
echo "$version"
