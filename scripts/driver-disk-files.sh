#!/usr/bin/env bash
# Writes the driver disk's own files into DIR: INSTALL.INF and the sample
# driver files it lists, with fixed dates and times, in DOS text form (CR LF)
# where DOS would have text. The demo machine's A: (make-demo-machine.sh) and
# the floppy image (make-floppy.sh) both take them from here.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
a=$1
mkdir -p "$a"

# Writes stdin to FILE with CR LF line ends.
dostext() { sed 's/$/\r/' >"$1"; }
stamp() { touch -d "$1" "$2"; }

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
