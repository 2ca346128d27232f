#!/usr/bin/env python3
"""The host machine's terminal side in a real terminal (tmux).

Each case starts the demo program (platform/host/terminal/tests/terminal_demo)
in a pane of a tmux server of its own, waits for its screen, ends it one way
(a normal return, the DOS exit, a signal, a stop and continue) and checks that
the terminal's modes, the tty settings (stty -g) and the screen are back.
Other cases check what reaches the program: keys typed, mouse reports and the
pointer drawn, a resize, colours and monochrome.

The pane runs a plain non-interactive sh, which (unlike an interactive shell)
does not put the tty settings back after a child killed by a signal.

Usage: terminal_restore_test.py (DEMO_BIN and TMUX_PROGRAM in the environment)
"""

import os
import shlex
import signal
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import tmux  # noqa: E402

DEMO = os.environ.get("DEMO_BIN", "")
READY = "TERMINAL DEMO READY"

# Every mode a program may switch on; all must be off (cursor on) afterwards.
PANE_FLAGS = ("alternate_on", "cursor_flag", "keypad_cursor_flag", "keypad_flag",
              "mouse_any_flag", "mouse_all_flag", "mouse_button_flag",
              "mouse_standard_flag", "mouse_sgr_flag", "mouse_utf8_flag",
              "insert_flag", "origin_flag")
RESTORED = {flag: ("1" if flag == "cursor_flag" else "0") for flag in PANE_FLAGS}

# The signals besides INT, TERM, HUP, SEGV and ABRT that end a process unless
# it handles them, real-time ones included.
OTHER_ENDING_SIGNALS = (signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM,
                        signal.SIGPROF, signal.SIGXCPU, signal.SIGSYS, signal.SIGTRAP,
                        signal.SIGPOLL, signal.SIGPWR, signal.SIGSTKFLT, signal.SIGQUIT,
                        signal.SIGPIPE, signal.SIGBUS, signal.SIGFPE, signal.SIGILL,
                        signal.SIGRTMIN, signal.SIGRTMIN + 5, signal.SIGRTMAX)


class Pane(tmux.Pane):
    """A pane running the demo under sh, the tty settings saved before and
    after it."""

    def __init__(self, env=None, width=100, height=30, before=""):
        super().__init__("driverdisk-terminal-")
        self.keylog = self.path("keys.log")
        settings = {"DEMO_KEYLOG": self.keylog, "LANG": "C.UTF-8", "TERM": "tmux-256color"}
        settings.update(env or {})
        d = shlex.quote(self.dir)
        self.start(tmux.env_command(DEMO, settings), width, height,
                   before=f"{before}echo before-the-demo; stty -g > {d}/before; ",
                   after=f"stty -g > {d}/after; ",
                   options=[("default-terminal", "tmux-256color")])

    def flags(self):
        text = self.display(" ".join("#{%s}" % f for f in PANE_FLAGS))
        return dict(zip(PANE_FLAGS, text.split()))

    def wait_ready(self):
        self.wait_until(lambda: READY in self.screen(), "the demo's screen")

    def demo_pid(self):
        shell = self.display("#{pane_pid}").strip()
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        pids = [int(p) for p in out.split()]
        for pid in pids:  # the env wrapper execs the demo, so this is the demo itself
            return pid
        raise AssertionError("the demo's process is gone")

    def stty(self, which):
        with open(self.path(which)) as f:
            return f.read().strip()

    def logged_keys(self):
        if not os.path.exists(self.keylog):
            return []
        with open(self.keylog) as f:
            return f.read().split()


class TerminalCase(unittest.TestCase):
    def start(self, ready=True, **kwargs):
        pane = Pane(**kwargs)
        self.addCleanup(pane.close)
        if ready:
            pane.wait_ready()
            self.assertEqual(pane.flags()["alternate_on"], "1")
        return pane

    def assert_restored(self, pane):
        self.assertEqual(pane.flags(), RESTORED)
        self.assertEqual(pane.stty("after"), pane.stty("before"), "tty settings differ")
        screen = pane.screen()
        self.assertNotIn(READY, screen)
        self.assertIn("before-the-demo", screen)


