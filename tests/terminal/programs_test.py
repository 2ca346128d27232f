#!/usr/bin/env python3
"""The real programs' terminal on the ways out the demo's cases do not reach:
a write past the file-size limit during a copy, terminals whose description
tmux or GNU screen do not honour (an alternate screen switched off), and a
terminal type nobody knows in a locale without UTF-8.

Each case lays out a fresh demo machine (scripts/make-demo-machine.sh), starts
the program in a pane of a tmux server of its own, held back until the pane's
modes and tty settings are read (and, where a case reads the bytes sent to the
terminal, until tmux pipes them to a file), and checks the terminal and the
files afterwards.

Usage: programs_test.py [unittest arguments]
  (INSTALL_BIN, MOUSETEST_BIN and TMUX_PROGRAM in the environment)
"""

import os
import shlex
import shutil
import signal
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
SCREEN = shutil.which("screen")

PORT_MENU = "Mouse Port Selection"
DOS_DIALOG = "Path to install TALVORN Driver"
WINDOWS_QUESTION = "Do you want to install TALVORN Driver for Windows ? (Y/N)"
WINDOWS_DIALOG = "Where is your Windows Directory"
CONFIRMATION = "Are the above settings correct ? (Y/N)"
ESC_PROMPT = ">>>> Press ESC key to quit <<<<"
# What the shell prints once the program has ended, where the user's prompt
# would come.
PROMPT = "PROMPT$"
FAILED = 4
BOOT_FILES = ("AUTOEXEC.BAT", "WINDOWS/SYSTEM.INI", "WINDOWS/SYSTEM/SETUP.INF")
WHOLE_WALK = [("Enter", DOS_DIALOG), ("Enter", WINDOWS_QUESTION), ("y", WINDOWS_DIALOG),
              ("Enter", CONFIRMATION)]


class Pane(tmux.Pane):
    """An 80x25 pane that runs `program` from drive A: once run() is called.

    `limit`: shell text run in the program's own subshell first (a ulimit).
    `screen`: run it inside GNU screen (its default settings: no alternate
    screen) within the pane. `options`: tmux options set before it starts.
    `then`: shell text run after the program, before the prompt."""

    def __init__(self, machine, program, env, limit="", screen=False, options=(), then=""):
        super().__init__("driverdisk-programs-")
        q = shlex.quote
        self.go_file = self.path("go")
        self.wire_file = self.path("wire")
        # A setting of None is one taken out of the environment.
        unset = "".join("-u %s " % name for name, value in env.items() if value is None)
        command = tmux.env_command(
            program, {name: value for name, value in env.items() if value is not None})
        command = command.replace("env ", "env " + unset, 1)
        if limit:
            command = "(%s; exec %s)" % (limit, command)
        before = ("stty -g > {before}; while [ ! -e {go} ]; do sleep 0.02; done; cd {a}; "
                  ).format(before=q(self.path("stty.before")), go=q(self.go_file),
                           a=q(machine.a))
        after = "stty -g > %s; %sprintf %s; " % (q(self.path("stty.after")), then, q(PROMPT))
        if screen:
            # screen keeps its sockets in a folder of the pane's own; the
            # program and the shell's lines after it run in screen's window.
            screen_dir = self.path("screen")
            os.mkdir(screen_dir, 0o700)
            rc = self.path("screenrc")
            with open(rc, "w") as f:
                # autodetach off: screen ends with the pane instead of staying
                # detached, with the program's shell, once the pane is closed.
                f.write("startup_message off\nautodetach off\n")
            status = q(self.status_file)
            inner = ("%s%s; echo $? > %s.tmp; %smv %s.tmp %s; exec sleep 600"
                     % (before, command, status, after, status, status))
            self.start("env SCREENDIR=%s %s -c %s sh -c %s"
                       % (q(screen_dir), q(SCREEN), q(rc), q(inner)), options=options)
        else:
            self.start(command, before=before, after=after, options=options)
        try:
            self.wait_until(lambda: os.path.exists(self.path("stty.before")), "the pane's shell")
            self.modes_before = self.modes()
        except BaseException:
            self.close()
            raise

    def run(self, capture=False):
        if capture:  # every byte the program sends the terminal, from its first
            self.tmux("pipe-pane", "-o", "-t", self.TARGET,
                      "cat > %s" % shlex.quote(self.wire_file))
        open(self.go_file, "w").close()

    def wire(self):
        self.tmux("pipe-pane", "-t", self.TARGET)  # closes the pipe
        with open(self.wire_file, "rb") as f:
            return f.read()

    def stty(self, which):
        with open(self.path("stty." + which)) as f:
            return f.read().strip()

    def program_pid(self, name):
        """The pid of the process started as `name` (its file name as run,
        up to 15 characters, as /proc shows it) among the pane's descendants."""
        queue = [int(self.display("#{pane_pid}"))]
        while queue:
            pid = queue.pop()
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip() == name[:15]:
                        return pid
            except OSError:
                continue
            out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True)
            queue += [int(p) for p in out.stdout.split()]
        raise AssertionError("no %s under the pane" % name)

    def lines(self):
        lines = [line.rstrip() for line in self.rows()]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    def cursor(self):
        return tuple(int(n) for n in self.display("#{cursor_y} #{cursor_x}").split())


