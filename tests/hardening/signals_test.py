#!/usr/bin/env python3
"""Signals against the real programs in a real terminal (tmux).

Each case lays out a fresh DOS machine of its own, starts the program in a tmux
pane of its own tmux server, walks it to a dialog (or into the installation
run), sends a signal to the program's process and then checks that:
  - the terminal's modes are back: no mouse reporting, cursor visible, normal
    screen, keypad modes off, and the tty settings exactly as before (stty -g);
  - the files are whole: every system file holds its old content or the complete
    new one, every backup the old content, and no copied file is truncated.

The pane runs a plain non-interactive sh, which (unlike an interactive shell)
does not put the tty settings back after a child killed by a signal.

Usage: signals_test.py [unittest arguments]
  (INSTALL_BIN, MOUSETEST_BIN and TMUX_PROGRAM in the environment)
"""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import tmux  # noqa: E402
from harness.demo import host_environment  # noqa: E402
from harness.tmux import TMUX, wait_until  # noqa: E402

INSTALL_BIN = os.environ.get("INSTALL_BIN", "")
MOUSETEST_BIN = os.environ.get("MOUSETEST_BIN", "")


def crlf(*lines):
    return b"".join(line.encode("ascii") + b"\r\n" for line in lines)


# Our own sample machine: a floppy with the manifest and small driver files, a C:
# with the boot batch file and a Windows directory.
MANIFEST = crlf("; driver disk", "[dos.drv]", "TALVMOUS.COM", "[dos.app]", "MTEST.EXE",
                "[windows.com1]", "TALVSER1.DRV", "[windows.com2]", "TALVSER2.DRV",
                "[windows.ps2]", "TALVPS2.DRV", "[windows.app]", "TALVHELP.TXT")
DRIVER_FILES = {
    # Sizes straddle the 2000-byte copy block so that a copy takes several writes.
    "TALVMOUS.COM": bytes((i * 7) & 0xFF for i in range(5000)),
    "MTEST.EXE": bytes((i * 13 + 1) & 0xFF for i in range(4100)),
    "TALVSER1.DRV": bytes((i * 3) & 0xFF for i in range(2000)),
    "TALVSER2.DRV": bytes((i * 5) & 0xFF for i in range(2100)),
    "TALVPS2.DRV": bytes((i * 11) & 0xFF for i in range(1999)),
    "TALVHELP.TXT": crlf("Help for the pointing device.", "Press a button."),
}
SYSTEM_FILES = {
    # DOS path part after C:\, host path relative to the C: directory, old content
    "AUTOEXEC": ("AUTOEXEC.BAT", crlf("@ECHO OFF", "PROMPT $P$G", "SET PATH=C:\\DOS", "REM end")),
    "SYSTEM": ("WINDOWS/SYSTEM.INI",
               crlf("[boot]", "shell=progman.exe", "mouse.drv=mouse.drv", "",
                    "[boot.description]", "mouse.drv=Plain mouse", "display.drv=VGA")),
    "SETUP": ("WINDOWS/SYSTEM/SETUP.INF",
              crlf("[setup]", "help=setup.hlp", "[pointing.device]", "; key = file, name",
                   "ps2mouse = 1:mouse.drv, \"PS/2 mouse\", x:*vmd", "[next]", "end=1")),
}
COPIED = {  # file name -> host directory relative to C:
    "TALVMOUS.COM": "TALVORN", "MTEST.EXE": "TALVORN",
    "TALVSER1.DRV": "WINDOWS/SYSTEM", "TALVSER2.DRV": "WINDOWS/SYSTEM",
    "TALVPS2.DRV": "WINDOWS/SYSTEM", "TALVHELP.TXT": "WINDOWS/SYSTEM",
}


