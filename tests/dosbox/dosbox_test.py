#!/usr/bin/env python3
"""The DOS executables in a real DOSBox, against the host build.

Each case plays one key script twice, each time on a fresh demo machine
(scripts/make-demo-machine.sh): with the host build in tmux, the reference,
and with the DOS executable started from the driver floppy
(scripts/make-floppy.sh) in DOSBox (tests/dosbox.py), C: then being a
mounted host folder. Afterwards both C: drives must hold the same names with
the same bytes, the ERRORLEVEL must be the host's exit status, and the
standard output must be the host's, with DOS's line ends.

Dates of copies are not compared: Debian's DOSBox 0.74 ignores the call that
sets a file's date and time (INT 21h 5701h) on mounted folders and images
alike, so a copy there carries the time it was written.

The script's screen checkpoints are waited for on the host, where the screen
is read; in DOSBox the keys go in at the pace the BIOS buffer takes them.

Usage: dosbox_test.py [unittest arguments]
  (DOS_BIN_DIR with INSTALL.EXE and MOUSETST.EXE; INSTALL_BIN, MOUSETEST_BIN,
   SOURCE_DIR and TMUX_PROGRAM as for tests/install)
Exits with status 77, CTest's skip, when the DOS executables were not built.
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import cases  # noqa: E402
from harness import dos_build  # noqa: E402
from harness import dosbox  # noqa: E402
from harness.demo import DemoMachine  # noqa: E402
from harness import texts  # noqa: E402

SOURCE_DIR = os.environ.get("SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from harness import tmux  # noqa: E402
from harness import steps  # noqa: E402
from harness.steps import field, installation, keys, on_dos_console, see  # noqa: E402
from harness.texts import (CONFIRMATION, DOS_DIALOG, PORT_MENU, WARNINGS,  # noqa: E402
                           WINDOWS_DIALOG, WINDOWS_QUESTION)

DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", "")
PROGRAMS = {"install": ("INSTALL_BIN", "INSTALL.EXE"),
            "mousetest": ("MOUSETEST_BIN", "MOUSETST.EXE")}
SKIP = 77


# A key script is a list of steps: ("keys", name, ...) with tmux key names,
# ("text", "C:\\DRV") typed as it stands, ("see", "text") a checkpoint that
# the screen shows once the keys before it have been taken.
class HostPane(tmux.Pane):
    """The host build of `program` in an 80x25 pane, started from A: of
    `machine`, its standard output into a file."""

    def __init__(self, program, machine):
        super().__init__("driverdisk-dosbox-host-")
        self.stdout_file = self.path("stdout")
        self.start(tmux.env_command(os.environ[PROGRAMS[program][0]],
                                            machine.environment())
                   + " > " + shlex.quote(self.stdout_file),
                   before="cd %s; " % shlex.quote(machine.a), options=[("status", "off")])

    def play(self, script):
        for step in script:
            if step[0] == "keys":
                self.keys(*step[1:])
            elif step[0] == "text":
                self.literal(step[1])
            else:
                self.wait_for(step[1])

    def result(self):
        status = self.wait_ended(30.0)
        with open(self.stdout_file, "rb") as f:
            return status, f.read()


class Floppy:
    """The driver floppy, laid out by scripts/make-floppy.sh from the DOS
    build, in a folder of its own: the sample disk with Windows drivers, as
    the demo machines of the host side have it, or with `windows` False the
    driver disk itself."""

    def __init__(self, windows=True):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-floppy-")
        self.image = os.path.join(self.dir, "driverdisk.img")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-floppy.sh")]
                       + (["--windows"] if windows else []) + [self.image, DOS_BIN_DIR],
                       check=True, capture_output=True)

    def without(self, name):
        """A copy of the image with `name` deleted from it (mtools)."""
        copy = os.path.join(self.dir, "without-" + name + ".img")
        shutil.copy(self.image, copy)
        subprocess.run(["mdel", "-i", copy, "::" + name], check=True, capture_output=True,
                       env=dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_SKIP_CHECK="1"))
        return copy

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class DosboxTestCase(unittest.TestCase):
    """Two fresh demo machines a case: `host` for the host build, `dos`,
    whose C: DOSBox mounts, for the DOS executable."""

    @classmethod
    def setUpClass(cls):
        cls.floppy = Floppy()

    @classmethod
    def tearDownClass(cls):
        cls.floppy.remove()

    def setUp(self):
        self.host = DemoMachine()
        self.dos = DemoMachine()
        self.image = self.floppy.image

    def tearDown(self):
        self.host.remove()
        self.dos.remove()

    def renew(self):
        """Fresh machines for the next row of a table of cases."""
        self.tearDown()
        self.setUp()

    def run_host(self, program, script):
        """The host build's exit status and standard output for `script`."""
        pane = HostPane(program, self.host)
        try:
            pane.play(script)
            return pane.result()
        finally:
            pane.close()

    def run_dos(self, program, script):
        """The DOS executable's ERRORLEVEL and standard output for `script`."""
        with dosbox.DosBox(self.image, self.dos.c) as box:
            box.start("A:\\" + PROGRAMS[program][1])
            for step in script:
                if step[0] == "keys":
                    box.keys(*step[1:])
                elif step[0] == "text":
                    box.literal(step[1])
                # DOSBox's screen is not read here: a checkpoint only orders
                # keys, which the BIOS buffer keeps in order anyway.
            return box.wait_ended()

    def assert_same_run(self, program, script):
        """Plays `script` on both machines: the same status, standard output
        and C: drive. Returns the host's status and standard output."""
        host = self.run_host(program, script)
        dos = self.run_dos(program, script)
        self.assertEqual(dos, (host[0], on_dos_console(host[1])),
                         "ERRORLEVEL and standard output against the host's")
        self.assert_same_c()
        return host

    def assert_same_c(self):
        host, dos = tmux.tree_contents(self.host.c), tmux.tree_contents(self.dos.c)
        self.assertEqual(sorted(dos), sorted(host), "names on C:")
        for name, data in host.items():
            self.assertEqual(dos[name], data, "C:\\" + name.replace("/", "\\"))


