#!/usr/bin/env bash
# Lays out a small DOS machine under DIR for the installer to work on:
#   DIR/a  the driver disk (drive A:): INSTALL.INF and the driver files
#   DIR/c  the hard disk (drive C:): AUTOEXEC.BAT, C:\WINDOWS with WIN.COM,
#          SYSTEM.INI and SYSTEM\SETUP.INF
# Every file is written here, with fixed dates and times, in DOS text form
# (CR LF) where DOS would have text. DIR/a and DIR/c are laid out afresh.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
mkdir -p "$dir"
rm -rf -- "$dir/a" "$dir/c"
mkdir -p "$dir/a" "$dir/c/WINDOWS/SYSTEM" "$dir/c/DOS"

# Writes stdin to FILE with CR LF line ends.
dostext() { sed 's/$/\r/' >"$1"; }
stamp() { touch -d "$1" "$2"; }

# --- drive A: the driver disk ------------------------------------------------
a=$dir/a
dostext "$a/INSTALL.INF" <<'INF'
; TALVORN driver disk - what INSTALL copies, by where it goes
[dos.drv]
TALVORN.COM
[dos.app]
TALVTEST.EXE
README.TXT
[windows.com1]
TALVCOM1.DRV
[windows.com2]
TALVCOM2.DRV
[windows.ps2]
TALVPS2.DRV
[windows.app]
TALVORN.HLP	help for the control panel
INF
stamp "1994-03-15 09:00:00" "$a/INSTALL.INF"

# The resident driver: a tiny COM image that prints its banner and stays.
printf '\xeb\x2e\x90TALVORN pointing device driver 2.1\r\n$\x00' >"$a/TALVORN.COM"
printf '\xb4\x09\xba\x03\x01\xcd\x21\xb8\x00\x31\xba\x40\x00\xcd\x21' >>"$a/TALVORN.COM"
head -c 1400 /dev/zero | tr '\0' '\220' >>"$a/TALVORN.COM"
stamp "1994-03-12 10:20:30" "$a/TALVORN.COM"

printf 'MZ\x40\x00\x06\x00\x00\x00\x04\x00TALVORN button and motion test\x00' >"$a/TALVTEST.EXE"
head -c 3000 /dev/zero | tr '\0' '\314' >>"$a/TALVTEST.EXE"
stamp "1994-03-12 10:22:14" "$a/TALVTEST.EXE"

dostext "$a/README.TXT" <<'TXT'
TALVORN pointing device - driver disk

Run INSTALL from this disk. It copies the DOS driver to the directory you
choose, starts it from AUTOEXEC.BAT, and, if you wish, sets up the Windows
driver for the port the device is plugged into.

After the installation, reboot the computer to load the driver.
TXT
stamp "1994-03-14 16:45:00" "$a/README.TXT"

for port in COM1 COM2 PS2; do
  f="$a/TALV$port.DRV"
  printf 'MZ\x80\x00\x03\x00NE\x05\x01TALVORN Windows driver (%s)\x00' "$port" >"$f"
  head -c 2100 /dev/zero | tr '\0' '\xa5' >>"$f"
  stamp "1994-03-13 08:30:00" "$f"
done
printf '?_\x03\x00TALVORN help: pointer speed, buttons, port\x00' >"$a/TALVORN.HLP"
head -c 900 /dev/zero | tr '\0' '\x20' >>"$a/TALVORN.HLP"
stamp "1994-03-13 08:31:02" "$a/TALVORN.HLP"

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

echo "Demo machine laid out in $dir (A: = $dir/a, C: = $dir/c)"
