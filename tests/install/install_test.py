#!/usr/bin/env python3
"""The real `install` in a real terminal (tmux), on the demo machine.

Each case lays out a fresh demo machine (scripts/make-demo-machine.sh) in a
temporary folder, runs the installer from drive A: in an 80x25 pane of a tmux
server of its own, drives it with keys, and then checks the host files byte for
byte: what an installation writes, and that an aborted run changed nothing but
the directory that the DOS directory check creates. The installer's standard
output goes to a file (its screen is the terminal), so the closing lines are
checked to the byte.

Usage: install_test.py [unittest arguments]
  (INSTALL_BIN and TMUX_PROGRAM in the environment)
"""

import os
import shlex
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import tmux  # noqa: E402
from harness.demo import DemoMachine as Machine, read_bytes  # noqa: E402
from harness.texts import (ABORTED, CLOSING, CONFIRMATION, DESCRIPTIONS,  # noqa: E402
                           DOS_DIALOG, DOS_FILES, DRIVE_IN_USE, EXPECTED_SETUP_INF, FAILED,
                           PORT_KEYS, PORT_MENU, READING, WINDOWS_DIALOG, WINDOWS_FILES,
                           WINDOWS_QUESTION, expected_autoexec, expected_system_ini)

INSTALL_BIN = os.environ.get("INSTALL_BIN", "")