@unittest.skipUnless(DEMO and os.path.exists(DEMO), "DEMO_BIN not built")
class Restoring(TerminalCase):
    def test_every_way_out_restores_the_terminal(self):
        # (name, how to end it, expected exit status)
        cases = [
            ("normal return", lambda p: p.keys("q"), 0),
            ("DOS exit", lambda p: p.keys("x"), 3),
            ("SIGINT", lambda p: os.kill(p.demo_pid(), signal.SIGINT), 128 + signal.SIGINT),
            ("SIGTERM", lambda p: os.kill(p.demo_pid(), signal.SIGTERM), 128 + signal.SIGTERM),
            ("SIGHUP", lambda p: os.kill(p.demo_pid(), signal.SIGHUP), 128 + signal.SIGHUP),
            ("SIGSEGV", lambda p: p.keys("s"), 128 + signal.SIGSEGV),
            ("SIGSEGV from outside", lambda p: os.kill(p.demo_pid(), signal.SIGSEGV),
             128 + signal.SIGSEGV),
            ("SIGABRT", lambda p: os.kill(p.demo_pid(), signal.SIGABRT), 128 + signal.SIGABRT),
        ]
        # Every other signal whose default action ends the process.
        for sig in OTHER_ENDING_SIGNALS:
            cases.append((sig.name if hasattr(sig, "name") else "SIG%d" % sig,
                          lambda p, sig=sig: os.kill(p.demo_pid(), sig), 128 + sig))
        for name, end, status in cases:
            with self.subTest(name):
                pane = self.start()
                end(pane)
                self.assertEqual(pane.wait_ended(), status)
                self.assert_restored(pane)

    def test_a_signal_the_parent_left_ignored_stays_ignored(self):
        # As nohup leaves SIGHUP: it would not have ended the program, so it
        # does not now, and the screen stays up.
        pane = self.start(before="trap '' USR1 HUP; ")
        for sig in (signal.SIGUSR1, signal.SIGHUP):
            os.kill(pane.demo_pid(), sig)
        # The signals are delivered before the program takes a later key: a
        # key it logs shows that it went on after them.
        pane.keys("a")
        pane.wait_until(lambda: "1E61" in pane.logged_keys(), "the key after the signals")
        self.assertFalse(pane.ended())
        self.assertEqual(pane.flags()["alternate_on"], "1")
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)
        self.assert_restored(pane)

    def test_ctrl_break_with_the_default_handler_ends_the_program(self):
        pane = self.start(env={"DEMO_DEFAULT_BREAK": "1"})
        pane.keys("C-c")
        self.assertEqual(pane.wait_ended(), 130)
        self.assert_restored(pane)
        self.assertIn("^C", pane.screen())

    def test_standard_output_gives_the_terminal_back(self):
        pane = self.start()
        pane.keys("o")
        pane.wait_until(lambda: "demo output" in pane.screen(), "the program's output")
        self.assertEqual(pane.flags(), RESTORED)
        self.assertIn("before-the-demo", pane.screen())
        pane.keys("r")  # drawing again takes the screen again
        pane.wait_ready()
        self.assertEqual(pane.flags()["alternate_on"], "1")
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)
        self.assert_restored(pane)

    def test_stop_and_continue(self):
        pane = self.start()
        pid = pane.demo_pid()
        os.kill(pid, signal.SIGTSTP)
        pane.wait_until(lambda: pane.flags() == RESTORED, "the terminal left while stopped")
        stopped = pane.display("#{pane_pid}")
        self.assertTrue(stopped)
        with open(f"/proc/{pid}/stat") as f:
            self.assertEqual(f.read().split(")")[1].split()[0], "T")
        self.assertNotIn(READY, pane.screen())
        os.kill(pid, signal.SIGCONT)
        pane.wait_ready()
        flags = pane.flags()
        self.assertEqual((flags["alternate_on"], flags["mouse_any_flag"], flags["mouse_sgr_flag"]),
                         ("1", "1", "1"))
        pane.keys("a", "q")
        self.assertEqual(pane.wait_ended(), 0)
        self.assertEqual(pane.logged_keys(), ["1E61", "1071"])
        self.assert_restored(pane)


