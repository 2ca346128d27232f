#!/usr/bin/env python3
"""The installer's and the test program's screens in DOSBox against the
headless machine's.

A key script with named checkpoints runs twice on fresh demo machines: on the
headless machine (expected_screens, the host build of the installer's program
code, which dumps video memory at each checkpoint) and as INSTALL.EXE in
DOSBox, whose screen is read back through the calibration screen
(tests/harness/dosbox_screen.py). At every checkpoint DOSBox's screen must come to show
the expected cells, character and attribute, but for the mouse pointer's.

DOSBox's screen is taken again until it matches or the time runs out (the
keys before a checkpoint reach the program at the BIOS's pace, and a picture
can be taken while the program draws); the failure names the cells that
differ, with both screens. The checkpoint "end" is the screen the program
leaves once it has ended (the run holds DOSBox there).

Blinking cells (attribute bit 7: the warning's prompt) are caught by the
screenshot in either phase of the blink; a cell that expects blinking matches
its text shown or hidden (dosbox_screen.Cell.matches), any other cell only as
it stands.

Usage: screens_test.py [unittest arguments]
  (DOS_BIN_DIR with INSTALL.EXE and CALIBRAT.EXE; EXPECTED_SCREENS, the host
   build's expected_screens; SOURCE_DIR)
Exits with status 77, CTest's skip, when the DOS executables were not built.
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
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import cases  # noqa: E402
from harness import dos_build  # noqa: E402
from harness import dosbox  # noqa: E402
from harness import dosbox_screen  # noqa: E402
import dosbox_test  # noqa: E402

DOS_BIN_DIR = dosbox_test.DOS_BIN_DIR
EXPECTED_SCREENS = os.environ.get("EXPECTED_SCREENS", "")
REQUIRED = ("INSTALL.EXE", "MOUSETST.EXE", "CALIBRAT.EXE", "HOLD.EXE")
# DOSBox's own mouse driver puts its pointer in the middle of the screen at
# the installer's reset, and it stays there: the harness keeps the host's
# pointer off the window. DOSBox draws it (its attribute inverted) once any
# motion reaches the window; the headless machine's video memory has none.
POINTER_CELL = (13, 41)
HERCULES = {"dosbox": {"machine": "hercules"}}


def checkpoint(name):
    return "@" + name


def retype(shown, typed):
    """Backspaces over the field's `shown` text, then `typed`."""
    return ["BSpace"] * len(shown) + list(typed)


# Every dialog, the port menu with each port selected, the confirmation for
# each port (with and without Windows), the floppy warning and the field after
# it, the full progress bar in the run's closing pause, the screen at the end.
EVERY_DIALOG = (
    [checkpoint("port menu, COM1"), "Down", checkpoint("port menu, COM2"),
     "Down", checkpoint("port menu, PS/2"), "Up", "Up", checkpoint("port menu, back at COM1"),
     "Enter", checkpoint("DOS directory")]
    + retype("C:\\TALVORN", "A:") + ["Enter", checkpoint("floppy warning"),
                                     "Space", checkpoint("DOS directory after the warning")]
    + retype("A:", "C:\\DRV") + ["Enter", checkpoint("Windows question"),
                                 "y", checkpoint("Windows directory"),
                                 "Enter", checkpoint("confirmation, COM1 with Windows"),
                                 "n", checkpoint("port menu, second pass"),
                                 "Down", "Enter", "Enter", "n",
                                 checkpoint("confirmation, COM2 without Windows"),
                                 "n", "Down", "Down", "Enter", "Enter", "y", "Enter",
                                 checkpoint("confirmation, PS/2 with Windows"),
                                 "y", checkpoint("full progress bar"), checkpoint("end")])

# The widest warning (a Windows directory without SYSTEM.INI), then F3 in the
# field it leaves.
ABORT = ([checkpoint("port menu"), "Enter", checkpoint("DOS directory"), "Enter", "y",
          checkpoint("Windows directory")]
         + retype("C:\\WINDOWS", "C:\\DOS")
         + ["Enter", checkpoint("no SYSTEM.INI warning"),
            "Space", checkpoint("Windows directory after the warning"), "F3", checkpoint("end")])

