#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any is missing. As root it
# runs apt-get; otherwise it prints the one line to run and stops.
#
#   scripts/setup.sh [programs|dos|release|test|measure]     (default: test)
#
#   programs  building install and mousetest (what the demo needs)
#   dos       building INSTALL.EXE and MOUSETST.EXE (the dos preset) and the floppy
#   release   both, and the Debian package (scripts/release.sh)
#   test      the programs, the test suites (GoogleTest, tmux) and the fuzzers (clang)
#   measure   the programs and what the measuring scripts compare them with
set -euo pipefail

programs=(build-essential cmake ninja-build pkg-config libncurses-dev libasound2-dev)
# GCC's -m16 code is built on the 32-bit headers (g++-multilib); ld and
# objcopy come with build-essential; the floppy needs mkfs.fat and mcopy.
dos=(build-essential cmake ninja-build g++-multilib dosfstools mtools)
case ${1:-test} in
  programs) packages=("${programs[@]}") ;;
  dos) packages=("${dos[@]}") ;;
  release) packages=("${programs[@]}" "${dos[@]}" dpkg-dev git) ;;
  test) packages=("${programs[@]}" libgtest-dev libgmock-dev googletest tmux ncurses-term
                  screen lintian dpkg-dev file  # GNU screen cases; the Debian package and its check
                  python3 clang libclang-rt-14-dev clang-format
                  dosbox xvfb xdotool mtools dosfstools  # the DOSBox suite and the floppy
                  strace  # the kill sweep of the real installer
                  qemu-system-x86 syslinux syslinux-common fdisk  # FreeDOS in QEMU, booted from C:
                  g++-multilib)  # the 32-bit headers that the DOS build's -m16 code uses
        # DOSBox-X runs under Node (npm ci in tests/dosboxx): Debian's
        # where the machine has no node of its own.
        command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm) ;;
  measure) packages=("${programs[@]}" libbenchmark-dev tmux ncurses-term python3 whiptail dialog) ;;
  *) echo "usage: $0 [programs|dos|release|test|measure]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "setup: updating the package lists"
  apt-get update -qq
  echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  echo "setup: done"
else
  echo "Missing packages. Run:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
