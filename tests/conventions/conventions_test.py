#!/usr/bin/env python3
"""The real programs where a Linux user starts them: with no terminal at all, on
a terminal that cannot place the cursor, on the Linux console and a vt100
(neither has an alternate screen), on 80x24 and on a terminal too small, with
--help and --version, and with no DOS drive mapped.

Cases that need no terminal run the program directly, in a session of its own
with standard input from /dev/null, as a script or a CI job would; the others
run it in a pane of a tmux server of its own. Every case that lays out a demo
machine checks that its drives hold afterwards exactly what they held before
(or what an installation writes).

Usage: conventions_test.py [unittest arguments]
  (INSTALL_BIN, MOUSETEST_BIN and TMUX_PROGRAM in the environment)
"""

import os
import shlex
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import tmux  # noqa: E402
from harness.demo import DemoMachine  # noqa: E402
from harness.tmux import TMUX  # noqa: E402

INSTALL_BIN = os.environ.get("INSTALL_BIN", "")
MOUSETEST_BIN = os.environ.get("MOUSETEST_BIN", "")

PORT_MENU = "Mouse Port Selection"
DOS_DIALOG = "Path to install TALVORN Driver"
WINDOWS_QUESTION = "Do you want to install TALVORN Driver for Windows ? (Y/N)"
CONFIRMATION = "Are the above settings correct ? (Y/N)"
PROGRESS = "Please wait while copying files !"
TEST_SCREEN = "TALVORN Mouse Test Program"
ESC_PROMPT = ">>>> Press ESC key to quit <<<<"
THANKS = "Thanks for using this mouse testing program ...."
MISSING = "INSTALL files missing. Run INSTALL from original disk."
NO_DRIVER = "Mouse Driver not found, please install mouse driver first !"


def bare_environment(**settings):
    """The process environment without any DOS_ setting, plus `settings`."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("DOS_")}
    env.update(settings)
    return env


def run_detached(argv, env, cwd=None):
    """Runs `argv` as a script would: a session of its own (so no controlling
    terminal), standard input from /dev/null; (status, stdout, stderr). A
    program that waits for a terminal that never comes fails the case on the
    time-out instead of hanging the suite."""
    try:
        done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                              cwd=cwd, start_new_session=True, timeout=10)
    except subprocess.TimeoutExpired as e:
        raise AssertionError("%s still runs after 10 s with no terminal; it printed %r"
                             % (os.path.basename(argv[0]), e.stdout)) from None
    return done.returncode, done.stdout.decode(), done.stderr.decode()


class Pane(tmux.Pane):
    """A pane of `width` x `height` running `program` with `environment`, its
    standard error into a file of its own; `cwd` the directory it starts in."""

    def __init__(self, program, environment, width=80, height=25, cwd=None, args=()):
        super().__init__("driverdisk-conventions-")
        self.err_file = self.path("err")
        command = " ".join([tmux.env_command(program, environment)] +
                           [shlex.quote(a) for a in args])
        before = "cd %s; " % shlex.quote(cwd) if cwd else ""
        self.start("%s 2> %s" % (command, shlex.quote(self.err_file)), width, height,
                   before=before, options=[("status", "off")])

    def stderr(self):
        if not os.path.exists(self.err_file):
            return ""
        with open(self.err_file) as f:
            return f.read()

    def visible_lines(self):
        """The screen's lines, trailing blanks cut, trailing empty lines dropped."""
        lines = [line.rstrip() for line in self.rows()]
        while lines and not lines[-1]:
            lines.pop()
        return lines


def needs(*programs):
    present = all(p and os.path.exists(p) for p in programs)
    return unittest.skipUnless(present and shutil.which(TMUX), "programs or tmux missing")


class MachineCase(unittest.TestCase):
    def setUp(self):
        self.machine = DemoMachine("driverdisk-conventions-", whole=True, term=None)
        self.addCleanup(self.machine.remove)

    def pane(self, program, environment, **kwargs):
        pane = Pane(program, environment, **kwargs)
        self.addCleanup(pane.close)
        return pane

    def install_pane(self, term="tmux-256color", **kwargs):
        return self.pane(INSTALL_BIN, self.machine.environment(TERM=term), cwd=self.machine.a,
                         **kwargs)

    def assert_refused(self, status, stderr, words):
        """Status 2 and one line on standard error that holds every one of `words`."""
        lines = stderr.splitlines()
        self.assertEqual(status, 2, stderr)
        self.assertEqual(len(lines), 1, lines)
        for word in words:
            self.assertIn(word, lines[0])


