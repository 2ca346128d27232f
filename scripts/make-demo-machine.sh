#!/usr/bin/env bash
# Lays out a small DOS machine under DIR for the installer to work on:
#   DIR/a  the driver disk (drive A:): INSTALL.INF and the driver files,
#          from driver-disk-files.sh (the floppy image holds the same): the
#          DOS build's TALVORN.COM and MOUSETST.EXE when it is there
#          ($DOS_BIN_DIR, else build/dos/bin), else their stand-ins; with
#          --windows the sample disk, whose INSTALL.INF lists Windows drivers
#   DIR/c  the hard disk (drive C:): AUTOEXEC.BAT, C:\WINDOWS with WIN.COM,
#          SYSTEM.INI and SYSTEM\SETUP.INF
# Every file is our own, with fixed dates and times, in DOS text form (CR LF)
# where DOS would have text. DIR/a and DIR/c are laid out afresh.
set -euo pipefail
disk=()
if [ "${1:-}" = --windows ]; then disk=(--windows); shift; fi
[ $# -eq 1 ] || { echo "usage: $0 [--windows] DIR" >&2; exit 2; }
dir=$1
mkdir -p "$dir"
rm -rf -- "$dir/a" "$dir/c"
mkdir -p "$dir/c/WINDOWS/SYSTEM" "$dir/c/DOS"

# Writes stdin to FILE with CR LF line ends.
dostext() { sed 's/$/\r/' >"$1"; }
stamp() { touch -d "$1" "$2"; }

# --- drive A: the driver disk ------------------------------------------------
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/driver-disk-files.sh" "${disk[@]}" "$dir/a" "${DOS_BIN_DIR:-$root/build/dos/bin}"

# --- drive C: the hard disk --------------------------------------------------
c=$dir/c
dostext "$c/AUTOEXEC.BAT" <<'BAT'
@ECHO OFF
PROMPT $P$G
PATH C:\WINDOWS;C:\DOS
SET TEMP=C:\TEMP
REM pointing device driver
C:\MOUSE\OLDMOUSE.COM
BAT
stamp "1995-06-01 12:00:00" "$c/AUTOEXEC.BAT"

dostext "$c/CONFIG.SYS" <<'SYS'
FILES=30
BUFFERS=20
SYS
stamp "1995-06-01 12:00:00" "$c/CONFIG.SYS"

printf '\xe9\x10\x00WIN loader\x00' >"$c/WINDOWS/WIN.COM"
head -c 500 /dev/zero | tr '\0' '\x90' >>"$c/WINDOWS/WIN.COM"
stamp "1993-11-01 03:10:00" "$c/WINDOWS/WIN.COM"

dostext "$c/WINDOWS/SYSTEM.INI" <<'INI'
[boot]
mouse.drv=mouse.drv
display.drv=vga.drv
keyboard.drv=keyboard.drv

[keyboard]
type=4

[boot.description]
mouse.drv=Standard pointing device
display.drv=VGA display
; mouse.drv=Serial pointing device (kept: a comment)

[386Enh]
keyboard=*vkd
INI
stamp "1995-06-01 12:05:00" "$c/WINDOWS/SYSTEM.INI"

dostext "$c/WINDOWS/SYSTEM/SETUP.INF" <<'INF'
[setup]
help=setup.hlp

[pointing.device]
; key = disk:file, "description", virtual driver
ps2 = 1:mouse.drv, "Standard PS/2 pointing device", x:*vmd
serial = 1:serial.drv, "Standard serial pointing device", x:*vmd
nomouse = 1:nomouse.drv, "No pointing device", x:*vmd

[display]
vga = 1:vga.drv, "VGA display"
INF
stamp "1993-11-01 03:10:00" "$c/WINDOWS/SYSTEM/SETUP.INF"

echo "Demo machine laid out in $dir (A: = $dir/a${disk:+, the sample disk}, C: = $dir/c)"
