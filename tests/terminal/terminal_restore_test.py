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
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

DEMO = os.environ.get("DEMO_BIN", "")
TMUX = os.environ.get("TMUX_PROGRAM", "tmux")
READY = "TERMINAL DEMO READY"

# Every mode a program may switch on; all must be off (cursor on) afterwards.
PANE_FLAGS = ("alternate_on", "cursor_flag", "keypad_cursor_flag", "keypad_flag",
              "mouse_any_flag", "mouse_all_flag", "mouse_button_flag",
              "mouse_standard_flag", "mouse_sgr_flag", "mouse_utf8_flag",
              "insert_flag", "origin_flag")
RESTORED = {flag: ("1" if flag == "cursor_flag" else "0") for flag in PANE_FLAGS}


class Pane:
    """One tmux server with one pane running the demo under sh."""

    def __init__(self, env=None, width=100, height=30):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-terminal-")
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.keylog = os.path.join(self.dir, "keys.log")
        self.status = os.path.join(self.dir, "status")
        settings = {"DEMO_KEYLOG": self.keylog, "LANG": "C.UTF-8", "TERM": "tmux-256color"}
        settings.update(env or {})
        assignments = " ".join(f"{k}={shlex.quote(v)}" for k, v in settings.items())
        d = shlex.quote(self.dir)
        script = (f"echo before-the-demo; stty -g > {d}/before; "
                  f"env {assignments} {shlex.quote(DEMO)}; echo $? > {d}/status.tmp; "
                  f"stty -g > {d}/after; mv {d}/status.tmp {d}/status; exec sleep 600")
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y", str(height),
                  "-s", "t", "sh", "-c", script)
        self.tmux("set-option", "-g", "default-terminal", "tmux-256color")

    def tmux(self, *args):
        return subprocess.run([TMUX, "-S", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []), "-t", "t")

    def flags(self):
        text = self.tmux("display", "-p", "-t", "t", " ".join("#{%s}" % f for f in PANE_FLAGS))
        return dict(zip(PANE_FLAGS, text.split()))

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def raw(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def wait_for(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.03)
        raise AssertionError(f"timed out waiting for {what}; screen:\n{self.screen()}")

    def wait_ready(self):
        self.wait_for(lambda: READY in self.screen(), "the demo's screen")

    def demo_pid(self):
        shell = self.tmux("display", "-p", "-t", "t", "#{pane_pid}").strip()
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        pids = [int(p) for p in out.split()]
        for pid in pids:  # the env wrapper execs the demo, so this is the demo itself
            return pid
        raise AssertionError("the demo's process is gone")

    def exit_status(self, timeout=10.0):
        self.wait_for(lambda: os.path.exists(self.status), "the demo to end", timeout)
        with open(self.status) as f:
            return int(f.read().strip())

    def stty(self, which):
        with open(os.path.join(self.dir, which)) as f:
            return f.read().strip()

    def logged_keys(self):
        if not os.path.exists(self.keylog):
            return []
        with open(self.keylog) as f:
            return f.read().split()


def cells(capture):
    """The cells of a `capture-pane -e` dump: (row, column) -> (character, SGR state)."""
    state = {"fg": None, "bg": None, "bold": False, "reverse": False, "blink": False}
    out = {}
    for row, line in enumerate(capture.split("\n")):
        column = 0
        i = 0
        while i < len(line):
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")]
                j = 0
                while j < len(params):
                    p = params[j]
                    if p == 0:
                        state = {"fg": None, "bg": None, "bold": False, "reverse": False,
                                 "blink": False}
                    elif p == 1:
                        state["bold"] = True
                    elif p == 5:
                        state["blink"] = True
                    elif p == 7:
                        state["reverse"] = True
                    elif p in (38, 48) and j + 2 < len(params) and params[j + 1] == 5:
                        state["fg" if p == 38 else "bg"] = params[j + 2]
                        j += 2
                    elif 30 <= p <= 37:
                        state["fg"] = p - 30
                    elif 40 <= p <= 47:
                        state["bg"] = p - 40
                    elif 90 <= p <= 97:
                        state["fg"] = p - 90 + 8
                    elif 100 <= p <= 107:
                        state["bg"] = p - 100 + 8
                    elif p == 39:
                        state["fg"] = None
                    elif p == 49:
                        state["bg"] = None
                    j += 1
                i += m.end()
                continue
            out[(row, column)] = (line[i], dict(state))
            column += 1
            i += 1
    return out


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
        for name, end, status in cases:
            with self.subTest(name):
                pane = self.start()
                end(pane)
                self.assertEqual(pane.exit_status(), status)
                self.assert_restored(pane)

    def test_ctrl_break_with_the_default_handler_ends_the_program(self):
        pane = self.start(env={"DEMO_DEFAULT_BREAK": "1"})
        pane.keys("C-c")
        self.assertEqual(pane.exit_status(), 130)
        self.assert_restored(pane)
        self.assertIn("^C", pane.screen())

    def test_standard_output_gives_the_terminal_back(self):
        pane = self.start()
        pane.keys("o")
        pane.wait_for(lambda: "demo output" in pane.screen(), "the program's output")
        self.assertEqual(pane.flags(), RESTORED)
        self.assertIn("before-the-demo", pane.screen())
        pane.keys("r")  # drawing again takes the screen again
        pane.wait_ready()
        self.assertEqual(pane.flags()["alternate_on"], "1")
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)
        self.assert_restored(pane)

    def test_stop_and_continue(self):
        pane = self.start()
        pid = pane.demo_pid()
        os.kill(pid, signal.SIGTSTP)
        pane.wait_for(lambda: pane.flags() == RESTORED, "the terminal left while stopped")
        stopped = pane.tmux("display", "-p", "-t", "t", "#{pane_pid}")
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
        self.assertEqual(pane.exit_status(), 0)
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
        time.sleep(0.15)  # longer than the Esc delay: a lone Esc, not Alt+a
        pane.keys("a")
        expected = ["4800", "5000", "4B00", "4D00", "4700", "4F00", "4900", "5100", "5200",
                    "5300", "3B00", "3E00", "3F00", "4400", "8500", "8600", "1C0D", "0E08",
                    "0F09", "0F00", "1E01", "0000", "2500", "2C00", "8D00", "7400", "5400",
                    "5F00", "6A00", "7700", "8400", "1559", "011B", "1E61"]
        pane.wait_for(lambda: len(pane.logged_keys()) >= len(expected), "the keys")
        self.assertEqual(pane.logged_keys(), expected)

    def test_colours_pointer_and_monochrome(self):
        pane = self.start()
        screen = cells(pane.screen(escapes=True))
        # 0x1B: light cyan (terminal colour 14) on blue (4); 0x8E: blinking
        # yellow on black; 0x47: light grey on red.
        self.assertEqual(screen[(1, 39)][0], "D")
        self.assertEqual((screen[(1, 39)][1]["fg"], screen[(1, 39)][1]["bg"]), (14, 4))
        prompt = screen[(24, 30)][1]
        self.assertEqual((prompt["fg"], prompt["bg"], prompt["blink"]), (11, 0, True))
        self.assertEqual((screen[(9, 30)][1]["fg"], screen[(9, 30)][1]["bg"]), (7, 1))
        # A mouse report moves the pointer there: that cell alone shows the
        # attribute inverted (0x47 ^ 0x77 = 0x30: black on cyan).
        pane.raw("\x1b[<35;30;10M")
        pane.wait_for(lambda: cells(pane.screen(escapes=True))[(9, 29)][1]["bg"] == 6,
                      "the pointer")
        after = cells(pane.screen(escapes=True))
        self.assertEqual(after[(9, 29)][0], screen[(9, 29)][0])
        self.assertEqual(after[(9, 29)][1]["fg"], 0)
        self.assertEqual(after[(9, 30)], screen[(9, 30)])
        pane.raw("\x1b[<35;1;1M")  # and moves on, leaving the cell as it was
        pane.wait_for(lambda: cells(pane.screen(escapes=True))[(9, 29)] == screen[(9, 29)],
                      "the pointer to move on")
        pane.keys("m")  # mode 7: no colours at all; 0x70 is reverse, 0x8E blinks
        pane.wait_for(lambda: cells(pane.screen(escapes=True))[(1, 40)][1]["bg"] is None,
                      "the monochrome screen")
        mono = cells(pane.screen(escapes=True))
        self.assertTrue(all(s["fg"] is None and s["bg"] is None for _, s in mono.values()))
        self.assertTrue(mono[(24, 30)][1]["blink"])
        self.assertTrue(mono[(24, 30)][1]["bold"])
        self.assertFalse(mono[(9, 30)][1]["reverse"])  # 0x47: normal
        pane.keys("z")  # the key line is drawn in 0x70
        pane.wait_for(lambda: "key 2C7A" in pane.screen(), "the key line")
        self.assertTrue(cells(pane.screen(escapes=True))[(19, 29)][1]["reverse"])
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)

    def test_the_cursor_follows_the_text_position_and_its_shape(self):
        pane = self.start()
        cursor = lambda: pane.tmux("display", "-p", "-t", "t",
                                   "#{cursor_flag} #{cursor_x} #{cursor_y}").split()
        self.assertEqual(cursor()[0], "0")  # shape 0x2001 hides it
        pane.keys("v")  # shape 0x0607 after "key 0076" at row 20, column 30
        pane.wait_for(lambda: cursor()[0] == "1", "the cursor")
        self.assertEqual(cursor(), ["1", "37", "19"])
        pane.keys("r")  # redrawn items end at row 11, column 53
        pane.wait_for(lambda: cursor() == ["1", "53", "10"], "the cursor to move")
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)

    def test_an_eight_colour_terminal_shows_bright_colours_as_bold(self):
        pane = self.start(env={"TERM": "xterm"})
        screen = cells(pane.screen(escapes=True))
        banner = screen[(1, 39)][1]  # 0x1B: light cyan on blue
        self.assertEqual((banner["fg"], banner["bg"], banner["bold"]), (6, 4, True))
        item = screen[(9, 30)][1]  # 0x47: light grey on red, not bold
        self.assertEqual((item["fg"], item["bg"], item["bold"]), (7, 1, False))
        shade = screen[(4, 21)]  # 0x3F: white on cyan
        self.assertEqual((shade[0], shade[1]["fg"], shade[1]["bg"], shade[1]["bold"]),
                         ("\u2592", 7, 6, True))
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)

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
        self.assertEqual(pane.exit_status(), 0)

    def test_an_unknown_terminal_type_falls_back_to_ansi(self):
        pane = self.start(ready=False, env={"TERM": "no-such-terminal"})
        pane.wait_ready()  # no alternate screen in that set
        self.assertEqual(cells(pane.screen(escapes=True))[(1, 39)][1]["bg"], 4)
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)

    def test_a_small_terminal_shows_a_notice_and_a_resize_redraws(self):
        pane = self.start(ready=False, width=60, height=20)
        pane.wait_for(lambda: "60 columns and 20 lines. Please enlarge it."
                      in " ".join(pane.screen().split()), "the notice")
        self.assertNotIn(READY, pane.screen())
        pane.tmux("resize-window", "-t", "t", "-x", "90", "-y", "28")
        pane.wait_ready()
        self.assertNotIn("enlarge", pane.screen())
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)
        self.assert_restored(pane)


if __name__ == "__main__":
    unittest.main(verbosity=2)
