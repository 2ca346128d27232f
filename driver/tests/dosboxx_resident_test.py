#!/usr/bin/env python3
"""TALVORN.COM in DOSBox-X (tests/dosboxx: the pinned npm package emulators,
headless under Node), with DOSBox-X's own mouse driver switched off
([dos] int33=false), so that every answer MOUSETST shows is ours.

Each case installs from the floppy with INSTALL.EXE, takes the driver line
the installer wrote into AUTOEXEC.BAT, and runs it and MOUSETST in a second
run on the installed C:. The mouse is DOSBox-X's: its serial mouse on COM1
or COM2 ([serial] serialN=serialmouse, which answers DTR and RTS with "M"
and sends three-byte packets), or its PS/2 mouse ([keyboard] aux=true)
through the pointing-device BIOS.

Usage: dosboxx_resident_test.py [unittest arguments]  (DOS_BIN_DIR, SOURCE_DIR)
Exits with status 77, CTest's skip, without the DOS executables or DOSBox-X.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests"))
from harness import dos_build  # noqa: E402
from harness import dosboxx  # noqa: E402
from harness import fat_image  # noqa: E402
from harness.dosbox_screen import read_png  # noqa: E402
sys.path.insert(0, HERE)
import mousetest_screen  # noqa: E402
from mousetest_screen import FULL, SHADE  # noqa: E402

DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", os.path.join(SOURCE_DIR, "build", "dos", "bin"))
REQUIRED = ("INSTALL.EXE", "MOUSETST.EXE", "TALVORN.COM", "CALIBRAT.EXE", "PROBE.EXE")
SKIP = 77
# By the emulator's button number: its 1 is the right button (seen: the right
# block lights), whatever the harness's note says of 1 and 2.
TWO_BUTTONS = {0: range(35, 39), 1: range(44, 48)}
PORT_KEYS = {1: [], 2: ["Down"], 3: ["Down", "Down"]}


class DriverTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-dosboxx-driver-")
        self.floppy = os.path.join(self.dir, "a.img")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-floppy.sh"), self.floppy,
                        DOS_BIN_DIR], check=True, capture_output=True)
        machine = os.path.join(self.dir, "machine")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-demo-machine.sh"), machine],
                       check=True, capture_output=True,
                       env=dict(os.environ, DOS_BIN_DIR=DOS_BIN_DIR))
        self.c = fat_image.make(os.path.join(self.dir, "c.img"), os.path.join(machine, "c"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def install(self, port):
        """INSTALL.EXE from the driver floppy for `port` (1, 2 or 3 for
        PS/2): no Windows question comes, the confirmation shows <NONE> for
        Windows; the installed C: image and the driver line of its
        AUTOEXEC.BAT."""
        with dosboxx.DosBoxX({"a": self.floppy, "c": self.c},
                                     settings={"dos": {"int33": "false"}},
                                     calibration_program=dos_build.program(DOS_BIN_DIR,
                                                                      "CALIBRAT.EXE")) as box:
            box.start("A:\\INSTALL.EXE")
            box.wait_for("Mouse Port Selection")
            box.keys(*PORT_KEYS[port], "Enter")
            box.wait_for("C:\\TALVORN")
            box.keys("Enter")
            confirmation = box.wait_for("settings correct ? (Y/N)")
            self.assertIn("3. Windows Path : <NONE>", confirmation.text())
            box.keys("y")
            status, _ = box.wait_ended()
            installed = os.path.join(self.dir, "installed.img")
            shutil.copy(box.drive_image("c"), installed)
            autoexec = box.drive_tree("c")["AUTOEXEC.BAT"].data
        self.assertEqual(status, 0)
        return installed, autoexec.decode("ascii").split("\r\n")[1]

    def check_driver(self, port, line, settings, loaded):
        installed, driver_line = self.install(port)
        self.assertEqual(driver_line, line)
        case = os.path.join(self.dir, "CASE.BAT")
        with open(case, "w", newline="\r\n") as f:
            f.write("@echo off\n%s > Y:\\LOAD.TXT\nC:\\TALVORN\\MOUSETST.EXE\n" % driver_line)
        settings = dict(settings, dos={"int33": "false"})
        with dosboxx.DosBoxX({"a": self.floppy, "c": installed}, settings=settings,
                                     tools={"CASE.BAT": case},
                                     calibration_program=dos_build.program(DOS_BIN_DIR,
                                                                      "CALIBRAT.EXE")) as box:
            box.start("call Y:\\CASE.BAT", redirect_output=False)
            screen = box.wait_for(">>>> Press ESC key to quit <<<<")
            self.assertEqual(screen.text().split("\n")[16][32:50], "  Microsoft Mode  ",
                             "the vendor query answered (no mouse driver but ours)")
            before = mousetest_screen.position(screen)
            box.mouse_move_by(120, 60)
            screen = mousetest_screen.wait_screen(
                self, box, "the readout to move from %s" % (before,),
                lambda s: mousetest_screen.position(s) != before)
            after = mousetest_screen.position(screen)
            self.assertGreater(after[0], before[0], after)
            self.assertGreater(after[1], before[1], after)
            for button, columns in TWO_BUTTONS.items():
                for pressed, char in ((True, FULL), (False, SHADE)):
                    box.mouse_button(button, pressed)
                    mousetest_screen.wait_screen(
                        self, box, "button %d's block as %d" % (button, char),
                        mousetest_screen.block_is(columns, char))
            box.keys("Escape")
            box.wait_program_ended()
            self.assertEqual(box.read_file("y/LOAD.TXT"), loaded)

    def test_serial_mouse_on_com1(self):
        self.check_driver(1, "C:\\TALVORN\\TALVORN.COM /1",
                          {"serial": {"serial1": "serialmouse"}},
                          b"TALVORN driver loaded: COM1, Microsoft mode.\r\n")

    def test_serial_mouse_on_com2(self):
        self.check_driver(2, "C:\\TALVORN\\TALVORN.COM /2",
                          {"serial": {"serial1": "disabled", "serial2": "serialmouse"}},
                          b"TALVORN driver loaded: COM2, Microsoft mode.\r\n")

    def test_ps2_mouse(self):
        self.check_driver(3, "C:\\TALVORN\\TALVORN.COM", {"keyboard": {"aux": "true"}},
                          b"TALVORN driver loaded: the PS/2 port.\r\n")


# The default arrow, row by row: B black, W white, blank the screen kept.
ARROW = ["B", "BB", "BWB", "BWWB", "BWWWB", "BWWWWB", "BWWWWWB", "BWWWWWWB", "BWWWWWWWB",
         "BWWWWWBBBB", "BWWBWWB", "BWB BWWB", "BB  BWWB", "B    BWWB", "     BWWB", "      BB"]
# The modes PROBE GRAPHICS goes through: their pixels across and down.
GRAPHICS_MODES = {0x04: (320, 200), 0x05: (320, 200), 0x06: (640, 200), 0x0D: (320, 200),
                  0x0E: (640, 200), 0x10: (640, 350), 0x11: (640, 480), 0x12: (640, 480),
                  0x13: (320, 200)}


class Frame:
    """A screenshot read as the mode's own pixels (the emulator may scale)."""

    def __init__(self, path, size):
        width, height, self.rows = read_png(path)
        self.sx, self.sy = width // size[0], height // size[1]
        self.size = size
        if self.sx * size[0] != width or self.sy * size[1] != height:
            raise AssertionError("a %dx%d frame for a %dx%d mode" % (width, height) + size)

    def at(self, x, y):
        return self.rows[y * self.sy][x * self.sx]


