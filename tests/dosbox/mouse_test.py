#!/usr/bin/env python3
"""MOUSETST.EXE in DOSBox with DOSBox's own mouse driver, the pointer moved
and its buttons pressed in the DOSBox window with xdotool, and the PC
speaker's tones recorded by DOSBox's wave capture (Ctrl+F6).

The X pointer moves DOSBox's pointer to the same place in its window (DOSBox
runs with autolock off, so the driver follows the host pointer). X buttons 1
and 3 (left, right) are the driver's buttons 1 and 2. DOSBox 0.74 passes no
middle button on: a press of X button 2 reaches the program neither as a
lit block nor as a tone (seen in the picture and in the capture), so button
3 is not tried here; the headless tests cover it.

DOSBox 0.74's driver does not know the vendor protocol-mode query 0x67: it
leaves AX at 0x67, which the program takes as mode 2, the two-button picture
and "  Microsoft Mode  ".

Tones: the capture holds DOSBox's mix at 44.1 kHz (see tones() for how they
are found). DOSBox's speaker channel sleeps while the speaker is quiet and,
on the first tone after the capture starts, fills the time it slept with
that tone; a press of button 2 before the measured ones wakes it. The 10 ms
steps of a press and a release (one cycle or two of 100-200 Hz) come out of
DOSBox's speaker model as fragments of a few milliseconds and are not
measured; the steps of 30 ms and more are.

Usage: mouse_test.py [unittest arguments]
  (DOS_BIN_DIR with MOUSETST.EXE, CALIBRAT.EXE and HOLD.EXE; SOURCE_DIR)
Exits with status 77, CTest's skip, when the DOS executables were not built.
"""

import glob
import os
import sys
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import cases  # noqa: E402
from harness import dos_build  # noqa: E402
from harness import dosbox  # noqa: E402
from harness.sound import growing_capture, pit_hz, tones, tones_in  # noqa: E402
from harness.demo import DemoMachine  # noqa: E402
import dosbox_test  # noqa: E402

DOS_BIN_DIR = dosbox_test.DOS_BIN_DIR
REQUIRED = ("MOUSETST.EXE", "CALIBRAT.EXE", "HOLD.EXE")

PICTURE = 0x3F  # the device picture's attribute on the colour screen
BUTTON_ROWS = range(9, 13)
# The driver's button: (X button, block columns, what they show released).
BUTTONS = {1: ("1", range(35, 39), 177), 2: ("3", range(44, 48), 177)}
# Where the pointer rests while buttons are pressed: below the picture, so
# that DOSBox's pointer covers no block.
REST = (600, 385)
MIXER_RATE = 44100
TIMEOUT = 60.0  # each wait's; only a wrong result or a hang reaches it