@needs(INSTALL_BIN, MOUSETEST_BIN)
class WithoutUsableTerminal(MachineCase):
    def test_no_controlling_terminal_is_one_line_and_status_2(self):
        for program in (INSTALL_BIN, MOUSETEST_BIN):
            with self.subTest(program=os.path.basename(program)):
                status, out, err = run_detached(
                    [program], bare_environment(**self.machine.environment(TERM="xterm")),
                    cwd=self.machine.a)
                self.assert_refused(status, err, ["terminal"])
                self.assertEqual(out, "")  # not even the start-up line
                self.assertTrue(self.machine.unchanged())

    def test_a_terminal_that_cannot_place_the_cursor_is_refused(self):
        for program in (INSTALL_BIN, MOUSETEST_BIN):
            with self.subTest(program=os.path.basename(program)):
                pane = self.pane(program, self.machine.environment(TERM="dumb"),
                                 cwd=self.machine.a)
                status = pane.wait_ended()
                self.assert_refused(status, pane.stderr(), ["TERM=dumb"])
                self.assertEqual(pane.visible_lines(), [])  # nothing drawn, nothing printed
                self.assertTrue(self.machine.unchanged())


@needs(INSTALL_BIN)
class HostSetUp(MachineCase):
    def test_no_drive_mapped_names_the_settings(self):
        status, out, err = run_detached([INSTALL_BIN], bare_environment(TERM="xterm"))
        self.assert_refused(status, err, ["DOS_DRIVE_"])
        self.assertEqual(out, "")

    def test_a_mapped_drive_without_the_manifest_keeps_the_disks_message(self):
        os.remove(os.path.join(self.machine.a, "INSTALL.INF"))
        self.machine.before = self.machine.snapshot()
        pane = self.install_pane()
        self.assertEqual(pane.wait_ended(), 0)
        self.assertIn(MISSING, pane.screen())
        self.assertEqual(pane.stderr(), "")
        self.assertTrue(self.machine.unchanged())


@needs(INSTALL_BIN, MOUSETEST_BIN)
class CommandLine(MachineCase):
    def test_help_and_version_answer_before_any_start_up(self):
        # No terminal and no drive: neither is looked at.
        for program in (INSTALL_BIN, MOUSETEST_BIN):
            name = os.path.basename(os.path.realpath(program))
            with self.subTest(program=name, option="--help"):
                status, out, err = run_detached([program, "--help"], bare_environment())
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith("Usage: "), out)
                for word in ("--help", "--version", "DOS_DRIVE_", "driverdisk(1)", "README"):
                    self.assertIn(word, out)
            with self.subTest(program=name, option="--version"):
                status, out, err = run_detached([program, "--version"], bare_environment())
                self.assertEqual((status, err), (0, ""))
                self.assertRegex(out, r"^\S+ \(driverdisk\) [0-9]+\.[0-9]+\n$")

    def test_help_and_version_that_cannot_be_written_are_a_write_error(self):
        # Standard output on a full device: a Linux program says so and fails.
        for program in (INSTALL_BIN, MOUSETEST_BIN):
            name = os.path.basename(os.path.realpath(program))
            for option in ("--help", "--version"):
                with self.subTest(program=name, option=option), open("/dev/full", "w") as full:
                    done = subprocess.run([program, option], stdin=subprocess.DEVNULL,
                                          stdout=full, stderr=subprocess.PIPE,
                                          env=bare_environment(), start_new_session=True,
                                          timeout=10)
                    lines = done.stderr.decode().splitlines()
                    self.assertEqual(done.returncode, 2, lines)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn("write error", lines[0])

    def test_other_arguments_change_nothing(self):
        pane = self.install_pane(args=("--frobnicate", "C:\\ELSEWHERE"))
        pane.wait_for(PORT_MENU)
        pane.keys("F3")
        self.assertEqual(pane.wait_ended(), 3)
        self.assertEqual(pane.stderr(), "")
        self.assertTrue(self.machine.unchanged())