# The test program's screen with DOSBox's driver: the pointer where the reset
# puts it, the vendor query unknown (mode 2). The buttons are tried with
# DOSBox's pointer in mouse_test.py.
MOUSETEST = ["mouse=320,100,0", checkpoint("test screen"), "Escape", checkpoint("end")]


def parse_dump(text):
    """The dumps of expected_screens: [(name, 25 rows of 80 (char, attribute))]
    and the exit status."""
    lines = text.split("\n")
    screens, status, i = [], None, 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("screen "):
            rows = [[(int(row[j:j + 2], 16), int(row[j + 2:j + 4], 16)) for j in range(0, 320, 4)]
                    for row in lines[i + 1:i + 26]]
            screens.append((line[len("screen "):], rows))
            i += 26
        else:
            if line.startswith("status "):
                status = int(line.split()[1])
            i += 1
    return screens, status


def expected_text(rows):
    return "\n".join(bytes(c for c, _ in row).decode("cp437") for row in rows)


class HeadlessScreensTest(dosbox_test.DosboxTestCase):
    """Each case: one script, its checkpoints compared in DOSBox."""

    def expected(self, script, video, program):
        out = os.path.join(self.host.root, "expected.txt")
        result = subprocess.run([EXPECTED_SCREENS, out, video, program] + script,
                                env=dict(os.environ, **self.host.environment()),
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        with open(out) as f:
            return parse_dump(f.read())

    def assert_screens(self, script, video="colour", settings=None, program="install"):
        screens, status = self.expected(script, video, program)
        self.assertEqual([name for name, _ in screens],
                         [step[1:] for step in script if step.startswith("@")])
        keys_before = {}
        pending = []
        for step in script:
            if step.startswith("@"):
                keys_before[step[1:]] = pending
                pending = []
            elif not step.startswith("mouse="):  # DOSBox's pointer is not moved
                pending.append(step)
        with dosbox.DosBox(self.image, self.dos.c, settings=settings,
                                   calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE"),
                                   hold_program=dos_build.program(DOS_BIN_DIR, "HOLD.EXE")) as box:
            box.start("A:\\" + dosbox_test.PROGRAMS[program][1])
            for name, rows in screens:
                keys = keys_before[name]
                if keys:
                    box.keys(*keys)
                if name == "end":
                    box.wait_program_ended()
                else:
                    box.open_gate()
                self.assert_screen(box, name, rows)
            self.assertEqual(box.wait_ended()[0], status, "ERRORLEVEL against the headless run's")

    def assert_screen(self, box, name, rows, timeout=60.0):
        end = time.monotonic() + timeout
        while True:
            shot = box.screenshot()
            try:
                wrong = box.rendering.mismatches(shot, rows, skip={POINTER_CELL})
                if not wrong:
                    return
                seen = "%d cells differ, the first (row, column expected char/attribute) %s" % (
                    len(wrong), ", ".join("(%d, %d %02X/%02X)" % (r, c, *rows[r - 1][c - 1])
                                          for r, c in wrong[:8]))
            except dosbox_screen.ScreenError as e:
                seen = "no screen: %s" % e
            if time.monotonic() > end:
                kept = shutil.copy(shot, tempfile.mkdtemp(prefix="driverdisk-dosbox-failure-"))
                self.fail("checkpoint %r: DOSBox's screen (kept in %s) is not the headless "
                          "machine's: %s\nexpected:\n%s" % (name, kept, seen, expected_text(rows)))

    def test_every_dialog_in_colour(self):
        self.assert_screens(EVERY_DIALOG)

    def test_abort_in_colour(self):
        self.assert_screens(ABORT)

    # DOSBox's machine=hercules: video mode 7, the monochrome adapter.
    def test_every_dialog_in_mono(self):
        self.assert_screens(EVERY_DIALOG, "mono", HERCULES)

    def test_abort_in_mono(self):
        self.assert_screens(ABORT, "mono", HERCULES)

    def test_mousetest_in_colour(self):
        self.assert_screens(MOUSETEST, program="mousetest")

    def test_mousetest_in_mono(self):
        self.assert_screens(MOUSETEST, "mono", HERCULES, program="mousetest")


if __name__ == "__main__":
    cases.skip_unless_built(DOS_BIN_DIR, REQUIRED)
    unittest.main()
