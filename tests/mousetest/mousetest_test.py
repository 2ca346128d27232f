#!/usr/bin/env python3
"""The real mousetest in a real terminal (tmux), with a serial mouse played by
the test through a pseudo-terminal pair (DOS_MOUSE=serial): presses, releases
and moves of both protocols, the terminal's own mouse, the mode picture,
colours and monochrome, Esc and its exit sequence, the line's settings put
back whether Esc, a signal or Ctrl-Break ends it, and the ways to end without
a driver.

Usage: mousetest_test.py (MOUSETEST_BIN and TMUX_PROGRAM in the environment)
"""

import os
import shlex
import shutil
import signal
import sys
import tempfile
import termios
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import tmux  # noqa: E402
from harness.tmux import TMUX  # noqa: E402

MOUSETEST_BIN = os.environ.get("MOUSETEST_BIN", "")

SHADE, BLOCK = "\u2592", "\u2588"
THANKS = "Thanks for using this mouse testing program ...."
NO_DRIVER = "Mouse Driver not found, please install mouse driver first !"

# PC colour numbers to ANSI colour numbers (the PC swaps blue and red).
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def read_text(path):
    with open(path) as f:
        return f.read()


class Pane(tmux.Pane):
    """An 80x25 pane running mousetest with `environment` added."""

    def __init__(self, environment):
        super().__init__("driverdisk-mousetest-")
        self.err_file = self.path("err")
        self.pid_file = self.path("pid")
        env = {"TERM": "tmux-256color", "LANG": "C.UTF-8", "DOS_SPEAKER": "off",
               "ESCDELAY": "25"}
        env.update(environment)
        # The program replaces a sh that wrote its pid, so the pid is the
        # program's. Standard error goes to a file so that its one line can be
        # read back; a crash leaves no core file behind.
        program = "echo $$ > %s; exec %s" % (shlex.quote(self.pid_file),
                                              tmux.env_command(MOUSETEST_BIN, env))
        self.start("sh -c %s 2> %s" % (shlex.quote(program), shlex.quote(self.err_file)),
                   before="ulimit -c 0; ", options=[("status", "off")])

    def pid(self):
        tmux.wait_until(lambda: os.path.exists(self.pid_file) and
                                read_text(self.pid_file).strip(), "the program's pid")
        return int(read_text(self.pid_file))

    def wait_row(self, row, first, last, text, timeout=30.0):
        """Waits until 1-based `row`, columns first..last, read `text`."""
        def now():
            rows = self.rows()
            line = rows[row - 1] if len(rows) >= row else ""
            return line.ljust(80)[first - 1:last]
        tmux.wait_until(lambda: now() == text, "row %d columns %d-%d to read %r" %
                                (row, first, last, text), timeout,
                                lambda: "it reads %r\n%s" % (now(), self.describe()))

    def stderr(self):
        return read_text(self.err_file) if os.path.exists(self.err_file) else ""

    def pane_flag(self, flag):
        return self.display("#{%s}" % flag).strip()