class Machine:
    """A fresh DOS machine in a temporary folder."""

    def __init__(self, large_file=None):
        """`large_file`: a file name whose source is made big enough (64 MB)
        that a signal can be sent while it is being copied."""
        self.driver_files = dict(DRIVER_FILES)
        if large_file:
            self.driver_files[large_file] = bytes(range(256)) * (256 * 1024)
        self.root = tempfile.mkdtemp(prefix="driverdisk-signals-")
        self.a = os.path.join(self.root, "a")
        self.c = os.path.join(self.root, "c")
        os.makedirs(self.a)
        os.makedirs(os.path.join(self.c, "WINDOWS", "SYSTEM"))
        self.write(self.a, "INSTALL.INF", MANIFEST)
        for name, data in self.driver_files.items():
            self.write(self.a, name, data)
        self.write(self.c, "WINDOWS/WIN.COM", b"\xc3")
        for rel, old in SYSTEM_FILES.values():
            self.write(self.c, rel, old)

    @staticmethod
    def write(base, rel, data):
        with open(os.path.join(base, rel), "wb") as f:
            f.write(data)

    def read(self, rel):
        path = os.path.join(self.c, rel)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def environment(self):
        return host_environment(self.a, self.c)

    def snapshot(self):
        files = {}
        for base, _, names in os.walk(self.c):
            for name in names:
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, self.c)] = f.read()
        return files

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Pane(tmux.Pane):
    """An 80x25 pane that runs `program` on `machine`, held back until run()
    so that the pane's modes and the tty settings are read before it starts."""

    def __init__(self, machine, program):
        super().__init__("driverdisk-hardening-")
        self.go_file = self.path("go")
        q = shlex.quote
        # $- tells whether the shell is interactive; stty -g is read on both sides.
        before = ("echo \"$-\" > {shell}; stty -g > {before}; "
                  "while [ ! -e {go} ]; do sleep 0.02; done; cd {a}; "
                  ).format(shell=q(self.path("shell")), before=q(self.path("stty.before")),
                           go=q(self.go_file), a=q(machine.a))
        self.start(tmux.env_command(program, machine.environment()), before=before,
                   after="stty -g > %s; " % q(self.path("stty.after")),
                   options=[("status", "off")], record_pid=True)
        try:
            self.wait_until(lambda: os.path.exists(self.path("stty.before")), "the pane's shell")
            shell_flags = read_text(self.path("shell"))
            if "i" in shell_flags:
                raise AssertionError("the pane's shell is interactive ($- is %r)" % shell_flags)
            self.modes_before = self.modes()
        except BaseException:
            self.close()
            raise

    def run(self):
        open(self.go_file, "w").close()
        self.pid()  # the program has started

    def stty(self, which):
        return read_text(self.path("stty." + which))


def read_text(path):
    with open(path) as f:
        return f.read().strip()


# The walk through the dialogs: the text that shows each one, and the key that
# moves on from it (COM1, C:\TALVORN, Windows yes, C:\WINDOWS, confirmed).
DIALOGS = [
    ("port menu", "Mouse Port Selection", "Enter"),
    ("DOS directory", "Path to install TALVORN Driver", "Enter"),
    ("Windows question", "Do you want to install TALVORN Driver for Windows", "y"),
    ("Windows directory", "Where is your Windows Directory", "Enter"),
    ("confirmation", "Are the above settings correct", "y"),
]
RUNNING = "Please wait while copying files"
FULL_BAR = "\u2588" * 30


