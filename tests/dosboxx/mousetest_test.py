#!/usr/bin/env python3
"""MOUSETST.EXE in DOSBox-X: with the emulator's own mouse driver (the
pointer moved, the three buttons pressed, Esc, the closing message) and
without any driver ([dos] int33=false: the message), its tones taken from
the emulator's sound samples.

The emulator's driver maps the screen onto 640x200 in text mode, to the
cell (multiples of 8): a move to a cell's middle reads back as that cell's
corner. It does not know the vendor protocol-mode query 0x67, so the program
shows mode 2: the two-button picture and "  Microsoft Mode  ". Its buttons
come from the emulator's 0 (left, the driver's button 1), 1 (right, button
2) and 2 (middle, button 3, which the two-button picture has no block for:
its tones still sound).

Tones: the samples are the emulator's mix, mono, measured by the harness's
tones (harness/sound.py), a hole the emulator's mixer left in a tone under
load bridged: steps of 30 ms and more, within 3 % of the timer's frequency
and two periods and 3 ms or 20 % of their length.

Usage: mousetest_test.py [unittest arguments]  (DOS_BIN_DIR, SOURCE_DIR)
Exits with status 77, CTest's skip, without the DOS executables or DOSBox-X.
"""

import array
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import dos_build  # noqa: E402
from harness import dosboxx  # noqa: E402
from harness.sound import pit_hz, tones_in  # noqa: E402

SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", os.path.join(SOURCE_DIR, "build", "dos", "bin"))
PICTURE = 0x3F  # the device picture's attribute on the colour screen
BUTTON_ROWS = range(9, 13)
# The driver's button: (the emulator's button, block columns in the
# two-button picture).
BUTTONS = {1: (0, range(35, 39)), 2: (1, range(44, 48)), 3: (2, None)}
REST = (74, 23)  # the cell the pointer rests on while buttons are pressed
# Each wait's limit, which only a wrong result or a hang reaches.
TIMEOUT = 60.0
# A loaded host slows the emulator below real time, and its mixer then
# stretches what it has: a 300 Hz step came out at 293 Hz once (2.3 %). The
# nearest other step is 25 % away.
TONE_TOLERANCE = 0.03
# And lengths: on a host loaded to two busy threads a core, a 100 ms step
# came out at 114 ms; the program's lengths differ by 40 % and more (30 and
# 50 ms, 100 and 150 ms).
LENGTH_TOLERANCE = 0.2
CLOSING = b"Thanks for using this mouse testing program ....\r\n"
NO_DRIVER = b"Mouse Driver not found, please install mouse driver first !\r\n"


def press_tones(button):
    b = 50 * button
    return [(b + 200, 50), (b + 100, 30)]


def release_tones(button):
    return list(reversed(press_tones(button)))


def pcm(samples):
    """The emulator's float samples as 16-bit ones."""
    return array.array("h", (int(max(-1.0, min(1.0, v)) * 32767) for v in samples))


# A hole of up to this long in a tone is the mixer's (a loaded host), not a
# pause of the program's: the shortest pause between two tones at one
# frequency is a press's last and its release's first, far longer.
HOLE = 0.03


class MousetestTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-dosboxx-mousetest-")
        self.floppy = os.path.join(self.dir, "a.img")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-floppy.sh"), self.floppy,
                        DOS_BIN_DIR], check=True, capture_output=True)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def box(self, **options):
        return dosboxx.DosBoxX(
            {"a": self.floppy}, sound=True,
            calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE"), **options)

    def wait_screen(self, box, what, condition):
        """Reads the screen until `condition` holds. A frame caught while the
        emulator sends it line by line can be torn, and reads as no screen:
        it is taken again."""
        end = time.monotonic() + TIMEOUT
        while True:
            try:
                screen = box.screen()
                if condition(screen):
                    return screen
                seen = screen.text()
            except dosboxx.dosbox_screen.ScreenError as e:
                seen = "no screen: %s" % e
            if time.monotonic() > end:
                self.fail("timed out waiting for %s; the screen shows:\n%s" % (what, seen))
            time.sleep(0.05)

    def block_shows(self, button, char):
        columns = BUTTONS[button][1]
        return lambda screen: all(screen.cells[r - 1][c - 1].matches(char, PICTURE)
                                  for r in BUTTON_ROWS for c in columns)

    @staticmethod
    def readout(screen):
        return screen.text().split("\n")[21][47:57]

    def wait_tones(self, box, since, count):
        """Waits until the emulator's recording from sample `since` on holds
        `count` steps of 20 ms and more, the last one over (40 ms of the
        recording after it): judged on the emulator's own sound clock, so
        that the next input comes after them in its time too, however slow a
        loaded host makes it. The recording's length, the next `since`."""
        end = time.monotonic() + TIMEOUT
        while True:
            rate, total, samples = box.recording(since)
            sounds = [s for s in tones_in(rate, pcm(samples), HOLE) if s[1] >= 15]
            if len(sounds) >= count:
                start, length, _ = sounds[count - 1]
                if len(samples) / rate > start + length / 1000 + 0.04:
                    return total
            if time.monotonic() > end:
                self.fail("timed out waiting for %d tones in the recording; it has:\n%s"
                          % (count, "\n".join("%.3f s %.1f ms %.1f Hz" % t for t in sounds)))
            time.sleep(0.2)

    def measured(self, box):
        rate, samples = box.sound()
        return tones_in(rate, pcm(samples), HOLE)

    def assert_tones(self, sounds, expected):
        """`expected` [(Hz, ms)] are the last steps of 30 ms and more. The
        10 ms steps are one cycle or two: measured at all only from 200 Hz
        on, and then to 15 ms at most, so what is under 20 ms is left out."""
        sounds = [s for s in sounds if s[1] >= 20]
        report = "\n".join("%.3f s %.1f ms %.1f Hz" % s for s in sounds)
        tail = sounds[-len(expected):]
        self.assertEqual(len(tail), len(expected), report)
        for (_, length, frequency), (hz, ms) in zip(tail, expected):
            self.assertLess(abs(frequency - pit_hz(hz)), pit_hz(hz) * TONE_TOLERANCE,
                            "%d Hz step:\n%s" % (hz, report))
            self.assertLess(abs(length - ms), max(2000 / hz + 3, ms * LENGTH_TOLERANCE),
                            "%d ms step:\n%s" % (ms, report))
        return tail

    def test_pointer_buttons_mode_tones_and_exit(self):
        with self.box() as box:
            box.start("A:\\MOUSETST.EXE")
            screen = box.wait_for(">>>> Press ESC key to quit <<<<")
            rows = screen.text().split("\n")
            self.assertEqual(rows[16][32:50], "  Microsoft Mode  ")
            self.assertEqual(rows[8][32:49], "  " + "\u2592" * 4 + " " * 5 + "\u2592" * 4 + "  ")

            # The readout follows the pointer, to the cell.
            for column, row in ((10, 3), (60, 20), REST):
                box.mouse_move((column * 8 + 4) / 640, (row * 8 + 4) / 200)
                wanted = "[%3d, %3d]" % (column * 8, row * 8)
                self.wait_screen(box, "the readout %s" % wanted,
                                 lambda s, w=wanted: self.readout(s) == w)

            # Each button lights its block and puts it back; button 3 has no
            # block in this picture, only its tones. Each press and release
            # comes once the tones before it are over in the recording.
            since = box.recording()[1]
            for button in (1, 2, 3):
                emulator_button, columns = BUTTONS[button]
                box.mouse_button(emulator_button, True)
                if columns:
                    self.wait_screen(box, "button %d's block lit" % button,
                                     self.block_shows(button, 219))
                since = self.wait_tones(box, since, len(press_tones(button)))
                box.mouse_button(emulator_button, False)
                if columns:
                    self.wait_screen(box, "button %d's block released" % button,
                                     self.block_shows(button, 177))
                since = self.wait_tones(box, since, len(release_tones(button)))

            box.keys("Escape")
            box.wait_program_ended()
            self.wait_screen(box, "a clear screen after Esc", lambda s: s.text().strip() == "")
            self.wait_tones(box, since, 2)  # the exit's two
            status, output = box.wait_ended()
            sounds = self.measured(box)
        self.assertEqual((status, output), (0, CLOSING))
        expected = []
        for button in (1, 2, 3):
            expected += press_tones(button) + release_tones(button)
        tail = self.assert_tones(sounds, expected + [(500, 100), (800, 100)])
        # The exit's pause of 50 ms between its two tones.
        (start_500, length_500, _), (start_800, _, _) = tail[-2:]
        self.assertLess(abs((start_800 - start_500) * 1000 - length_500 - 50),
                        max(2000 / 500 + 2000 / 800 + 3, 50 * LENGTH_TOLERANCE))

    def test_without_a_driver_the_message_and_its_tones(self):
        with self.box(settings={"dos": {"int33": "false"}}) as box:
            box.start("A:\\MOUSETST.EXE")
            box.wait_program_ended()
            self.wait_screen(box, "the cleared screen", lambda s: s.text().strip() == "")
            self.wait_tones(box, 0, 2)
            status, output = box.wait_ended()
            sounds = self.measured(box)
        self.assertEqual((status, output), (0, NO_DRIVER))
        self.assert_tones(sounds, [(600, 150), (500, 100)])


if __name__ == "__main__":
    why = dosboxx.available()
    if why or not os.path.isfile(dos_build.program(DOS_BIN_DIR, "MOUSETST.EXE")):
        print("skipped: %s" % (why or "the DOS executables were not built (no MOUSETST.EXE in %r)"
                               % DOS_BIN_DIR))
        sys.exit(77)
    unittest.main()