class MouseTest(unittest.TestCase):
    def setUp(self):
        self.floppy = dosbox_test.Floppy()
        self.machine = DemoMachine()

    def tearDown(self):
        self.floppy.remove()
        self.machine.remove()

    def wait_screen(self, box, what, condition):
        end = time.monotonic() + TIMEOUT
        while True:
            screen = box.screen()
            if condition(screen):
                return screen
            if time.monotonic() > end:
                self.fail("timed out waiting for %s; the screen shows:\n%s" % (what, screen.text()))

    def wait_capture(self, box, since, count, seconds=0.04):
        """Waits until DOSBox's wave capture from sample `since` on holds
        `count` steps and `seconds` of capture after the
        last (the whole capture's, with none): judged on DOSBox's own sound
        clock, however slow a loaded host makes it. The capture's length,
        the next `since`."""
        end = time.monotonic() + TIMEOUT
        sounds = []
        while True:
            waves = glob.glob(os.path.join(box.captures, "*.wav"))
            # DOSBox captures 16-bit stereo at the mixer's rate.
            rate, samples = (growing_capture(waves[0], MIXER_RATE, 2) if waves else (None, []))
            if rate:
                # Any step found counts: DOSBox's speaker ends a 30 ms step
                # seen 10 ms short and more (check_tones).
                sounds = tones_in(rate, samples[since:])
                if len(sounds) >= count:
                    after = sounds[count - 1][0] + sounds[count - 1][1] / 1000 if count else 0
                    if (len(samples) - since) / rate > after + seconds:
                        return len(samples)
            if time.monotonic() > end:
                whole = tones_in(rate, samples) if rate else []
                self.fail("timed out waiting for %d tones in the capture from %.3f s (%d samples"
                          " at %s); the whole capture has:\n%s"
                          % (count, since / (rate or 1), len(samples), rate,
                             "\n".join("%.3f s %.1f ms %.1f Hz" % t for t in whole)))
            time.sleep(0.1)

    def block_shows(self, button, char):
        _, columns, _ = BUTTONS[button]
        return lambda screen: all(screen.cells[r - 1][c - 1].matches(char, PICTURE)
                                  for r in BUTTON_ROWS for c in columns)

    def readout(self, screen):
        return screen.text().split("\n")[21][47:57]

    def test_pointer_buttons_mode_tones_and_exit(self):
        with dosbox.DosBox(
                self.floppy.image, self.machine.c,
                settings={"mixer": {"rate": str(MIXER_RATE)}},
                calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE"),
                hold_program=dos_build.program(DOS_BIN_DIR, "HOLD.EXE")) as box:
            box.start("A:\\MOUSETST.EXE")
            box.open_gate()
            screen = box.wait_for(">>>> Press ESC key to quit <<<<")
            rows = screen.text().split("\n")
            # What DOSBox's driver answers to 0x67: mode 2.
            self.assertEqual(rows[16][32:50], "  Microsoft Mode  ")
            self.assertEqual(rows[8][32:49], "  " + "\u2592" * 4 + " " * 5 + "\u2592" * 4 + "  ")

            # The readout follows the pointer.
            seen = []
            for x, y in ((100, 80), (500, 300), REST):
                box.xdotool("mousemove", str(x), str(y))
                previous = seen[-1] if seen else self.readout(screen)
                screen = self.wait_screen(box, "the readout to change from %s" % previous,
                                          lambda s, p=previous: self.readout(s) != p)
                # The pointer's last motion events: the readout stands still.
                last = []
                self.wait_screen(box, "the readout to stand still",
                                 lambda s: last.append(self.readout(s)) or last[-2:-1] == last[-1:])
                seen.append(last[-1])
            numbers = [tuple(int(v) for v in text.strip("[]").split(",")) for text in seen]
            self.assertLess(numbers[0][0], numbers[1][0], seen)
            self.assertLess(numbers[0][1], numbers[1][1], seen)
            self.assertTrue(all(0 <= x < 640 and 0 <= y < 200 for x, y in numbers), seen)

            box.xdotool("key", "ctrl+F6")  # the wave capture starts
            # Each button lights its block and puts it back; button 2 first,
            # which also wakes the speaker for the tones measured after it.
            # Each step waits on DOSBox's own sound clock, the capture.
            since = self.wait_capture(box, 0, 0, 0.2)
            for button in (2, 1):
                x_button, _, released = BUTTONS[button]
                box.xdotool("mousedown", x_button)
                self.wait_screen(box, "button %d's block lit" % button,
                                 self.block_shows(button, 219))
                # The waking press's tones may not all sound: 0.3 s of the
                # capture instead.
                since = (self.wait_capture(box, since, 0, 0.3) if button == 2
                         else self.wait_capture(box, since, 2))
                box.xdotool("mouseup", x_button)
                self.wait_screen(box, "button %d's block released" % button,
                                 self.block_shows(button, released))
                since = self.wait_capture(box, since, 2)

            box.keys("Escape")
            box.wait_program_ended()
            self.wait_capture(box, since, 2)  # the exit's two tones
            box.xdotool("key", "ctrl+F6")  # the capture ends
            screen = box.screen()
            self.assertEqual(screen.text().strip(), "", "the screen after Esc")
            status, output = box.wait_ended()
            waves = glob.glob(os.path.join(box.captures, "*.wav"))
            self.assertEqual(len(waves), 1, os.listdir(box.captures))
            sounds = tones(waves[0])
        self.assertEqual((status, output),
                         (0, b"Thanks for using this mouse testing program ....\r\n"))
        self.check_tones(sounds)

    def check_tones(self, sounds):
        """Button 1's press and release and the exit, after the waking press
        of button 2: every step of 30 ms and more, in order, within 1.5 % of
        the frequency the timer plays (a loaded host moved a 30 ms step of
        150 Hz by 0.7 %; the nearest other step is 25 % away), and within
        two periods and 3 ms of its length, the 50 ms pause between the
        exit's tones alike. The pauses
        themselves count the real-time clock's 1024 Hz ticks, but a tone's
        ends are blurred by up to a period twice: by the measure (tones())
        and by DOSBox's speaker, which ends seen lengths 6 ms short at 250
        and 500 Hz and 10 ms short at 150 Hz."""
        press = [(250, 50), (150, 30)]
        release = [(150, 30), (250, 50)]
        ending = [(500, 100), (800, 100)]
        # Button 2's release, button 1's press and release, the exit.
        expected = [(200, 30), (300, 50)] + press + release + ending
        tail = sounds[-len(expected):]
        report = "\n".join("%.3f s %.1f ms %.1f Hz" % s for s in sounds)
        self.assertEqual(len(tail), len(expected), report)
        for (start, length, frequency), (hz, ms) in zip(tail, expected):
            self.assertLess(abs(frequency - pit_hz(hz)), pit_hz(hz) * 0.015,
                            "%d Hz step:\n%s" % (hz, report))
            self.assertLess(abs(length - ms), 2000 / hz + 3, "%d ms step:\n%s" % (ms, report))
        (start_500, length_500, _), (start_800, _, _) = tail[-2:]
        self.assertLess(abs((start_800 - start_500) * 1000 - length_500 - 50),
                        2000 / 500 + 2000 / 800 + 3, report)


if __name__ == "__main__":
    cases.skip_unless_built(DOS_BIN_DIR, REQUIRED)
    unittest.main()
