#!/usr/bin/env bash
# Draws the README's pictures into doc/ from the DOS screen as the emulator
# suites read it: the DOS build's programs run from the driver floppy in
# DOSBox (tests/harness/dosbox.py), their screen is read back cell by cell
# (character and attribute, tests/harness/dosbox_screen.py), and the cells are
# drawn again in DOSBox's own glyphs and colours, 640x400, without the
# hardware cursor:
#   doc/install-port-menu.png  INSTALL.EXE's port menu, the PS/2 port chosen
#   doc/mousetest.png          MOUSETST.EXE with DOSBox's own mouse driver
# Needs the DOS build (build/dos/bin, or DOS_BIN_DIR) and what the DOSBox
# suite needs (scripts/setup.sh test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${DOS_BIN_DIR:-$root/build/dos/bin}
for program in INSTALL.EXE MOUSETST.EXE TALVORN.COM; do
  [ -f "$bin/$program" ] || {
    echo "$0: no $bin/$program; build the DOS target first:" >&2
    echo "  cmake --preset dos && cmake --build --preset dos" >&2
    exit 1
  }
done
PATH=$PATH:/usr/sbin:/sbin DOS_BIN_DIR=$bin exec python3 -B - "$root" <<'PY'
import os, struct, subprocess, sys, tempfile, zlib
root = sys.argv[1]
sys.path.insert(0, os.path.join(root, "tests"))
from harness import dos_build, dosbox, dosbox_screen

bin_dir = os.environ["DOS_BIN_DIR"]
WIDTH, HEIGHT = 80 * 8, 25 * 16


def cell_attribute(cell):
    """A read cell's character and attribute: its first way of drawing, a
    colour the picture does not show taken as its other one."""
    way = cell.candidates[0]
    fg = way.fg if way.fg is not None else (way.bg or 0)
    bg = way.bg if way.bg is not None else 0
    return cell.char(), (bg & 7) << 4 | fg


def write_png(path, pixels):
    """An 8-bit RGB PNG of 640x400 0xRRGGBB pixels, row by row."""
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", p)[1:] for p in row) for row in pixels)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path + ".tmp", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.replace(path + ".tmp", path)


def draw(box, screen, path):
    pixels = [[0] * WIDTH for _ in range(HEIGHT)]
    for r, row in enumerate(screen.cells):
        for c, cell in enumerate(row):
            char, attribute = cell_attribute(cell)
            for i, p in enumerate(box.rendering.draw(char, attribute)):
                pixels[r * 16 + i // 8][c * 8 + i % 8] = p
    write_png(path, pixels)
    print("Picture written: %s" % os.path.relpath(path, root))


work = tempfile.mkdtemp(prefix="driverdisk-pictures-")
image = os.path.join(work, "driverdisk.img")
subprocess.run([os.path.join(root, "scripts", "make-floppy.sh"), image, bin_dir], check=True,
               capture_output=True)
c = os.path.join(work, "c")
os.makedirs(c)
calibration = dos_build.program(bin_dir, "CALIBRAT.EXE")
with dosbox.DosBox(image, c, calibration_program=calibration) as box:
    box.start("A:\\INSTALL.EXE")
    box.open_gate()
    # COM1's item (row 11) comes highlighted; once both keys are taken the
    # PS/2 port's (row 13) shows those colours.
    first = box.wait_for("Mouse Port Selection")
    highlighted = cell_attribute(first.cells[10][30])[1]
    box.keys("Down", "Down")
    while True:
        screen = box.screen()
        if cell_attribute(screen.cells[12][30])[1] == highlighted:
            break
    draw(box, screen, os.path.join(root, "doc", "install-port-menu.png"))
    box.keys("F3")
    box.wait_ended()
with dosbox.DosBox(image, c, calibration_program=calibration) as box:
    box.start("A:\\MOUSETST.EXE")
    box.open_gate()
    box.wait_for("Press ESC key to quit")
    draw(box, box.screen(), os.path.join(root, "doc", "mousetest.png"))
    box.keys("Escape")
    box.wait_ended()
subprocess.run(["rm", "-rf", work], check=True)
PY