def needs(*programs):
    present = all(p and os.path.exists(p) for p in programs)
    return unittest.skipUnless(present and shutil.which(TMUX), "programs or tmux missing")


class ProgramCase(unittest.TestCase):
    def setUp(self):
        self.machine = DemoMachine("driverdisk-programs-")
        self.addCleanup(self.machine.remove)

    def pane(self, program, **kwargs):
        env = self.machine.environment(**kwargs.pop("env", {}))
        pane = Pane(self.machine, program, env, **kwargs)
        self.addCleanup(pane.close)
        return pane

    def assert_terminal_back(self, pane):
        self.assertEqual(pane.modes(), pane.modes_before, "terminal modes left behind")
        self.assertEqual(pane.stty("after"), pane.stty("before"), "tty settings not restored")


@needs(INSTALL_BIN)
class FileSizeLimit(ProgramCase):
    def test_a_copy_past_the_file_size_limit_fails_the_installation_soundly(self):
        # 1 block of 512 bytes: the boot files' rewrites fit, the driver's
        # copy does not. The write fails instead of the signal ending the run.
        pane = self.pane(INSTALL_BIN, limit="ulimit -f 1")
        pane.run()
        pane.wait_for(PORT_MENU)
        pane.walk(WHOLE_WALK)
        pane.keys("y")
        self.assertEqual(pane.wait_ended(), FAILED)
        self.assert_terminal_back(pane)
        self.assertIn("Installation failed !", pane.screen())
        after = self.machine.snapshot()
        for rel in BOOT_FILES:
            self.assertEqual(after[rel], self.machine.before[rel], rel + " not put back")
        self.assertEqual([rel for rel in after if rel.endswith((".NEW", ".$$$"))], [],
                         "temporary files left")


def sanitized(program):
    """Whether `program` was built with a sanitizer's run-time."""
    with open(program, "rb") as f:
        image = f.read()
    return any(mark in image for mark in (b"__asan_init", b"__tsan_init", b"__ubsan_handle"))


@needs(INSTALL_BIN)
class DescriptorLimit(ProgramCase):
    def test_too_few_descriptors_are_told_as_such_and_nothing_changes(self):
        # 13: the machine's own descriptors leave program code none, so the
        # start's recovery and the manifest's open would fail on a name they
        # could not open. 20: the machine's are there, the few more program
        # code holds at once are not. A sanitizer's run-time probes memory
        # through a pipe of its own, and fails on its own below 16.
        lowest = 16 if sanitized(INSTALL_BIN) else 13
        for limit in (lowest, 20):
            with self.subTest(limit=limit):
                pane = self.pane(INSTALL_BIN, limit="ulimit -n %d" % limit)
                pane.run()
                for key in ("Enter", "Enter", "y", "Enter", "y"):
                    pane.keys(key)
                self.assertEqual(pane.wait_ended(), 2)
                pane.wait_for(PROMPT)
                screen = pane.screen()
                self.assertIn("install: Too many open files", screen)
                self.assertNotIn("INSTALL files missing", screen)
                self.assertNotIn("INSTALL.JNL", screen)
                self.assertEqual(self.machine.snapshot(), self.machine.before)
                self.assert_terminal_back(pane)