def dates(root):
    """The last-write time of every file under root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root)] = os.stat(path).st_mtime_ns
    return found


class Pane(tmux.Pane):
    """An 80x25 pane running the installer from A: on `machine`, its standard
    output into a file unless `redirect_output` is off."""

    def __init__(self, machine, redirect_output=True):
        super().__init__("driverdisk-install-")
        self.stdout_file = self.path("stdout")
        redirect = " > " + shlex.quote(self.stdout_file) if redirect_output else ""
        self.start(tmux.env_command(INSTALL_BIN, machine.environment()) + redirect,
                   before="cd %s; " % shlex.quote(machine.a), options=[("status", "off")])

    def type(self, text):
        """Empties the 30-wide field and types `text`."""
        self.keys(*(["BSpace"] * 30))
        self.literal(text)

    def wait_result(self, timeout=15.0):
        """The exit status and the standard output, once the installer ends."""
        status = self.wait_ended(timeout)
        with open(self.stdout_file, "rb") as f:
            return status, f.read()




class InstallTest(unittest.TestCase):
    def setUp(self):
        if not INSTALL_BIN:
            self.skipTest("INSTALL_BIN is not set")
        self.machine = Machine()
        self.pane = None

    def tearDown(self):
        if self.pane:
            self.pane.close()
        self.machine.remove()

    def start(self):
        self.pane = Pane(self.machine)
        self.pane.wait_for(PORT_MENU)
        return self.pane

    def choose_port(self, port):
        self.pane.keys(*PORT_KEYS[port], "Enter")
        self.pane.wait_for(DOS_DIALOG)

    def assert_only_changed(self, changed):
        """C: holds what it held before, plus or instead of `changed`."""
        after = self.machine.snapshot()
        expected = dict(self.machine.before)
        expected.update(changed)
        self.assertEqual(sorted(after), sorted(expected))
        for rel, data in expected.items():
            self.assertEqual(after[rel], data, rel)

    def assert_installed(self, port, windows):
        a = self.machine.a
        changed = {"TALVORN": None, "AUTOEXEC.BAT": expected_autoexec(port),
                   "AUTOEXEC.BAK": self.machine.before["AUTOEXEC.BAT"]}
        for name in DOS_FILES:
            changed["TALVORN/" + name] = read_bytes(os.path.join(a, name))
        if windows:
            changed["WINDOWS/SYSTEM.INI"] = expected_system_ini(port)
            changed["WINDOWS/SYSTEM.BAK"] = self.machine.before["WINDOWS/SYSTEM.INI"]
            changed["WINDOWS/SYSTEM/SETUP.INF"] = EXPECTED_SETUP_INF
            changed["WINDOWS/SYSTEM/SETUP.BAK"] = self.machine.before["WINDOWS/SYSTEM/SETUP.INF"]
            for name in WINDOWS_FILES:
                changed["WINDOWS/SYSTEM/" + name] = read_bytes(os.path.join(a, name))
        self.assert_only_changed(changed)
        # Copies carry their source's date and time.
        for name in DOS_FILES + (WINDOWS_FILES if windows else ()):
            target = os.path.join(self.machine.c, "TALVORN" if name in DOS_FILES
                                  else "WINDOWS/SYSTEM", name)
            self.assertEqual(int(os.stat(target).st_mtime),
                             int(os.stat(os.path.join(a, name)).st_mtime), name)

    def test_full_installation_on_each_port_with_and_without_windows(self):
        for port in ("1", "2", "3"):
            for windows in (True, False):
                with self.subTest(port=port, windows=windows):
                    if self.pane:
                        self.pane.close()
                        self.machine.remove()
                        self.machine = Machine()
                    pane = self.start()
                    self.choose_port(port)
                    pane.keys("Enter")
                    pane.wait_for(WINDOWS_QUESTION)
                    if windows:
                        pane.keys("y")
                        pane.wait_for(WINDOWS_DIALOG)
                        pane.keys("Enter")
                    else:
                        pane.keys("n")
                    pane.wait_for(CONFIRMATION)
                    screen = pane.screen()
                    self.assertIn("1. " + DESCRIPTIONS[port], screen)
                    self.assertIn("2. DOS Path     : C:\\TALVORN", screen)
                    self.assertIn("3. Windows Path : " + ("C:\\WINDOWS" if windows else "<NONE>"),
                                  screen)
                    pane.keys("y")
                    pane.wait_for("Please wait while copying files !")
                    status, output = pane.wait_result()
                    self.assertEqual(status, 0)
                    self.assertEqual(output, READING + CLOSING)
                    self.assert_installed(port, windows)

    def test_the_driver_disk_asks_no_windows_question(self):
        # The disk itself names no Windows driver: the DOS directory leads
        # straight to the confirmation, which shows <NONE> for Windows.
        self.machine.remove()
        self.machine = Machine(windows=False)
        pane = self.start()
        self.choose_port("3")
        pane.keys("Enter")
        pane.wait_for(CONFIRMATION)
        screen = pane.screen()
        self.assertNotIn(WINDOWS_QUESTION, screen)
        self.assertIn("3. Windows Path : <NONE>", screen)
        pane.keys("y")
        status, output = pane.wait_result()
        self.assertEqual(status, 0)
        self.assertEqual(output, READING + CLOSING)
        self.assert_installed("3", False)

    def test_no_at_the_confirmation_then_a_second_pass(self):
        pane = self.start()
        self.choose_port("2")
        pane.type("C:\\DRV")
        pane.keys("Enter")
        pane.wait_for(WINDOWS_QUESTION)
        pane.keys("y")
        pane.wait_for(WINDOWS_DIALOG)
        pane.keys("Enter")
        pane.wait_for("1. TALVORN install on COM2")
        pane.keys("n")
        pane.wait_for(PORT_MENU)
        self.choose_port("1")
        pane.wait_for("C:\\DRV" + "." * 24)  # the field shows what was entered
        pane.type("C:\\TALVORN")
        pane.keys("Enter")
        pane.wait_for(WINDOWS_QUESTION)
        pane.keys("y")
        pane.wait_for(WINDOWS_DIALOG)
        pane.keys("Enter")
        pane.wait_for("1. TALVORN install on COM1")
        pane.keys("Y")
        status, output = pane.wait_result()
        self.assertEqual((status, output), (0, READING + CLOSING))
        # The first pass's directory, made by the check and left empty, went
        # when the second was made.
        self.assert_installed("1", True)

    def test_f3_in_each_dialog_that_can_abort(self):
        # (keys up to the dialog, whether C:\TALVORN stood before); the
        # directory the DOS directory check made goes with the abort, one that
        # stood stays.
        walks = {
            "port menu": ([], False),
            "DOS directory": ([["Enter"], DOS_DIALOG], False),
            "Windows directory": ([["Enter"], DOS_DIALOG, ["Enter"], WINDOWS_QUESTION, ["y"],
                                   WINDOWS_DIALOG], False),
            "Windows directory, C:\\TALVORN there before": (
                [["Enter"], DOS_DIALOG, ["Enter"], WINDOWS_QUESTION, ["y"], WINDOWS_DIALOG], True),
        }
        for dialog, (walk, stood) in walks.items():
            with self.subTest(dialog=dialog):
                if self.pane:
                    self.pane.close()
                    self.machine.remove()
                    self.machine = Machine()
                if stood:
                    os.makedirs(os.path.join(self.machine.c, "TALVORN"))
                    self.machine.before = self.machine.snapshot()
                pane = self.start()
                for step in walk:
                    if isinstance(step, list):
                        pane.keys(*step)
                    else:
                        pane.wait_for(step)
                pane.keys("F3")
                status, output = pane.wait_result()
                self.assertEqual(status, ABORTED)
                self.assertEqual(output, READING)
                self.assert_only_changed({})
                # The pane is left with the cleared screen and nothing printed.
                self.assertEqual(pane.screen().strip(), "")

    def test_y_n_questions_ignore_f3(self):
        pane = self.start()
        pane.keys("Enter")
        pane.wait_for(DOS_DIALOG)
        pane.keys("Enter")
        pane.wait_for(WINDOWS_QUESTION)
        # Each answer after the ignored keys shows they were read and did
        # nothing: an F3 that acted would have ended the installer first.
        # (Esc goes first: an Esc with a letter right after it is Alt and
        # that letter, but with F3's sequence after it, a key of its own.)
        pane.keys("Escape", "F3", "n")
        pane.wait_for(CONFIRMATION)
        pane.keys("F3", "n")
        pane.wait_for(PORT_MENU)
        pane.keys("F3")
        self.assertEqual(pane.wait_result()[0], ABORTED)

    def test_every_warning_of_the_directory_checks(self):
        # (typed directory, warning, settings, what stays on C: after the abort)
        cases = [
            ("A:\\TALVORN", "Cannot install to floppy disk!", {}, {}),
            ("B:", "Cannot install to floppy disk!", {}, {}),
            ("\\TALVORN", "Cannot install to floppy disk!", {}, {}),  # run from A:
            ("C:\\123456789", "The specified directory name is invalid !", {}, {}),
            ("C:\\TALVORN.DIR", "The specified directory name is invalid !", {}, {}),
            # A drive's root would make the AUTOEXEC.BAT rewrite drop every
            # line that names the drive.
            ("C:\\", "The specified directory name is invalid !", {}, {}),
            ("C:\\MISSING\\TALVORN", "Cannot create the specified directory !", {}, {}),
            ("C:\\TALVORN", "You do not have enough free disk space.", {"DOS_FREE_C": "9000"},
             {}),
        ]
        for typed, warning, settings, stays in cases:
            with self.subTest(typed=typed):
                if self.pane:
                    self.pane.close()
                    self.machine.remove()
                    self.machine = Machine()
                self.machine.settings = settings
                pane = self.start()
                self.choose_port("1")
                pane.type(typed)
                pane.keys("Enter")
                pane.wait_for(warning)
                self.assertIn("<<< Press any key to continue >>>", pane.screen())
                pane.keys("Space")
                pane.wait_until(lambda: warning not in pane.screen(), "the warning to close")
                # Offered again, less a trailing backslash.
                shown = typed[:-1] if typed.endswith("\\") else typed
                pane.wait_for(shown + "." * (30 - len(shown)))
                pane.keys("F3")
                status, output = pane.wait_result()
                self.assertEqual((status, output), (ABORTED, READING))
                self.assert_only_changed(stays)

    def test_windows_directory_without_system_ini(self):
        pane = self.start()
        self.choose_port("1")
        pane.keys("Enter")
        pane.wait_for(WINDOWS_QUESTION)
        pane.keys("y")
        pane.wait_for(WINDOWS_DIALOG)
        pane.type("C:\\DOS\\")
        pane.keys("Enter")
        pane.wait_for("The specified windows directory does not exist !")
        pane.keys("x")
        pane.wait_for("C:\\DOS" + "." * 24)
        pane.type("C:\\WINDOWS")
        pane.keys("Enter")
        pane.wait_for("3. Windows Path : C:\\WINDOWS")
        pane.keys("y")
        status, output = pane.wait_result()
        self.assertEqual((status, output), (0, READING + CLOSING))
        self.assert_installed("1", True)

    def test_windows_directory_comes_from_win_com_on_the_dos_path(self):
        win31 = os.path.join(self.machine.c, "WIN31")
        os.makedirs(win31)
        with open(os.path.join(win31, "WIN.COM"), "wb") as f:
            f.write(b"\xc3")
        self.machine.before = self.machine.snapshot()
        self.machine.settings = {"DOS_ENV_PATH": "C:\\DOS;;C:\\WIN31\\;C:\\WINDOWS"}
        pane = self.start()
        self.choose_port("1")
        pane.keys("Enter")
        pane.wait_for(WINDOWS_QUESTION)
        pane.keys("y")
        pane.wait_for("C:\\WIN31" + "." * 22)
        # No SYSTEM.INI there: refused; the user aborts.
        pane.keys("Enter")
        pane.wait_for("The specified windows directory does not exist !")
        pane.keys("Enter")
        pane.wait_for("C:\\WIN31" + "." * 22)
        pane.keys("F3")
        self.assertEqual(pane.wait_result(), (ABORTED, READING))
        self.assert_only_changed({})

    def test_closing_lines_on_the_terminal(self):
        """Without a redirection the closing lines land on the terminal after
        the interface is gone."""
        self.pane = pane = Pane(self.machine, redirect_output=False)
        pane.wait_for(PORT_MENU)
        pane.walk([("Enter", DOS_DIALOG), ("Enter", WINDOWS_QUESTION), ("n", CONFIRMATION)])
        pane.keys("y")
        self.assertEqual(pane.wait_ended(15.0), 0)
        lines = pane.screen().split("\n")
        tail = [line.rstrip() for line in lines]
        while tail and not tail[-1]:
            tail.pop()
        # The start-up line stays above; eight line ends, then the two messages
        # each after a line end of its own.
        start = tail.index("Reading INSTALL.INF ....")
        self.assertEqual(tail[start + 1:], [""] * 9 + [
            "Install successfully !", "", "Please reboot your system to load the driver."])


    def test_a_failed_installation_says_so_and_puts_the_boot_files_back(self):
        """An old read-only driver in the DOS directory can't be replaced: the
        run goes on, then undoes itself, names the file and ends with its own
        status. Every file on C: is as it was, bytes and dates, with nothing
        left beside them."""
        old_driver = os.path.join(self.machine.c, "TALVORN", "TALVORN.COM")
        os.makedirs(os.path.dirname(old_driver))
        with open(old_driver, "wb") as f:
            f.write(b"an old driver")
        os.chmod(old_driver, 0o444)
        self.machine.before = self.machine.snapshot()
        before_dates = dates(self.machine.c)
        pane = self.start()
        pane.walk([("Enter", DOS_DIALOG), ("Enter", WINDOWS_QUESTION), ("y", WINDOWS_DIALOG),
                   ("Enter", CONFIRMATION), ("y", "Please wait while copying files !")])
        status, output = pane.wait_result()
        self.assertEqual(status, FAILED)
        self.assertEqual(output, READING + b"\n" * 8 + b"\nInstallation failed !\n"
                         b"\nThese files could not be installed:\n  C:\\TALVORN\\TALVORN.COM\n"
                         b"    access denied\n"
                         b"\nThe boot files were left as they were.\n\r")
        self.assertNotIn("Install successfully", pane.screen())
        self.assertEqual(self.machine.snapshot(), self.machine.before)
        self.assertEqual(dates(self.machine.c), before_dates)

    def test_a_second_installer_on_the_same_drive_c_ends_at_once(self):
        self.start()
        second = Pane(self.machine)
        try:
            status, output = second.wait_result(10.0)
            self.assertEqual(status, DRIVE_IN_USE)
            self.assertEqual(output, b"")
            # Broken to 80 columns where the host path makes it longer.
            self.assertIn("is in use by another installer", " ".join(second.screen().split()))
        finally:
            second.close()
        self.assertEqual(self.machine.snapshot(), self.machine.before)
        # The first one goes on as if nothing had happened.
        self.pane.keys("F3")
        self.assertEqual(self.pane.wait_result(), (ABORTED, READING))


if __name__ == "__main__":
    unittest.main()
