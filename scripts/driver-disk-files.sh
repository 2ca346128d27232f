#!/usr/bin/env bash
# Writes the driver disk's own files into DIR: INSTALL.INF and the files it
# lists, and VERSION.TXT, with fixed dates and times, in DOS text form (CR LF)
# where DOS would have text. The demo machine's A: (make-demo-machine.sh) and
# the floppy image (make-floppy.sh) both take them from here.
#   --windows  the sample disk instead: its INSTALL.INF also lists Windows
#           drivers, so that the SYSTEM.INI and SETUP.INF rewrites can be seen
#           and tested; those drivers and the help file are stand-ins (no
#           Windows 3.x driver is built here), and its README.TXT says so.
#           The real disk carries no Windows file, and its INSTALL.INF no
#           Windows section, so INSTALL never asks about Windows there.
#   BINDIR  where the DOS build put TALVORN.COM and MOUSETST.EXE. Without them
#           (the host demo needs no DOS build) DIR gets two small stand-ins
#           under those names that say so in one line and end, ERRORLEVEL 1.
set -euo pipefail
sample=no
if [ "${1:-}" = --windows ]; then sample=yes; shift; fi
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 [--windows] DIR [BINDIR]" >&2; exit 2; }
a=$1
bin=${2:-}
mkdir -p "$a"
version=$("$(dirname "$0")/version.sh")

# Writes stdin to FILE with CR LF line ends.
dostext() { sed 's/$/\r/' >"$1"; }
stamp() { touch -d "$1" "$2"; }

if [ $sample = yes ]; then
  dostext "$a/INSTALL.INF" <<'INF'
; TALVORN sample disk - what INSTALL copies, by where it goes; the Windows
; drivers are stand-ins, to show the SYSTEM.INI and SETUP.INF rewrites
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
else
  dostext "$a/INSTALL.INF" <<'INF'
; TALVORN driver disk - what INSTALL copies, by where it goes
[dos.drv]
TALVORN.COM
[dos.app]
MOUSETST.EXE
README.TXT
INF
fi
stamp "1994-03-15 09:00:00" "$a/INSTALL.INF"

printf 'TALVORN driver disk %s%s\r\n' "$version" "$([ $sample = yes ] && echo ' (sample disk)')" \
  >"$a/VERSION.TXT"
stamp "1994-03-15 09:00:00" "$a/VERSION.TXT"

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

if [ $sample = yes ]; then
  dostext "$a/README.TXT" <<'TXT'
TALVORN pointing device - SAMPLE DISK, not the driver disk

This sample disk shows what INSTALL does to Windows 3.x's files. Its
INSTALL.INF lists Windows drivers, so INSTALL asks whether to install the
Windows driver, and with Y it points SYSTEM.INI and SETUP.INF at one of them.

TALVCOM1.DRV, TALVCOM2.DRV, TALVPS2.DRV and TALVORN.HLP are stand-ins, not
drivers: no Windows 3.x driver is made for this device. Never answer Y on a
real Windows 3.x: its SYSTEM.INI would name a file that is no driver at all
(SYSTEM.BAK holds the file as it was before).

The real driver disk sets up the mouse for DOS only; its README.TXT tells
how to use INSTALL, TALVORN.COM and MOUSETST.
TXT
else
  dostext "$a/README.TXT" <<'TXT'
TALVORN pointing device - driver disk

On this disk
  INSTALL.EXE   the installer
  TALVORN.COM   the DOS mouse driver
  MOUSETST.EXE  the mouse test program
  VERSION.TXT   the disk's version

What INSTALL does
  Run A:\INSTALL. Choose the port the mouse is plugged into (COM1, COM2 or
  the PS/2 port) and the directory for the driver (C:\TALVORN), then answer
  Y to confirm. INSTALL copies TALVORN.COM, MOUSETST.EXE and this file into
  that directory and adds two lines at the top of C:\AUTOEXEC.BAT: the
  directory on the PATH, and the driver's start (TALVORN /1 for COM1,
  TALVORN /2 for COM2, TALVORN alone for the PS/2 port). The old file is
  kept as C:\AUTOEXEC.BAK. F3 in the port menu or in the directory field
  leaves INSTALL with nothing done; N at the confirmation starts again.

  The driver loads when the computer starts again; to load it now, run the
  line INSTALL added, for example C:\TALVORN\TALVORN /1.

What this disk does not do
  It carries no driver for Windows: INSTALL sets up the mouse for DOS only
  and leaves Windows's own files as they are. It needs DOS 3.3 or later and
  a 386 or later processor.

TALVORN.COM
  TALVORN       loads the driver for a mouse on the PS/2 port
  TALVORN /1    for a serial mouse on COM1 (/2: on COM2)
  /M or /S      with /1 or /2: the Microsoft or the Mouse Systems protocol,
                whatever the mouse answers
  TALVORN /U    unloads the driver again and frees its memory (not when a
                program loaded after it has taken its interrupt over)
  TALVORN /?    the options and the version

MOUSETST
  Run MOUSETST with a mouse driver loaded. It draws the mouse with its two
  or three buttons: each button lights up while it is held, with a tone as
  it goes down and up, and the pointer's position is shown as it moves.
  Esc ends it. Without a driver it says so and ends.
TXT
fi
stamp "1994-03-14 16:45:00" "$a/README.TXT"

[ $sample = yes ] || exit 0
for port in COM1 COM2 PS2; do
  f="$a/TALV$port.DRV"
  printf 'MZ\x80\x00\x03\x00NE\x05\x01TALVORN Windows driver stand-in (%s)\x00' "$port" >"$f"
  head -c 2100 /dev/zero | tr '\0' '\xa5' >>"$f"
  stamp "1994-03-13 08:30:00" "$f"
done
printf '?_\x03\x00TALVORN help stand-in: pointer speed, buttons, port\x00' >"$a/TALVORN.HLP"
head -c 900 /dev/zero | tr '\0' '\x20' >>"$a/TALVORN.HLP"
stamp "1994-03-13 08:31:02" "$a/TALVORN.HLP"
