#!/usr/bin/env python3
"""The real mousetest in a real terminal (tmux), with a serial mouse played by
the test through a pseudo-terminal pair (DOS_MOUSE=serial): presses, releases
and moves of both protocols, the terminal's own mouse, the mode picture,
colours and monochrome, Esc and its exit sequence, and the ways to end without
a driver.

Usage: mousetest_test.py (MOUSETEST_BIN and TMUX_PROGRAM in the environment)
"""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

MOUSETEST_BIN = os.environ.get("MOUSETEST_BIN", "")
TMUX = os.environ.get("TMUX_PROGRAM", "tmux")

SHADE, BLOCK = "\u2592", "\u2588"
THANKS = "Thanks for using this mouse testing program ...."
NO_DRIVER = "Mouse Driver not found, please install mouse driver first !"

# PC colour numbers to ANSI colour numbers (the PC swaps blue and red).
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def wait_until(condition, what, timeout=10.0, describe=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.02)
    detail = ("\n" + describe()) if describe else ""
    raise AssertionError("timed out waiting for " + what + detail)


def read_text(path):
    with open(path) as f:
        return f.read()


class Cell:
    def __init__(self, char, state):
        self.char = char
        self.fg, self.bg, self.reverse, self.blink = state

    def __repr__(self):
        return "%r fg %s bg %s%s%s" % (self.char, self.fg, self.bg,
                                        " reverse" if self.reverse else "",
                                        " blink" if self.blink else "")


def parse_cells(text):
    """capture-pane -e output into rows of cells; SGR state runs on across lines."""
    state = [None, None, False, False]
    rows = []
    for line in text.split("\n"):
        row = []
        for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
            if not token.startswith("\x1b["):
                row.append(Cell(token, tuple(state)))
                continue
            params = [int(p) if p else 0 for p in token[2:-1].split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    state = [None, None, False, False]
                elif p == 5:
                    state[3] = True
                elif p == 7:
                    state[2] = True
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    state[0] = p
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    state[1] = p
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    state[0 if p == 38 else 1] = ("256", params[i + 2])
                    i += 2
                i += 1
        rows.append(row)
    return rows


class Pane:
    """One tmux server with one 80x25 pane running mousetest under sh."""

    def __init__(self, environment):
        self.root = tempfile.mkdtemp(prefix="driverdisk-mousetest-")
        self.socket = "driverdisk-mousetest-%d-%d" % (os.getpid(), time.monotonic_ns())
        self.status_file = os.path.join(self.root, "status")
        self.out_file = os.path.join(self.root, "out")
        self.err_file = os.path.join(self.root, "err")
        env = {"TERM": "tmux-256color", "LANG": "C.UTF-8", "DOS_SPEAKER": "off",
               "ESCDELAY": "25"}
        env.update(environment)
        assignments = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in env.items())
        # Standard error goes to a file so that its one line can be read back.
        script = ("env {env} {prog} 2> {err}; echo $? > {status}.tmp; "
                  "mv {status}.tmp {status}; exec sleep 600").format(
            env=assignments, prog=shlex.quote(MOUSETEST_BIN),
            err=shlex.quote(self.err_file), status=shlex.quote(self.status_file))
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "m",
                  "sh -c " + shlex.quote(script))
        self.tmux("set-option", "-g", "status", "off")

    def tmux(self, *args):
        return subprocess.run([TMUX, "-L", self.socket, "-f", "/dev/null", *args],
                              check=True, capture_output=True, text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "m")

    def rows(self):
        return self.screen().split("\n")

    def cells(self):
        return parse_cells(self.tmux("capture-pane", "-p", "-e", "-t", "m"))

    def wait_for(self, text, timeout=10.0):
        wait_until(lambda: text in self.screen(), repr(text) + " on screen", timeout,
                   self.screen)

    def wait_row(self, row, first, last, text, timeout=10.0):
        """Waits until 1-based `row`, columns first..last, read `text`."""
        def now():
            rows = self.rows()
            line = rows[row - 1] if len(rows) >= row else ""
            return line.ljust(80)[first - 1:last]
        wait_until(lambda: now() == text, "row %d columns %d-%d to read %r" %
                   (row, first, last, text), timeout,
                   lambda: "it reads %r\n%s" % (now(), self.screen()))

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "m", *keys)

    def input_bytes(self, text):
        """Bytes as the terminal would send them to the program."""
        self.tmux("send-keys", "-t", "m", "-H", *("%02x" % b for b in text.encode()))

    def wait_ended(self, timeout=10.0):
        wait_until(lambda: os.path.exists(self.status_file), "the program to end", timeout,
                   self.screen)
        return int(read_text(self.status_file).strip())

    def stderr(self):
        return read_text(self.err_file) if os.path.exists(self.err_file) else ""

    def pane_flag(self, flag):
        return self.tmux("display", "-p", "-t", "m", "#{%s}" % flag).strip()

    def close(self):
        subprocess.run([TMUX, "-L", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)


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

    def test_other_keys_do_not_end_it(self):
        pane = self.start()
        pane.keys("a", "F1", "Enter")
        time.sleep(0.3)
        self.assertFalse(os.path.exists(pane.status_file))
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
            fg_code = (90 if fg & 8 else 30) + PC_TO_ANSI[fg & 7]
            return (fg_code, 40 + PC_TO_ANSI[bg], False, bool(attribute & 0x80))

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
                self.assertNotIn(cell.bg, (41, 42, 43, 44, 45, 46, 47), "no colours: %r" % cell)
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
        lines = self.pane.stderr().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(missing, lines[0])
        self.assertIn("No such file or directory", lines[0])


if __name__ == "__main__":
    unittest.main()