@needs(INSTALL_BIN, MOUSETEST_BIN)
class WithoutAlternateScreen(MachineCase):
    """What stays on a terminal without an alternate screen is what the
    programs leave on the PC's: the cleared screen, then their closing lines."""

    TERMS = ("linux", "vt100")

    def test_after_an_abort_the_screen_is_cleared(self):
        for term in self.TERMS:
            with self.subTest(term=term):
                pane = self.install_pane(term)
                pane.wait_for(PORT_MENU)
                self.assertEqual(pane.display("#{alternate_on}").strip(), "0")
                pane.keys("F3")
                self.assertEqual(pane.wait_ended(), 3)
                self.assertEqual(pane.visible_lines(), [])

    def test_after_an_installation_only_the_closing_lines_stay(self):
        for term in self.TERMS:
            with self.subTest(term=term):
                if term != self.TERMS[0]:
                    self.machine.remove()
                    self.machine = DemoMachine("driverdisk-conventions-", whole=True, term=None)
                    self.addCleanup(self.machine.remove)
                pane = self.install_pane(term)
                pane.wait_for(PORT_MENU)
                pane.walk([("Enter", DOS_DIALOG), ("Enter", WINDOWS_QUESTION), ("n", CONFIRMATION)])
                pane.keys("y")
                self.assertEqual(pane.wait_ended(15.0), 0)
                # The cleared screen, the cursor at its top, eight line ends and
                # the two messages after a line end each.
                self.assertEqual(pane.visible_lines(), [""] * 9 + [
                    "Install successfully !", "", "Please reboot your system to load the driver."])

    def test_mousetest_leaves_only_its_thanks(self):
        for term in self.TERMS:
            with self.subTest(term=term):
                pane = self.pane(MOUSETEST_BIN, self.machine.environment(TERM=term))
                pane.wait_for(ESC_PROMPT)
                pane.keys("Escape")
                self.assertEqual(pane.wait_ended(), 0)
                self.assertEqual(pane.visible_lines(), [THANKS])
                self.assertEqual(pane.display("#{cursor_flag}").strip(), "1")


@needs(INSTALL_BIN, MOUSETEST_BIN)
class TerminalSize(MachineCase):
    def test_80x24_shows_the_installer_without_its_blank_last_row(self):
        pane = self.install_pane(height=24)
        pane.wait_for(PORT_MENU)
        lines = pane.rows()
        self.assertNotIn("enlarge", pane.screen())
        self.assertIn("TALVORN Driver Installation", lines[1])
        self.assertIn("Then press <Enter> to continue", lines[21])
        # Keys act as on 80x25: Down, Enter, then the second dialog.
        pane.keys("Down", "Enter")
        pane.wait_for(DOS_DIALOG)
        pane.keys("F3")
        self.assertEqual(pane.wait_ended(), 3)
        self.assertTrue(self.machine.unchanged())

    def test_80x24_shows_mousetest_without_a_blank_row_and_maps_the_mouse(self):
        pane = self.pane(MOUSETEST_BIN, self.machine.environment(TERM="tmux-256color"),
                         height=24)
        pane.wait_for(ESC_PROMPT)
        lines = pane.rows()
        self.assertIn(TEST_SCREEN, lines[1])
        # Its lowest blank row, 24, is left out: the picture's bottom (row 23)
        # stands on line 23 and the prompt (row 25) on the last line.
        self.assertTrue(lines[22].strip().startswith("\u255a"), lines[22])
        self.assertIn(ESC_PROMPT, lines[23])
        # A move on line 10 is on the PC's row 10 (y = 9 x 8), one on the last
        # line on its row 25 (y = 24 x 8).
        pane.input_bytes("\x1b[<35;30;10M")
        pane.wait_for("[232,  72]")
        pane.input_bytes("\x1b[<35;30;24M")
        pane.wait_for("[232, 192]")
        pane.keys("Escape")
        self.assertEqual(pane.wait_ended(), 0)

    def test_no_key_acts_while_the_notice_hides_the_screen(self):
        pane = self.install_pane(width=70, height=20)
        pane.wait_until(lambda: "enlarge" in pane.screen().lower(), "the notice")
        notice = " ".join(pane.screen().split())
        self.assertIn("70 columns and 20 lines", notice)
        self.assertIn("at least 80 columns and 25 lines", notice)
        self.assertIn("ignored", notice)  # says what happens to keys meanwhile
        pane.keys("Down", "Enter")
        # The keys are read, and dropped, before the screen grows, however
        # late a loaded host runs the program.
        pane.wait_until(pane.input_taken, "the keys read")
        pane.tmux("resize-window", "-t", pane.TARGET, "-x", "80", "-y", "25")
        pane.wait_for(PORT_MENU)
        # Still the port menu, COM1 still the chosen item: neither key acted.
        cells = pane.cells()
        row = next(i for i, r in enumerate(pane.rows()) if "TALVORN install on COM 1" in r)
        column = pane.rows()[row].index("TALVORN install on COM 1")
        self.assertEqual(cells[row][column].bg, 1, "COM1 highlighted (red)")
        pane.keys("F3")
        self.assertEqual(pane.wait_ended(), 3)
        self.assertNotIn(DOS_DIALOG, pane.screen())
        self.assertTrue(self.machine.unchanged())


if __name__ == "__main__":
    unittest.main(verbosity=2)
