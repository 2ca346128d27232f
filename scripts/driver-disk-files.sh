#!/usr/bin/env bash
# Writes the driver disk's own files into DIR: INSTALL.INF and the files it
# lists, with fixed dates and times, in DOS text form (CR LF) where DOS would
# have text. The demo machine's A: (make-demo-machine.sh) and the floppy image
# (make-floppy.sh) both take them from here.
#   BINDIR  where the DOS build put TALVORN.COM and MOUSETST.EXE. Without them
#           (the host demo needs no DOS build) DIR gets two small stand-ins
#           under those names that say so in one line and end, ERRORLEVEL 1.
# The Windows drivers (TALVCOM1.DRV, TALVCOM2.DRV, TALVPS2.DRV) and the help
# file are always stand-ins: no Windows 3.x driver is built here.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 DIR [BINDIR]" >&2; exit 2; }
a=$1
bin=${2:-}
mkdir -p "$a"

# Writes stdin to FILE with CR LF line ends.
dostext() { sed 's/$/\r/' >"$1"; }
stamp() { touch -d "$1" "$2"; }

dostext "$a/INSTALL.INF" <<'INF'
; TALVORN driver disk - what INSTALL copies, by where it goes
[dos.drv]
TALVORN.COM
[dos.app]
MOUSETST.EXE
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

if [ -n "$bin" ] && [ -f "$bin/TALVORN.COM" ] && [ -f "$bin/MOUSETST.EXE" ]; then
  cp "$bin/TALVORN.COM" "$a/TALVORN.COM"
  cp "$bin/MOUSETST.EXE" "$a/MOUSETST.EXE"
else
  # A .COM: print the line (INT 21h 09h), end with ERRORLEVEL 1 (4C01h).
  printf '\xb4\x09\xba\x0c\x01\xcd\x21\xb8\x01\x4c\xcd\x21' >"$a/TALVORN.COM"
  printf 'TALVORN: a stand-in; the DOS build (dos preset) makes the driver.\r\n$' >>"$a/TALVORN.COM"
  # An MZ program of two header paragraphs, its stack in 512 bytes past the
  # image: DS from CS, the same line, the same end.
  text='MOUSETST: a stand-in; the DOS build (dos preset) makes the test program.\r\n$'
  size=$((32 + 14 + $(printf "$text" | wc -c)))
  {
    printf 'MZ'
    printf "\\x$(printf %02x $((size % 256)))\\x$(printf %02x $((size / 256)))"
    printf '\x01\x00\x00\x00\x02\x00\x20\x00\x20\x00'
    printf '\x08\x00\x00\x02\x00\x00\x00\x00\x00\x00\x1c\x00\x00\x00'
    printf '\x00\x00\x00\x00'
    printf '\x0e\x1f\xb4\x09\xba\x0e\x00\xcd\x21\xb8\x01\x4c\xcd\x21'
    printf "$text"
  } >"$a/MOUSETST.EXE"
fi
stamp "1994-03-12 10:20:30" "$a/TALVORN.COM"
stamp "1994-03-15 09:00:00" "$a/MOUSETST.EXE"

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