class GraphicsPointerTest(unittest.TestCase):
    """TALVORN's graphics pointer in each mode, read back from DOSBox-X's
    screenshots: the arrow where the position says, and the screen under it
    exact once it is hidden, also after the program drew under it while it
    was hidden, and after it moved."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-dosboxx-pointer-")
        self.floppy = os.path.join(self.dir, "a.img")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-floppy.sh"), self.floppy,
                        DOS_BIN_DIR], check=True, capture_output=True)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def check_arrow(self, frame, under, x, y, what, colours):
        """The arrow's box from (x, y) over `under`, cut by the screen's
        edges; `colours` the frame whose (2,2) and (6,2) are black and white."""
        black, white = colours.at(2, 2), colours.at(6, 2)
        self.assertNotEqual(black, white)
        wrong = []
        for row in range(-4, 20):
            line = ARROW[row] if 0 <= row < 16 else ""
            for column in range(-4, 20):
                px, py = x + column, y + row
                if not (0 <= px < frame.size[0] and 0 <= py < frame.size[1]):
                    continue
                char = line[column] if 0 <= column < len(line) else " "
                want = {"B": black, "W": white}.get(char, under.at(px, py))
                if frame.at(px, py) != want:
                    wrong.append((column, row))
        self.assertEqual(wrong, [], "%s: pixels of the arrow's box (column, row) wrong" % what)

    def assertSameFrame(self, a, b, what):
        differing = [(x, y) for y in range(a.size[1]) for x in range(a.size[0])
                     if a.at(x, y) != b.at(x, y)]
        self.assertEqual(differing[:8], [], "%s: %d pixels differ" % (what, len(differing)))

    def test_the_arrow_drawn_and_the_screen_under_it_put_back_in_every_mode(self):
        case = os.path.join(self.dir, "CASE.BAT")
        with open(case, "w", newline="\r\n") as f:
            f.write("@echo off\nA:\\TALVORN.COM /1 > Y:\\LOAD.TXT\n"
                    "Y:\\PROBE.EXE GRAPHICS > Y:\\OUT.TXT\n"
                    "Y:\\PROBE.EXE STACK > Y:\\STACK.TXT\n")
        settings = {"dos": {"int33": "false"}, "serial": {"serial1": "serialmouse"}}
        tools = {"CASE.BAT": case, "PROBE.EXE": dos_build.program(DOS_BIN_DIR, "PROBE.EXE")}
        with dosboxx.DosBoxX({"a": self.floppy}, settings=settings, tools=tools) as box:
            box.start("call Y:\\CASE.BAT", redirect_output=False)
            frames = {}
            for mode, size in GRAPHICS_MODES.items():
                for number in range(1, 11):
                    wanted = b"%02x %d" % (mode, number)
                    end = time.monotonic() + 60
                    while box.read_file("y/STEP.TXT") != wanted:
                        self.assertLess(time.monotonic(), end, "PROBE to reach %r" % wanted)
                        time.sleep(0.1)
                    frames[mode, number] = Frame(box.screenshot(), size)
                    box.keys("Space", gap=0.2)
            box.wait_program_ended()
            self.assertEqual(box.read_file("y/LOAD.TXT"),
                             b"TALVORN driver loaded: COM1, Microsoft mode.\r\n")
            self.assertEqual(box.read_file("y/OUT.TXT"), b"done\r\n")
            size, used = (int(w, 16) for w in box.read_file("y/STACK.TXT").split()[1:])
            print("\nthe driver's stack after drawing in every mode: %d of %d bytes used"
                  % (used, size), file=sys.stderr)
            self.assertLess(used, size - 32, "the driver's stack keeps a margin")
        for mode, size in GRAPHICS_MODES.items():
            with self.subTest(mode="%02Xh" % mode):
                f = {n: frames[mode, n] for n in range(1, 11)}
                x, y = 200 * size[0] // 640, 100
                moved = (220 * size[0] // 640, 110)
                self.check_arrow(f[2], f[1], x, y, "shown", f[1])
                self.assertSameFrame(f[3], f[1], "hidden")
                self.check_arrow(f[5], f[4], x, y, "shown over what was drawn while hidden", f[1])
                self.check_arrow(f[6], f[4], *moved, "moved", f[1])
                self.assertSameFrame(f[7], f[4], "hidden after moving")
                # Hot spot (8, 8): the box 8 pixels up and left of the position.
                self.check_arrow(f[8], f[7], -8, -8, "cut at the top left", f[1])
                self.check_arrow(f[9], f[7], size[0] - 9, size[1] - 9, "cut at the bottom right",
                                 f[1])
                self.assertSameFrame(f[10], f[7], "hidden after both corners")


def probe_answers(text):
    """PROBE SAME's lines as [(name, fields)], in order."""
    return [(line.split()[0], line.split()[1:]) for line in text.decode("ascii").splitlines()
            if line.strip()]