@unittest.skipUnless(INSTALL_BIN and shutil.which(TMUX), "needs the installer and tmux")
class SignalsTest(unittest.TestCase):
    def setUp(self):
        self.machine = None
        self.pane = None
        self.fresh_machine()

    def tearDown(self):
        self.clear()

    def fresh_machine(self, large_file=None):
        self.clear()
        self.machine = Machine(large_file)
        self.old = self.machine.snapshot()

    def clear(self):
        if self.pane:
            self.pane.close()
            self.pane = None
        if self.machine:
            self.machine.remove()
            self.machine = None

    def start(self, program):
        self.pane = Pane(self.machine, program)
        self.pane.run()
        return self.pane

    def walk_to(self, stage):
        """Walks the installer up to dialog `stage` (an index into DIALOGS), or
        through all of them into the run when stage is len(DIALOGS)."""
        for _, text, key in DIALOGS[:stage]:
            self.pane.wait_for(text)
            self.pane.keys(key)
        if stage < len(DIALOGS):
            self.pane.wait_for(DIALOGS[stage][1])

    def assert_ended_by(self, sig):
        # The program ends as the signal means, as the shell sees it.
        self.assertEqual(self.pane.wait_ended(), 128 + sig, "exit status after " + sig.name)

    def assert_terminal_restored(self):
        after = self.pane.modes()
        self.assertEqual(after, self.pane.modes_before, "terminal modes left behind")
        self.assertEqual(after["cursor_flag"], "1")
        self.assertEqual(self.pane.stty("after"), self.pane.stty("before"),
                         "tty settings not restored")

    def assert_files_whole(self, complete):
        """Every file under C: is its old content or, where `complete` (the files of
        a finished installation) says so, the complete new content."""
        now = self.machine.snapshot()
        for rel, old in SYSTEM_FILES.values():
            rel = os.path.normpath(rel)
            current = now.get(rel)
            self.assertIsNotNone(current, rel + " is gone")
            self.assertIn(current, (old, complete.get(rel)),
                          rel + " is neither the old nor the complete new content")
            if current != old:
                backup = os.path.splitext(rel)[0] + ".BAK"
                self.assertEqual(now.get(backup), old, backup + " lost the old content")
        for name, directory in COPIED.items():
            rel = os.path.join(directory, name)
            if rel in now:
                self.assertTrue(now[rel] == self.machine.driver_files[name],
                                "%s copied in part: %d of %d bytes"
                                % (rel, len(now[rel]), len(self.machine.driver_files[name])))

    def complete_installation(self):
        """The files of a clean, finished installation on a machine of its own."""
        self.fresh_machine()
        self.start(INSTALL_BIN)
        self.walk_to(len(DIALOGS))
        self.assertEqual(self.pane.wait_ended(), 0)
        files = self.machine.snapshot()
        self.clear()
        for rel, old in SYSTEM_FILES.values():
            self.assertNotEqual(files.get(os.path.normpath(rel)), old,
                                rel + " unchanged by a finished installation")
        return files

    def start_large_copy(self):
        """Confirms an installation whose MTEST.EXE is large and waits until its
        copy is under way; the copy's host path (the temporary file it is
        written to before it goes under its name) and the full size."""
        self.fresh_machine(large_file="MTEST.EXE")
        self.start(INSTALL_BIN)
        self.walk_to(len(DIALOGS) - 1)
        self.pane.keys(DIALOGS[-1][2])
        copy = os.path.join(self.machine.c, "TALVORN", "MTEST.$$$")
        size = len(self.machine.driver_files["MTEST.EXE"])
        wait_until(lambda: os.path.exists(copy) and 0 < os.path.getsize(copy) < size,
                   "the large copy under way")
        return copy, size

    def test_signal_in_each_dialog_restores_terminal_and_touches_no_file(self):
        for stage, (name, _, _) in enumerate(DIALOGS):
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                with self.subTest(dialog=name, signal=sig.name):
                    self.fresh_machine()
                    self.start(INSTALL_BIN)
                    self.walk_to(stage)
                    self.pane.send_signal(sig)
                    self.assert_ended_by(sig)
                    self.assert_terminal_restored()
                    now = self.machine.snapshot()
                    for rel, data in self.old.items():
                        self.assertEqual(now.get(rel), data, rel + " changed")

    def test_signal_early_in_the_run_restores_terminal_and_keeps_old_files(self):
        # Right after the confirming key: before or inside the rewrites. Each
        # system file's old content stays whole under its name or its backup's.
        for delay in (0.0, 0.002, 0.01):
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
                with self.subTest(delay=delay, signal=sig.name):
                    self.fresh_machine()
                    self.start(INSTALL_BIN)
                    self.walk_to(len(DIALOGS) - 1)
                    self.pane.keys(DIALOGS[-1][2])
                    time.sleep(delay)
                    self.pane.send_signal(sig)
                    self.assert_ended_by(sig)
                    self.assert_terminal_restored()
                    now = self.machine.snapshot()
                    for rel, old in SYSTEM_FILES.values():
                        rel = os.path.normpath(rel)
                        backup = os.path.splitext(rel)[0] + ".BAK"
                        self.assertTrue(now.get(rel) == old or now.get(backup) == old,
                                        rel + ": the old content is lost")

    def test_signal_in_the_closing_pause_keeps_the_whole_installation(self):
        complete = self.complete_installation()
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
            with self.subTest(signal=sig.name):
                self.fresh_machine()
                self.start(INSTALL_BIN)
                self.walk_to(len(DIALOGS))
                self.pane.wait_for(FULL_BAR)  # every step done, 1.5 s to go
                self.pane.send_signal(sig)
                self.assert_ended_by(sig)
                self.assert_terminal_restored()
                self.assert_files_whole(complete)
                self.assertEqual(self.machine.snapshot(), complete)

    # A request to end (not a crash) waits for program code's next pause, so
    # that the copy under way is finished first.
    def test_signal_while_a_file_is_copied_leaves_no_truncated_copy(self):
        complete = self.complete_installation()
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.start_large_copy()
                self.pane.send_signal(sig)
                self.assert_ended_by(sig)
                self.assert_terminal_restored()
                self.assert_files_whole(complete)

    def test_second_request_ends_at_once_and_restores_terminal(self):
        copy, size = self.start_large_copy()
        self.pane.send_signal(signal.SIGTERM)
        # Two signals sent together arrive as one: the second goes once the
        # first is delivered, however late a loaded host runs the program.
        wait_until(lambda: not self.pane.signal_pending(signal.SIGTERM), "the first SIGTERM taken")
        self.pane.send_signal(signal.SIGTERM)
        # At once: the copy is still short (the limit only ends a hang).
        self.assertEqual(self.pane.wait_ended(), 128 + signal.SIGTERM)
        self.assertLess(os.path.getsize(copy), size, "the first request was not kept waiting")
        self.assertFalse(os.path.exists(os.path.join(self.machine.c, "TALVORN", "MTEST.EXE")),
                         "a short copy stands under the driver's name")
        self.assert_terminal_restored()

    def stopped(self):
        """Stops the installer and waits until it is stopped: what the pane
        shows from then on is what it wrote before."""
        pid = self.pane.pid()
        os.kill(pid, signal.SIGSTOP)
        wait_until(lambda: process_state(pid) == "T", "the installer to stop")

    def test_the_screen_follows_a_long_copy_and_a_resize_during_it(self):
        # Stopped in the middle of the large copy, the installer has already
        # shown the copy's dialog and the steps of the bar so far.
        copy, size = self.start_large_copy()
        self.stopped()
        self.pane.wait_until(lambda: RUNNING in self.pane.screen()
                             and 0 < self.pane.screen().count("\u2588") < 30,
                             "the copy's dialog with a bar partly filled")
        self.assertTrue(os.path.exists(copy) and os.path.getsize(copy) < size)
        # Made too small while it is stopped, the pane gets the notice while
        # the copy is still under way: the installer is let run a little at a
        # time, and each time stopped again before the pane is read.
        self.pane.tmux("resize-window", "-t", self.pane.TARGET, "-x", "70", "-y", "25")
        notice = "This screen needs a terminal of at least 80 columns"
        pid = self.pane.pid()
        while True:
            try:
                self.pane.wait_until(lambda: notice in self.pane.screen().replace("\n", " "),
                                     "the notice", 1.0)
                break
            except AssertionError:
                self.assertTrue(os.path.exists(copy), "the copy ended before the resize was seen")
                os.kill(pid, signal.SIGCONT)
                self.stopped()
        self.assertTrue(os.path.exists(copy) and os.path.getsize(copy) < size,
                        "the resize was shown only after the copy")
        self.pane.tmux("resize-window", "-t", self.pane.TARGET, "-x", "80", "-y", "25")
        os.kill(pid, signal.SIGCONT)
        self.assertEqual(self.pane.wait_ended(60), 0)
        self.assert_terminal_restored()

    def test_kill_during_a_copy_leaves_no_short_file_under_its_name(self):
        # SIGKILL gives the program no say: what is on the disk must be whole
        # under every name that counts, whenever it falls.
        complete = self.complete_installation()
        for delay in (0.0, 0.05, 0.2):
            with self.subTest(delay=delay):
                self.start_large_copy()
                time.sleep(delay)
                self.pane.send_signal(signal.SIGKILL)
                self.assertEqual(self.pane.wait_ended(), 128 + signal.SIGKILL)
                self.assert_files_whole(complete)

    def test_finished_installation_leaves_terminal_as_it_was(self):
        self.start(INSTALL_BIN)
        self.walk_to(len(DIALOGS))
        self.assertEqual(self.pane.wait_ended(), 0)
        self.assert_terminal_restored()
        self.assertIn("Install successfully !", self.pane.screen())