@needs(INSTALL_BIN)
class WithoutAlternateScreen(ProgramCase):
    """Terminals whose description has an alternate screen that is not there:
    tmux with its alternate-screen option off, and GNU screen as it comes
    (altscreen off). What stays is what the PC's screen shows."""

    @staticmethod
    def terminals():
        """(name, Pane arguments) of each such terminal this machine has."""
        kinds = [("tmux alternate-screen off",
                  dict(options=[("alternate-screen", "off"), ("status", "off")]))]
        if SCREEN:
            kinds.append(("GNU screen", dict(screen=True, options=[("status", "off")])))
        return kinds

    def test_an_abort_leaves_the_cleared_screen_and_the_prompt_at_its_top(self):
        for name, kwargs in self.terminals():
            with self.subTest(terminal=name):
                pane = self.pane(INSTALL_BIN, **kwargs)
                pane.run()
                pane.wait_for(PORT_MENU)
                pane.walk([("Enter", DOS_DIALOG)])
                pane.keys("F3")
                self.assertEqual(pane.wait_ended(), 3)
                pane.wait_for(PROMPT)
                self.assertEqual(pane.lines(), [PROMPT])
                self.assertEqual(pane.cursor(), (0, len(PROMPT)))

    def test_a_signal_leaves_the_screen_cleared_and_the_prompt_at_its_top(self):
        for name, kwargs in self.terminals():
            with self.subTest(terminal=name):
                pane = self.pane(INSTALL_BIN, **kwargs)
                pane.run()
                pane.wait_for(PORT_MENU)
                pane.walk([("Enter", DOS_DIALOG)])
                os.kill(pane.program_pid(os.path.basename(INSTALL_BIN)), signal.SIGUSR1)
                self.assertEqual(pane.wait_ended(), 128 + signal.SIGUSR1)
                pane.wait_for(PROMPT)
                # Only the shell's word on how the program ended, then its prompt.
                lines = pane.lines()
                self.assertNotIn("TALVORN", pane.screen())
                self.assertEqual((len(lines), lines[-1]), (2, PROMPT), lines)

    def test_after_an_installation_only_the_closing_lines_stay(self):
        for number, (name, kwargs) in enumerate(self.terminals()):
            with self.subTest(terminal=name):
                if number > 0:
                    self.machine.remove()
                    self.machine = DemoMachine("driverdisk-programs-")
                    self.addCleanup(self.machine.remove)
                pane = self.pane(INSTALL_BIN, **kwargs)
                pane.run()
                pane.wait_for(PORT_MENU)
                pane.walk(WHOLE_WALK)
                pane.keys("y")
                self.assertEqual(pane.wait_ended(), 0)
                pane.wait_for(PROMPT)
                self.assertEqual(pane.lines(), [""] * 9 + [
                    "Install successfully !", "", "Please reboot your system to load the driver.",
                    PROMPT])


@needs(MOUSETEST_BIN)
@unittest.skipUnless(SCREEN, "GNU screen missing")
class UnderGnuScreen(ProgramCase):
    def test_one_esc_ends_mousetest_and_nothing_is_left_for_the_shell(self):
        # screen holds a lone Esc while the mouse is reported and passes it on
        # only with the next input: mousetest draws it out with a question to
        # the terminal, so one press ends it. A line read after mousetest must
        # be only what was typed.
        typed = self.machine.root + "/typed"
        pane = self.pane(MOUSETEST_BIN, screen=True, options=[("status", "off")],
                         then="IFS= read -r line; printf '%%s' \"$line\" | od -An -tx1 > %s; "
                         % shlex.quote(typed))
        pane.run()
        pane.wait_for(ESC_PROMPT)
        pane.keys("Escape")
        # Its status is written down before the line is read.
        pane.wait_until(lambda: os.path.exists(pane.status_file + ".tmp"), "mousetest to end")
        pane.literal("echo hi")
        pane.keys("Enter")
        self.assertEqual(pane.wait_ended(), 0)
        with open(typed) as f:
            self.assertEqual(bytes.fromhex(f.read().replace(" ", "").strip()), b"echo hi")
        self.assert_terminal_back(pane)


@needs(INSTALL_BIN, MOUSETEST_BIN)
class UnknownTerminalType(ProgramCase):
    def test_no_byte_of_the_upper_half_reaches_a_terminal_nobody_knows(self):
        # An ssh to a host without the terminal's description, in the C locale:
        # what the terminal takes those bytes for is anyone's guess.
        for term in ("no-such-terminal", None):
            for program in (INSTALL_BIN, MOUSETEST_BIN):
                name = os.path.basename(os.path.realpath(program))
                with self.subTest(program=name, TERM=term):
                    pane = self.pane(program, env={"LANG": "C", "LC_ALL": "C", "TERM": term})
                    pane.run(capture=True)
                    if program == INSTALL_BIN:
                        pane.wait_for(PORT_MENU)
                        pane.walk([("Enter", DOS_DIALOG)])
                        pane.keys("F3")
                        self.assertEqual(pane.wait_ended(), 3)
                    else:
                        pane.wait_for(ESC_PROMPT)
                        pane.keys("Escape")
                        self.assertEqual(pane.wait_ended(), 0)
                    wire = pane.wire()
                    high = [b for b in wire if b >= 0x80]
                    self.assertEqual(len(high), 0, "%d bytes of 80h or more" % len(high))
                    self.assert_terminal_back(pane)


if __name__ == "__main__":
    unittest.main(verbosity=2)