# Where TALVORN answers otherwise than DOSBox-X's own driver, and why (the
# README's table says the same): by the probe's line and the field in it.
KNOWN_DIFFERENCES = {
    ("reset", 1): "the buttons the mouse itself announces: DOSBox-X's serial mouse says M, two",
    ("softreset", 1): "the same, for 21h",
    ("version", 1): "TALVORN's own release, 2.10",
    ("version", 2): "CH the port type, CL the IRQ of TALVORN's port",
    ("vendor", 0): "the vendor query 67h, which DOSBox-X's driver does not know",
    ("vendor", 1): "its mode, 2 Microsoft",
    ("hotspot", 0): "2Ah's show counter as the whole word (FFFFh), DOSBox-X gives its low byte",
    ("hotspot", 3): "2Ah's mouse type is the port's: 2 serial; DOSBox-X always says 4 (PS/2)",
    ("drawn", 1): "TALVORN's own arrow, 46 white pixels; DOSBox-X's arrow has 54",
    ("info", 0): "25h: TALVORN says a graphics pointer (bits 13-12 10b), a .COM, no display "
                 "drivers; DOSBox-X says 4101h whatever the mode",
}


class DifferentialTest(unittest.TestCase):
    """The same probe calls (PROBE SAME) against DOSBox-X's own driver
    (int33=true) and against TALVORN with its serial mouse and its PS/2
    mouse (int33=false)."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-dosboxx-same-")
        self.floppy = os.path.join(self.dir, "a.img")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-floppy.sh"), self.floppy,
                        DOS_BIN_DIR], check=True, capture_output=True)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def answers(self, load, settings):
        case = os.path.join(self.dir, "CASE.BAT")
        with open(case, "w", newline="\r\n") as f:
            f.write("@echo off\n%sY:\\PROBE.EXE SAME > Y:\\OUT.TXT\n"
                    % ("%s > Y:\\LOAD.TXT\n" % load if load else ""))
        tools = {"CASE.BAT": case, "PROBE.EXE": dos_build.program(DOS_BIN_DIR, "PROBE.EXE")}
        with dosboxx.DosBoxX({"a": self.floppy}, settings=settings, tools=tools) as box:
            box.start("call Y:\\CASE.BAT", redirect_output=False)
            box.wait_program_ended(120)
            if load:
                self.assertTrue(box.read_file("y/LOAD.TXT").startswith(b"TALVORN driver loaded"))
            return probe_answers(box.read_file("y/OUT.TXT"))

    def compare(self, ours):
        theirs = self.answers(None, {"dos": {"int33": "true"}})
        self.assertEqual([n for n, _ in ours], [n for n, _ in theirs], "the same calls")
        unexplained = []
        for (name, mine), (_, other) in zip(ours, theirs):
            for field, (a, b) in enumerate(zip(mine, other)):
                if a != b and (name, field) not in KNOWN_DIFFERENCES:
                    unexplained.append("%s %d: TALVORN %s, DOSBox-X %s" % (name, field, a, b))
        print("\n".join("%-14s %-24s %s" % (n, " ".join(a), " ".join(b))
                        for (n, a), (_, b) in zip(ours, theirs)), file=sys.stderr)
        self.assertEqual(unexplained, [], "differences neither fixed nor named")

    def test_serial_mouse(self):
        self.compare(self.answers("A:\\TALVORN.COM /1", {
            "dos": {"int33": "false"}, "serial": {"serial1": "serialmouse"}}))

    def test_ps2_mouse(self):
        self.compare(self.answers("A:\\TALVORN.COM", {
            "dos": {"int33": "false"}, "keyboard": {"aux": "true"}}))


if __name__ == "__main__":
    missing = [exe for exe in REQUIRED if not os.path.isfile(dos_build.program(DOS_BIN_DIR, exe))]
    why = dosboxx.available()
    if missing or why:
        print("skipped: %s" % (why or "no %s in %r (the dos preset builds them)"
                               % (" or ".join(missing), DOS_BIN_DIR)))
        sys.exit(SKIP)
    unittest.main()
