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

Usage: signals_test.py (INSTALL_BIN, MOUSETEST_BIN and TMUX in the environment)
"""

import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

INSTALL_BIN = os.environ.get("INSTALL_BIN", "")
MOUSETEST_BIN = os.environ.get("MOUSETEST_BIN", "")
TMUX = os.environ.get("TMUX_PROGRAM", "tmux")

# The terminal modes a program may switch on; all must be off (cursor on) after.
PANE_FLAGS = ("alternate_on", "cursor_flag", "keypad_cursor_flag", "keypad_flag",
              "mouse_any_flag", "mouse_all_flag", "mouse_button_flag",
              "mouse_standard_flag", "mouse_sgr_flag", "mouse_utf8_flag",
              "insert_flag", "origin_flag")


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
        return {"DOS_DRIVE_A": self.a, "DOS_DRIVE_C": self.c, "DOS_CWD": "A:\\",
                "DOS_ENV_PATH": "C:\\WINDOWS;C:\\DOS", "DOS_SPEAKER": "off",
                "TERM": "tmux-256color", "LANG": "C.UTF-8", "ESCDELAY": "25"}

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


class Pane:
    """One tmux server with one 80x25 pane that runs `program` under sh."""

    def __init__(self, machine, program):
        self.machine = machine
        self.socket = "driverdisk-hardening-%d-%d" % (os.getpid(), time.monotonic_ns())
        d = machine.root
        self.pid_file = os.path.join(d, "pid")
        self.status_file = os.path.join(d, "status")
        self.go_file = os.path.join(d, "go")
        env = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in machine.environment().items())
        # The program replaces a sh that wrote its pid, so the pid is the program's.
        script = (
            "stty -g > {d}/stty.before; "
            "while [ ! -e {go} ]; do sleep 0.02; done; "
            "cd {a}; env {env} sh -c 'echo $$ > {pid}; exec {prog}'; "
            "echo $? > {status}.tmp; stty -g > {d}/stty.after; mv {status}.tmp {status}; "
            "exec sleep 600"
        ).format(d=shlex.quote(d), go=shlex.quote(self.go_file), a=shlex.quote(machine.a),
                 env=env, pid=shlex.quote(self.pid_file), prog=shlex.quote(program),
                 status=shlex.quote(self.status_file))
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "h",
                  "sh -c " + shlex.quote(script))
        self.tmux("set-option", "-g", "status", "off")
        self.socket_path = self.tmux("display", "-p", "#{socket_path}").strip()
        wait_until(lambda: os.path.exists(os.path.join(d, "stty.before")), "the pane's shell")
        self.flags_before = self.flags()

    def tmux(self, *args):
        return subprocess.run([TMUX, "-L", self.socket, "-f", "/dev/null", *args],
                              check=True, capture_output=True, text=True).stdout

    def start(self):
        open(self.go_file, "w").close()
        wait_until(lambda: os.path.exists(self.pid_file) and read_text(self.pid_file),
                   "the program to start")
        self.pid = int(read_text(self.pid_file))

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "h")

    def wait_for(self, text, timeout=10.0):
        wait_until(lambda: text in self.screen(), repr(text) + " on screen", timeout,
                   lambda: self.screen())

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "h", *keys)

    def flags(self):
        form = " ".join("#{%s}" % f for f in PANE_FLAGS)
        return dict(zip(PANE_FLAGS, self.tmux("display", "-p", "-t", "h", form).split()))

    def wait_ended(self, timeout=10.0):
        wait_until(lambda: os.path.exists(self.status_file), "the program to end", timeout,
                   lambda: self.screen())
        return int(read_text(self.status_file))

    def stty(self, which):
        return read_text(os.path.join(self.machine.root, "stty." + which))

    def close(self):
        subprocess.run([TMUX, "-L", self.socket, "kill-server"], capture_output=True)
        if self.socket_path and os.path.exists(self.socket_path):
            os.unlink(self.socket_path)


def read_text(path):
    with open(path) as f:
        return f.read().strip()


def wait_until(condition, what, timeout=10.0, describe=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.02)
    detail = ("\n" + describe()) if describe else ""
    raise AssertionError("timed out waiting for " + what + detail)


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
        self.pane.start()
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
        after = self.pane.flags()
        self.assertEqual(after, self.pane.flags_before, "terminal modes left behind")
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
        self.assertEqual(self.pane.wait_ended(20), 0)
        files = self.machine.snapshot()
        self.clear()
        for rel, old in SYSTEM_FILES.values():
            self.assertNotEqual(files.get(os.path.normpath(rel)), old,
                                rel + " unchanged by a finished installation")
        return files

    def test_signal_in_each_dialog_restores_terminal_and_touches_no_file(self):
        for stage, (name, _, _) in enumerate(DIALOGS):
            for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                with self.subTest(dialog=name, signal=sig.name):
                    self.fresh_machine()
                    self.start(INSTALL_BIN)
                    self.walk_to(stage)
                    os.kill(self.pane.pid, sig)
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
                    os.kill(self.pane.pid, sig)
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
                os.kill(self.pane.pid, sig)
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
                self.fresh_machine(large_file="MTEST.EXE")
                self.start(INSTALL_BIN)
                self.walk_to(len(DIALOGS) - 1)
                self.pane.keys(DIALOGS[-1][2])
                copy = os.path.join(self.machine.c, "TALVORN", "MTEST.EXE")
                size = len(self.machine.driver_files["MTEST.EXE"])
                wait_until(lambda: os.path.exists(copy) and 0 < os.path.getsize(copy) < size,
                           "the large copy under way", 20)
                os.kill(self.pane.pid, sig)
                self.assert_ended_by(sig)
                self.assert_terminal_restored()
                self.assert_files_whole(complete)

    def test_second_request_ends_at_once_and_restores_terminal(self):
        self.fresh_machine(large_file="MTEST.EXE")
        self.start(INSTALL_BIN)
        self.walk_to(len(DIALOGS) - 1)
        self.pane.keys(DIALOGS[-1][2])
        copy = os.path.join(self.machine.c, "TALVORN", "MTEST.EXE")
        size = len(self.machine.driver_files["MTEST.EXE"])
        wait_until(lambda: os.path.exists(copy) and 0 < os.path.getsize(copy) < size,
                   "the large copy under way", 20)
        os.kill(self.pane.pid, signal.SIGTERM)
        time.sleep(0.05)  # two signals sent together arrive as one
        os.kill(self.pane.pid, signal.SIGTERM)
        self.assertEqual(self.pane.wait_ended(2.0), 128 + signal.SIGTERM)
        self.assertLess(os.path.getsize(copy), size, "the first request was not kept waiting")
        self.assert_terminal_restored()

    def test_finished_installation_leaves_terminal_as_it_was(self):
        self.start(INSTALL_BIN)
        self.walk_to(len(DIALOGS))
        self.assertEqual(self.pane.wait_ended(20), 0)
        self.assert_terminal_restored()
        self.assertIn("Install successfully !", self.pane.screen())


@unittest.skipUnless(MOUSETEST_BIN and shutil.which(TMUX), "needs mousetest and tmux")
class MousetestSignalsTest(unittest.TestCase):
    def test_signal_while_testing_restores_terminal(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
            with self.subTest(signal=sig.name):
                machine = Machine()
                pane = Pane(machine, MOUSETEST_BIN)
                try:
                    pane.start()
                    # The test screen is up once the program is waiting for Esc.
                    wait_until(lambda: pane.flags()["mouse_any_flag"] == "1"
                               or pane.flags()["alternate_on"] == "1",
                               "the test screen", 10, pane.screen)
                    time.sleep(0.2)
                    os.kill(pane.pid, sig)
                    self.assertEqual(pane.wait_ended(), 128 + sig)
                    after = pane.flags()
                    self.assertEqual(after, pane.flags_before)
                    self.assertEqual(pane.stty("after"), pane.stty("before"))
                finally:
                    pane.close()
                    machine.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