class SerialLine:
    """The mouse's end of a pseudo-terminal pair; the program opens the other."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.device = os.ttyname(self.slave)
        self.settings_before = termios.tcgetattr(self.slave)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def send(self, *data):
        os.write(self.master, bytes(data))

    def close(self):
        os.close(self.slave)
        os.close(self.master)


BUTTON_ROWS = (9, 10, 11, 12)


@unittest.skipUnless(MOUSETEST_BIN and shutil.which(TMUX), "needs mousetest and tmux")
class MousetestTest(unittest.TestCase):
    def setUp(self):
        self.line = SerialLine()
        self.pane = None

    def tearDown(self):
        if self.pane:
            self.pane.close()
        self.line.close()

    def start(self, **environment):
        settings = {"DOS_MOUSE": "serial", "DOS_MOUSE_DEVICE": self.line.device}
        settings.update(environment)
        self.pane = Pane(settings)
        self.pane.wait_for(">>>> Press ESC key to quit <<<<")
        if self.pane_uses_serial(settings):
            # The driver set the line raw (no canonical input, no echo).
            self.assertEqual(self.line.settings()[3] & (termios.ICANON | termios.ECHO), 0)
        return self.pane

    @staticmethod
    def pane_uses_serial(settings):
        return settings.get("DOS_MOUSE") == "serial"

    def buttons(self, text):
        for row in BUTTON_ROWS:
            self.pane.wait_row(row, 33, 49, text)

    def end_with_escape(self):
        self.pane.keys("Escape")
        self.assertEqual(self.pane.wait_ended(), 0)
        screen = self.pane.screen()
        self.assertIn(THANKS, screen)
        self.assertNotIn("TALVORN Mouse Test Program", screen)
        self.assertEqual(self.pane.pane_flag("alternate_on"), "0")
        self.assertEqual(self.pane.pane_flag("cursor_flag"), "1")
        self.assertEqual(self.pane.stderr(), "")
        self.assertEqual(self.line.settings(), self.line.settings_before,
                         "the serial line's settings are put back")

    def test_two_button_mouse_presses_releases_and_moves(self):
        pane = self.start()
        pane.wait_row(17, 33, 50, "  Microsoft Mode  ")
        self.buttons("  " + SHADE * 4 + "     " + SHADE * 4 + "  ")
        # A reset puts the pointer in the middle.
        pane.wait_row(22, 48, 57, "[320,  96]")

        self.line.send(0x60, 0x00, 0x00)  # left down
        self.buttons("  " + BLOCK * 4 + "     " + SHADE * 4 + "  ")
        self.line.send(0x70, 0x00, 0x00)  # right down too
        self.buttons("  " + BLOCK * 4 + "     " + BLOCK * 4 + "  ")
        self.line.send(0x50, 0x00, 0x00)  # left up
        self.buttons("  " + SHADE * 4 + "     " + BLOCK * 4 + "  ")
        self.line.send(0x40, 0x00, 0x00, 0x20)  # right up, middle down (fourth byte)
        self.buttons("  " + SHADE * 4 + " " + BLOCK * 3 + " " + SHADE * 4 + "  ")
        self.line.send(0x40, 0x00, 0x00, 0x00)  # middle up
        self.buttons("  " + SHADE * 4 + "     " + SHADE * 4 + "  ")

        self.line.send(0x40, 0x10, 0x00)  # right 16
        pane.wait_row(22, 48, 57, "[336,  96]")
        self.line.send(0x4C, 0x00, 0x20)  # up 32 mickeys: 16 units
        pane.wait_row(22, 48, 57, "[336,  80]")
        for _ in range(4):  # far right and down, clamped at the edges
            self.line.send(0x45, 0x3F, 0x00)
        pane.wait_row(22, 48, 57, "[632, 192]")
        self.end_with_escape()

    def test_three_button_mouse_redraws_the_mode_picture(self):
        # The picture starts in the two-button form (mode 0); the driver's
        # first answer, 3, changes it to the three-button form at once.
        pane = self.start(DOS_MOUSE_PROTOCOL="mousesystems")
        pane.wait_row(17, 33, 50, "Mouse Systems Mode")
        three = SHADE * 3 + "    " + SHADE * 3 + "    " + SHADE * 3
        self.buttons(three)
        self.line.send(0x85, 0, 0, 0, 0)  # middle down
        self.buttons(SHADE * 3 + "    " + BLOCK * 3 + "    " + SHADE * 3)
        self.line.send(0x82, 0, 0, 0, 0)  # left and middle down, right up
        self.buttons(BLOCK * 3 + "    " + BLOCK * 3 + "    " + SHADE * 3)
        self.line.send(0x86, 0, 0, 0, 0)  # right only
        self.buttons(SHADE * 3 + "    " + SHADE * 3 + "    " + BLOCK * 3)
        self.line.send(0x87, 8, 0xF8, 0, 0)  # all up; right 8, down 16 mickeys
        self.buttons(three)
        pane.wait_row(22, 48, 57, "[328, 104]")
        self.end_with_escape()

    def test_unsupported_mode_query_shows_the_two_button_form(self):
        pane = self.start(DOS_MOUSE_PROTOCOL="mousesystems", DOS_MOUSE_MODE="unsupported")
        pane.wait_row(17, 33, 50, "  Microsoft Mode  ")
        # Mode 2 now: presses use the two-button layout.
        self.line.send(0x83, 0, 0, 0, 0)
        self.buttons("  " + BLOCK * 4 + "     " + SHADE * 4 + "  ")
        self.end_with_escape()

    def test_terminal_mouse(self):
        # The terminal's own mouse, its reports written into the pane as a
        # terminal sends them (SGR form, 1-based column and row).
        pane = self.start(DOS_MOUSE="terminal")
        self.assertEqual(pane.pane_flag("mouse_sgr_flag"), "1")
        pane.wait_row(17, 33, 50, "Mouse Systems Mode")
        three = SHADE * 3 + "    " + SHADE * 3 + "    " + SHADE * 3
        pane.input_bytes("\x1b[<35;11;6M")  # a move, no button
        pane.wait_row(22, 48, 57, "[ 80,  40]")
        pane.input_bytes("\x1b[<0;11;6M")  # left down
        self.buttons(BLOCK * 3 + "    " + SHADE * 3 + "    " + SHADE * 3)
        pane.input_bytes("\x1b[<0;11;6m")
        self.buttons(three)
        pane.input_bytes("\x1b[<1;80;25M")  # middle down in the far corner
        self.buttons(SHADE * 3 + "    " + BLOCK * 3 + "    " + SHADE * 3)
        pane.wait_row(22, 48, 57, "[632, 192]")
        pane.input_bytes("\x1b[<1;80;25m\x1b[<2;1;1M")  # middle up, right down
        self.buttons(SHADE * 3 + "    " + SHADE * 3 + "    " + BLOCK * 3)
        pane.wait_row(22, 48, 57, "[  0,   0]")
        pane.input_bytes("\x1b[<2;1;1m")
        self.buttons(three)
        self.end_with_escape()

    def test_line_settings_come_back_on_every_way_out(self):
        # The ways out that skip the driver's own close: a request to end
        # (taken at the program's next pause), a crash, and Ctrl-Break with
        # the default handler, which leaves at once from the tick.
        ways = [
            ("SIGTERM", lambda: os.kill(self.pane.pid(), signal.SIGTERM), 128 + signal.SIGTERM),
            ("SIGSEGV", lambda: os.kill(self.pane.pid(), signal.SIGSEGV), 128 + signal.SIGSEGV),
            ("Ctrl-Break", lambda: self.pane.keys("C-c"), 130),
        ]
        # Each protocol's left press and where its left button is drawn.
        left_down = {"microsoft": ((0x60, 0x00, 0x00), 35, 38),
                     "mousesystems": ((0x82, 0, 0, 0, 0), 33, 35)}
        for protocol, (packet, first, last) in left_down.items():
            for what, end, status in ways:
                with self.subTest(protocol=protocol, end=what):
                    try:
                        self.start(DOS_MOUSE_PROTOCOL=protocol)
                        self.line.send(*packet)  # the mouse in use when it ends
                        self.pane.wait_row(BUTTON_ROWS[0], first, last,
                                           BLOCK * (last - first + 1))
                        end()
                        self.assertEqual(self.pane.wait_ended(), status)
                        self.assertEqual(self.pane.pane_flag("alternate_on"), "0")
                        self.assertEqual(self.line.settings(), self.line.settings_before,
                                         "the serial line's settings are put back")
                    finally:
                        self.pane.close()
                        self.pane = None
                        self.line.close()
                        self.line = SerialLine()

    def test_other_keys_do_not_end_it(self):
        pane = self.start()
        pane.keys("a", "F1", "Enter")
        pane.wait_until(pane.input_taken, "the keys read")
        self.assertFalse(pane.ended())
        self.assertIn("TALVORN Mouse Test Program", pane.screen())
        self.end_with_escape()

    def check_roles(self, expected):
        cells = self.pane.cells()
        for (row, column, what), want in expected.items():
            cell = cells[row - 1][column - 1]
            self.assertEqual((cell.fg, cell.bg, cell.reverse, cell.blink), want,
                             "%s at row %d column %d: %r" % (what, row, column, cell))

    def test_colours(self):
        self.start()
        self.pane.wait_row(22, 48, 57, "[320,  96]")

        def pc(attribute):  # the cell the terminal shows for a PC attribute
            fg, bg = attribute & 0x0F, (attribute >> 4) & 0x07
            return ((fg & 8) + PC_TO_ANSI[fg & 7], PC_TO_ANSI[bg], False,
                    bool(attribute & 0x80))

        self.check_roles({
            (2, 10, "banner"): pc(0x1B),
            (10, 25, "picture"): pc(0x3F),
            (22, 21, "position line's border"): pc(0x3F),
            (22, 30, "position line"): pc(0x74),
            (22, 50, "position value"): pc(0x74),
            (17, 40, "mode label"): pc(0x5F),
            (25, 30, "prompt"): pc(0x8E),
        })
        self.end_with_escape()

    def test_monochrome(self):
        self.start(DOS_VIDEO="mono")
        self.pane.wait_row(22, 48, 57, "[320,  96]")
        cells = self.pane.cells()
        plain = (cells[1][9].fg, cells[1][9].bg, False, False)
        self.check_roles({
            (2, 10, "banner"): plain,
            (10, 25, "picture"): plain,
            (17, 40, "mode label"): plain,
            (22, 21, "position line's border"): plain,
            (22, 30, "position line, reverse"): (plain[0], plain[1], True, False),
            (25, 30, "prompt, blinking"): (plain[0], plain[1], False, True),
        })
        for row in cells[:25]:
            for cell in row:
                self.assertNotIn(cell.bg, (1, 2, 3, 4, 5, 6, 7), "no colours: %r" % cell)
        self.end_with_escape()

    def test_without_driver(self):
        self.pane = Pane({"DOS_MOUSE": "none"})
        self.assertEqual(self.pane.wait_ended(), 0)
        screen = self.pane.screen()
        self.assertIn(NO_DRIVER, screen)
        self.assertNotIn("TALVORN Mouse Test Program", screen)
        self.assertEqual(self.pane.stderr(), "")

    def test_serial_device_that_cannot_be_opened(self):
        missing = os.path.join(tempfile.gettempdir(), "no-such-serial-device-%d" % os.getpid())
        self.pane = Pane({"DOS_MOUSE": "serial", "DOS_MOUSE_DEVICE": missing})
        self.assertEqual(self.pane.wait_ended(), 0)
        self.assertIn(NO_DRIVER, self.pane.screen())
        # One message, broken to 80 columns where the device's name makes it longer.
        lines = self.pane.stderr().splitlines()
        self.assertTrue(all(len(line) <= 80 for line in lines), lines)
        message = " ".join(lines)
        self.assertIn(missing, message)
        self.assertIn("No such file or directory; no mouse driver", message)


if __name__ == "__main__":
    unittest.main()