class InstallTest(DosboxTestCase):
    def assert_installed(self, result):
        """The host's run, the reference, did install."""
        self.assertEqual(result, (0, texts.READING + texts.CLOSING))

    def test_second_run_over_the_first(self):
        # The second run meets the first's copies, its .BAK files and its
        # AUTOEXEC.BAT lines.
        self.assert_installed(self.assert_same_run("install", installation("1", True)))
        self.assert_installed(self.assert_same_run("install", installation("3", True)))

    def test_f3_in_each_dialog_that_can_abort(self):
        walks = {
            "port menu": [see(PORT_MENU)],
            "DOS directory": [see(PORT_MENU), keys("Enter"), see(DOS_DIALOG)],
            # The DOS directory check has made C:\TALVORN by then.
            "Windows directory": [see(PORT_MENU), keys("Enter"), see(DOS_DIALOG),
                                  keys("Enter"), see(WINDOWS_QUESTION), keys("y"),
                                  see(WINDOWS_DIALOG)],
        }
        for dialog, walk in walks.items():
            with self.subTest(dialog=dialog):
                self.renew()
                result = self.assert_same_run("install", walk + [keys("F3")])
                self.assertEqual(result, (texts.ABORTED, texts.READING))

    def check_warning_then_a_good_directory(self, dialog, shown, typed, warning, good):
        """`typed` into the field of `dialog` (first showing `shown`) gets
        `warning`; once it is dismissed, `good` is typed over it and the
        installation goes on."""
        script = steps.warning_then_a_good_directory(dialog, shown, typed, warning, good)
        self.assert_installed(self.assert_same_run("install", script))

    def test_missing_install_inf(self):
        os.remove(os.path.join(self.host.a, "INSTALL.INF"))
        self.image = self.floppy.without("INSTALL.INF")
        result = self.assert_same_run("install", [])
        self.assertEqual(result, (0, b"INSTALL files missing. Run INSTALL from original disk.\n"))


def add_generated_cases():
    """The rows of the installation and warning tables, each its own test
    so that CTest runs them side by side (a DOSBox run that types a long
    script takes some 13 s)."""
    for port, name in (("1", "com1"), ("2", "com2"), ("3", "ps2")):
        for windows in (True, False):
            def installs(self, port=port, windows=windows):
                self.assert_installed(self.assert_same_run("install", installation(port, windows)))
            setattr(InstallTest, "test_full_installation_%s_%s_windows"
                    % (name, "with" if windows else "without"), installs)
    for name, row in WARNINGS.items():
        def warns(self, row=row):
            self.check_warning_then_a_good_directory(*row)
        setattr(InstallTest, "test_warning_then_a_good_directory_" + name, warns)


add_generated_cases()


class ScreenTest(DosboxTestCase):
    """DOSBox's screen read back through the calibration screen
    (tests/harness/dosbox_screen.py), against the host's terminal."""

    def setUp(self):
        super().setUp()
        self.calibration_program = dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE")

    def test_port_menu_and_directory_field_as_the_host_shows_them(self):
        host = HostPane("install", self.host)
        try:
            host.play([see(PORT_MENU)])
            host_menu = host.rows()
            host.play([keys("Enter"), see(DOS_DIALOG)])
            host_cursor = tuple(int(v) + 1 for v in host.display("#{cursor_y} #{cursor_x}").split())
            host.play([keys("F3")])
            host_status = host.result()[0]
        finally:
            host.close()
        with dosbox.DosBox(self.image, self.dos.c,
                                   calibration_program=self.calibration_program) as box:
            box.start("A:\\INSTALL.EXE")
            box.open_gate()
            menu = box.wait_for(PORT_MENU).text().split("\n")
            # The rows of plain text, and the window's inside on the item rows.
            for row in (2, 3, 21, 22):
                self.assertEqual(menu[row - 1].rstrip(), host_menu[row - 1].rstrip(), row)
            for row in (11, 12, 13):
                self.assertEqual(menu[row - 1][17:62], host_menu[row - 1][17:62], row)
            box.keys("Enter")
            # The field's cursor blinks: read until it is caught where the
            # host has it. Until the field is drawn a picture may catch it
            # where the help line left it (seen in DOSBox under load).
            for _ in range(20):
                screen = box.wait_for(DOS_DIALOG)
                cursor = [(r + 1, c + 1) for r, row in enumerate(screen.cells)
                          for c, cell in enumerate(row) if cell.cursor()]
                if cursor == [host_cursor]:
                    break
            self.assertEqual(cursor, [host_cursor])
            self.assertEqual(host_cursor, (12, 25 + len("C:\\TALVORN")))
            box.keys("F3")
            self.assertEqual(box.wait_ended()[0], host_status)


class MousetestTest(DosboxTestCase):
    def test_ends_on_escape(self):
        status, output = self.assert_same_run(
            "mousetest", [see(">>>> Press ESC key to quit <<<<"), keys("Escape")])
        self.assertEqual((status, output), (0, b"Thanks for using this mouse testing program ....\n"))


if __name__ == "__main__":
    cases.skip_unless_built(DOS_BIN_DIR, [exe for _, exe in PROGRAMS.values()])
    unittest.main()