@unittest.skipUnless(DEMO and os.path.exists(DEMO), "DEMO_BIN not built")
class Screen(TerminalCase):
    def test_keys_typed_in_tmux_reach_the_bios_buffer(self):
        pane = self.start()
        pane.keys("Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC",
                  "F1", "F4", "F5", "F10", "F11", "F12", "Enter", "BSpace", "Tab", "BTab",
                  "C-a", "C-c", "M-k", "M-Z", "C-Up", "C-Right", "S-F1", "C-F2", "M-F3",
                  "C-Home", "C-PPage", "Y")
        pane.keys("Escape")
        # A lone Esc, not Alt+a: the next key goes once the Esc delay has
        # passed and the Esc is logged, however late a loaded host runs it.
        pane.wait_until(lambda: pane.logged_keys()[-1:] == ["011B"], "the lone Esc")
        pane.keys("a")
        expected = ["4800", "5000", "4B00", "4D00", "4700", "4F00", "4900", "5100", "5200",
                    "5300", "3B00", "3E00", "3F00", "4400", "8500", "8600", "1C0D", "0E08",
                    "0F09", "0F00", "1E01", "0000", "2500", "2C00", "8D00", "7400", "5400",
                    "5F00", "6A00", "7700", "8400", "1559", "011B", "1E61"]
        pane.wait_until(lambda: len(pane.logged_keys()) >= len(expected), "the keys")
        self.assertEqual(pane.logged_keys(), expected)

    def test_colours_pointer_and_monochrome(self):
        pane = self.start()
        screen = pane.cells()
        # 0x1B: light cyan (terminal colour 14) on blue (4); 0x8E: blinking
        # yellow on black; 0x47: light grey on red.
        self.assertEqual(screen[1][39].char, "D")
        self.assertEqual((screen[1][39].fg, screen[1][39].bg), (14, 4))
        prompt = screen[24][30]
        self.assertEqual((prompt.fg, prompt.bg, prompt.blink), (11, 0, True))
        self.assertEqual((screen[9][30].fg, screen[9][30].bg), (7, 1))
        # A mouse report moves the pointer there: that cell alone shows the
        # attribute inverted (0x47 ^ 0x77 = 0x30: black on cyan).
        pane.literal("\x1b[<35;30;10M")
        pane.wait_until(lambda: pane.cells()[9][29].bg == 6, "the pointer")
        after = pane.cells()
        self.assertEqual(after[9][29].char, screen[9][29].char)
        self.assertEqual(after[9][29].fg, 0)
        self.assertEqual(after[9][30], screen[9][30])
        pane.literal("\x1b[<35;1;1M")  # and moves on, leaving the cell as it was
        pane.wait_until(lambda: pane.cells()[9][29] == screen[9][29], "the pointer to move on")
        pane.keys("m")  # mode 7: no colours at all; 0x70 is reverse, 0x8E blinks
        pane.wait_until(lambda: pane.cells()[1][40].bg is None, "the monochrome screen")
        mono = pane.cells()
        self.assertTrue(all(c.fg is None and c.bg is None for row in mono for c in row))
        self.assertTrue(mono[24][30].blink)
        self.assertTrue(mono[24][30].bold)
        self.assertFalse(mono[9][30].reverse)  # 0x47: normal
        pane.keys("z")  # the key line is drawn in 0x70
        pane.wait_until(lambda: "key 2C7A" in pane.screen(), "the key line")
        self.assertTrue(pane.cells()[19][29].reverse)
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)

    def test_the_cursor_follows_the_text_position_and_its_shape(self):
        pane = self.start()
        cursor = lambda: pane.display("#{cursor_flag} #{cursor_x} #{cursor_y}").split()
        self.assertEqual(cursor()[0], "0")  # shape 0x2001 hides it
        pane.keys("v")  # shape 0x0607 after "key 0076" at row 20, column 30
        pane.wait_until(lambda: cursor()[0] == "1", "the cursor")
        self.assertEqual(cursor(), ["1", "37", "19"])
        pane.keys("r")  # redrawn items end at row 11, column 53
        pane.wait_until(lambda: cursor() == ["1", "53", "10"], "the cursor to move")
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)

    def test_an_eight_colour_terminal_shows_bright_colours_as_bold(self):
        pane = self.start(env={"TERM": "xterm"})
        screen = pane.cells()
        banner = screen[1][39]  # 0x1B: light cyan on blue
        self.assertEqual((banner.fg, banner.bg, banner.bold), (6, 4, True))
        item = screen[9][30]  # 0x47: light grey on red, not bold
        self.assertEqual((item.fg, item.bg, item.bold), (7, 1, False))
        shade = screen[4][21]  # 0x3F: white on cyan
        self.assertEqual((shade.char, shade.fg, shade.bg, shade.bold),
                         ("\u2592", 7, 6, True))
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)

    def test_a_locale_without_utf8_gets_line_drawing_and_ascii(self):
        pane = self.start(env={"LANG": "C", "LC_ALL": "C"})
        lines = pane.screen().splitlines()
        # tmux's plain capture gives cells of the line drawing set as the
        # letters that select them: l q k are the corners and line, a the
        # shade, 0 the block.
        self.assertEqual(lines[0], "l" + "q" * 78 + "k")
        self.assertTrue(lines[4].startswith(" " * 20 + "aaa0 "), lines[4])
        self.assertIn("cafe", lines[4])
        self.assertIn("\x0e", pane.screen(escapes=True))  # shifted into that set
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)

    def test_without_a_block_glyph_a_block_is_a_space_in_its_colour(self):
        # xterm's description has no block in its line drawing set; in the C
        # locale the block (0xDB) is a reversed space: the cell all in the
        # block's colour (0x3F: white, bright as bold, on cyan).
        pane = self.start(env={"TERM": "xterm", "LANG": "C", "LC_ALL": "C"})
        # The shifts into and out of the line drawing set are no cells.
        capture = pane.screen(escapes=True).replace("\x0e", "").replace("\x0f", "")
        cells = tmux.parse_cells(capture)
        block = cells[4][23]
        self.assertEqual((block.char, block.reverse, block.fg, block.bg, block.bold),
                         (" ", True, 7, 6, True))
        # The shades still come from the set (its letter a), not as "#".
        self.assertEqual(pane.rows()[4][20:25], "aaa  ")
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)

    def test_an_unknown_terminal_type_falls_back_to_ansi(self):
        pane = self.start(ready=False, env={"TERM": "no-such-terminal"})
        pane.wait_ready()  # no alternate screen in that set
        self.assertEqual(pane.cells()[1][39].bg, 4)
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)

    def test_a_small_terminal_shows_a_notice_and_a_resize_redraws(self):
        pane = self.start(ready=False, width=60, height=20)
        pane.wait_until(lambda: "60 columns and 20 lines. Please enlarge it"
                        in " ".join(pane.screen().split()), "the notice")
        self.assertNotIn(READY, pane.screen())
        pane.tmux("resize-window", "-t", pane.TARGET, "-x", "90", "-y", "28")
        pane.wait_ready()
        self.assertNotIn("enlarge", pane.screen())
        pane.keys("q")
        self.assertEqual(pane.wait_ended(), 0)
        self.assert_restored(pane)


if __name__ == "__main__":
    unittest.main(verbosity=2)