def process_state(pid):
    """The one-letter state /proc gives the process (\"T\": stopped)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def process_gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    return False


@unittest.skipUnless(INSTALL_BIN and MOUSETEST_BIN and shutil.which(TMUX),
                     "needs the programs and tmux")
class HangUpTest(unittest.TestCase):
    """The terminal goes away (its tmux server killed) under a program that
    ignores SIGHUP, as nohup starts it: the end of the terminal is the hang-up,
    and the program ends as SIGHUP ends it, leaving C: free for the next run."""

    # How SIGHUP comes to be ignored: by nohup, or by a shell's trap, whose
    # shell (also ignoring it) outlives the pane and writes down the status.
    STARTS = {
        "nohup": "nohup {program} > /dev/null 2>&1",
        "trap": "sh -c {inner}",
    }

    def setUp(self):
        self.machine = Machine(large_file="MTEST.EXE")
        self.addCleanup(self.machine.remove)
        self.files = tempfile.mkdtemp(prefix="driverdisk-hangup-")
        self.addCleanup(shutil.rmtree, self.files, True)

    def start(self, program, start):
        """A pane that runs `program` with SIGHUP ignored; the pane and the
        program's pid."""
        q = shlex.quote
        pid_file = os.path.join(self.files, "pid")
        self.status_file = os.path.join(self.files, "status")
        for stale in (pid_file, self.status_file):
            if os.path.exists(stale):
                os.remove(stale)
        run = "sh -c %s" % q("echo $$ > %s; exec %s" % (
            q(pid_file), tmux.env_command(program, self.machine.environment())))
        inner = q("trap '' HUP; %s; echo $? > %s.tmp; mv %s.tmp %s"
                  % (run, q(self.status_file), q(self.status_file), q(self.status_file)))
        pane = tmux.Pane("driverdisk-hangup-")
        self.addCleanup(pane.close)
        pane.start("cd %s; " % q(self.machine.a)
                   + self.STARTS[start].format(program=run, inner=inner),
                   options=[("status", "off")])
        wait_until(lambda: os.path.exists(pid_file) and open(pid_file).read().strip(),
                   "the program to start")
        with open(pid_file) as f:
            pid = int(f.read().strip())
        self.addCleanup(self.kill_orphan, pid)
        return pane, pid

    @staticmethod
    def kill_orphan(pid):
        """A program that outlived a failed case is ended, not left holding C:."""
        if not process_gone(pid):
            os.kill(pid, signal.SIGKILL)

    def hang_up(self, pane, pid, start):
        subprocess.run([TMUX, "-S", pane.socket, "kill-server"], capture_output=True)
        wait_until(lambda: process_gone(pid), "the program to end after the hang-up", 20)
        if start == "trap":
            wait_until(lambda: os.path.exists(self.status_file), "the shell's status line")
            with open(self.status_file) as f:
                self.assertEqual(int(f.read().strip()), 128 + signal.SIGHUP)

    def assert_next_run_installs(self):
        """C:'s lock is free and the machine whole: a next run installs."""
        pane, _ = self.start(INSTALL_BIN, "trap")
        for _, text, key in DIALOGS:
            pane.wait_for(text, 20)
            pane.keys(key)
        pane.wait_for("Install successfully !", 60)
        for name, directory in COPIED.items():
            self.assertEqual(self.machine.read(os.path.join(directory, name)),
                             self.machine.driver_files[name], name)
        self.assertIsNone(self.machine.read("INSTALL.JNL"), "the journal stays")

    def test_a_hang_up_ends_a_program_that_ignores_sighup(self):
        # (program, where it is when the terminal goes, how SIGHUP is ignored)
        cases = [
            (INSTALL_BIN, "port menu", "nohup"),
            (INSTALL_BIN, "port menu", "trap"),
            (INSTALL_BIN, "large copy", "trap"),
            (MOUSETEST_BIN, "testing", "nohup"),
            (MOUSETEST_BIN, "testing", "trap"),
        ]
        for program, where, start in cases:
            with self.subTest(program=os.path.basename(program), where=where, start=start):
                pane, pid = self.start(program, start)
                if where == "port menu":
                    pane.wait_for(DIALOGS[0][1], 20)
                elif where == "large copy":
                    self.answer_until_the_large_copy(pane)
                else:
                    pane.wait_until(lambda: pane.modes()["mouse_any_flag"] == "1",
                                    "the test screen", 20)
                self.hang_up(pane, pid, start)
                if program == INSTALL_BIN:
                    self.assert_next_run_installs()

    def answer_until_the_large_copy(self, pane):
        """Answers every dialog, then waits until the large copy is under way."""
        for _, text, key in DIALOGS:
            pane.wait_for(text, 20)
            pane.keys(key)
        copy = os.path.join(self.machine.c, "TALVORN", "MTEST.$$$")
        wait_until(lambda: os.path.exists(copy) and os.path.getsize(copy) > 0,
                   "the large copy under way", 20)

    def test_a_hang_up_in_the_middle_of_the_copies_undoes_the_run_before_the_end(self):
        # No second start: the program that lost its terminal undoes its own
        # run, as a failed one is undone, and ends as SIGHUP ends it.
        before = self.machine.snapshot()
        pane, pid = self.start(INSTALL_BIN, "trap")
        self.answer_until_the_large_copy(pane)
        self.hang_up(pane, pid, "trap")
        self.assertEqual(self.machine.snapshot(), before)
        self.assertIsNone(self.machine.read("INSTALL.JNL"), "the journal stays")
        self.assertFalse(os.path.exists(os.path.join(self.machine.c, "TALVORN")),
                         "the directory the check made stays")


@unittest.skipUnless(MOUSETEST_BIN and shutil.which(TMUX), "needs mousetest and tmux")
class MousetestSignalsTest(unittest.TestCase):
    def test_signal_while_testing_restores_terminal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
            with self.subTest(signal=sig.name):
                machine = Machine()
                pane = Pane(machine, MOUSETEST_BIN)
                try:
                    pane.run()
                    # The test screen is up once the program is waiting for Esc.
                    pane.wait_until(lambda: pane.modes()["mouse_any_flag"] == "1"
                                    or pane.modes()["alternate_on"] == "1",
                                    "the test screen")
                    time.sleep(0.2)
                    pane.send_signal(sig)
                    self.assertEqual(pane.wait_ended(), 128 + sig)
                    after = pane.modes()
                    self.assertEqual(after, pane.modes_before)
                    self.assertEqual(pane.stty("after"), pane.stty("before"))
                finally:
                    pane.close()
                    machine.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
