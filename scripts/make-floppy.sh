#!/usr/bin/env bash
# Lays out the driver floppy: a 1.44 MB FAT12 image holding INSTALL.EXE,
# INSTALL.INF and the files it lists (driver-disk-files.sh): the resident
# driver TALVORN.COM and the test program MOUSETST.EXE from the DOS build, the
# README and VERSION.TXT; every file with a fixed date and time.
#   --windows  the sample disk instead, whose INSTALL.INF also lists Windows
#           drivers (stand-ins), for the suites that test those rewrites
#   --tree DIR  also leaves the files as they stand on the image in DIR (with
#           their dates), for the disk the package carries beside the image
#   IMAGE   the image to write (default build/dos/driverdisk.img)
#   BINDIR  where the DOS build put INSTALL.EXE, MOUSETST.EXE and TALVORN.COM
#           (default build/dos/bin)
# Built twice from the same files, the image is the same to the byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
disk=()
tree=
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) disk=(--windows); shift ;;
    --tree) [ $# -ge 2 ] || { echo "$0: --tree needs a folder" >&2; exit 2; }
            tree=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -le 2 ] || { echo "usage: $0 [--windows] [--tree DIR] [IMAGE [BINDIR]]" >&2; exit 2; }
image=${1:-$root/build/dos/driverdisk.img}
bin=${2:-$root/build/dos/bin}

for program in INSTALL.EXE MOUSETST.EXE TALVORN.COM; do
  [ -f "$bin/$program" ] || {
    echo "$0: no $bin/$program; build the DOS target first:" >&2
    echo "  cmake --preset dos && cmake --build --preset dos" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
files=$work/files
"$root/scripts/driver-disk-files.sh" "${disk[@]}" "$files" "$bin"
cp "$bin/INSTALL.EXE" "$files/INSTALL.EXE"
touch -d "1994-03-15 09:00:00" "$files/INSTALL.EXE"

# mtools reads no user configuration; mkfs.fat lives in sbin, which a user's
# PATH may lack.
export MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 PATH=$PATH:/usr/sbin:/sbin
mkdir -p "$(dirname "$image")"
rm -f -- "$image.tmp"
# 1440 KB gives the standard 3.5" high-density layout (18 sectors a track,
# 2 heads, 224 root entries, media byte F0h). --invariant and a fixed volume
# serial keep the boot sector free of the time of building.
mkfs.fat -C -F 12 -n TALVORN --invariant -i 19940315 "$image.tmp" 1440 >/dev/null
(cd "$files" && LC_ALL=C ls | sort) | while read -r name; do
  mcopy -m -i "$image.tmp" "$files/$name" "::$name"
done
mv -- "$image.tmp" "$image"
if [ -n "$tree" ]; then
  mkdir -p "$tree"
  cp -p -- "$files"/* "$tree"/
fi
echo "Driver floppy written: $image"
