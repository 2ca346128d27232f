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
sys.path.insert(0, HERE)
import mousetest_screen  # noqa: E402
from mousetest_screen import FULL, SHADE  # noqa: E402

DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", os.path.join(SOURCE_DIR, "build", "dos", "bin"))
REQUIRED = ("INSTALL.EXE", "MOUSETST.EXE", "TALVORN.COM", "CALIBRAT.EXE")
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


if __name__ == "__main__":
    missing = [exe for exe in REQUIRED if not os.path.isfile(dos_build.program(DOS_BIN_DIR, exe))]
    why = dosboxx.available()
    if missing or why:
        print("skipped: %s" % (why or "no %s in %r (the dos preset builds them)"
                               % (" or ".join(missing), DOS_BIN_DIR)))
        sys.exit(SKIP)
    unittest.main()
