#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# As root it runs apt-get; otherwise it prints the one line to run and stops.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libncurses-dev
          libgtest-dev libgmock-dev googletest libbenchmark-dev libasound2-dev
          tmux ncurses-term clang libclang-rt-14-dev python3 whiptail
          dosbox xvfb xdotool mtools dosfstools  # the DOSBox suite and the floppy
          g++-multilib)  # the 32-bit headers that the DOS build's -m16 code uses

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Run:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
