#!/usr/bin/env python3
"""INSTALL.EXE on DOS (DOSBox-X, tests/dosboxx) against the host build, on
what the issue of crash consistency and fixed memory is about:

- an installation killed between AUTOEXEC.BAT's two renames by the real host
  installer (strace's fault injection) leaves C: with AUTOEXEC.BAK,
  AUTOEXEC.NEW, the journal and no AUTOEXEC.BAT; INSTALL.EXE on that C:
  undoes it, says so in one line, and installs with the user's lines kept;
- boot files with very long lines (a 4,500-character REM line, a SYSTEM.INI
  ending in a 4 KB cluster of zero bytes, a 7,000-character comment in
  SETUP.INF) install on DOS within its fixed heap, byte for byte as the host
  build installs them.

The heap log's peak is checked against the heap's size.

Usage: dos_recovery_test.py [unittest arguments]
  (DOS_BIN_DIR, SOURCE_DIR, INSTALL_BIN, TMUX_PROGRAM in the environment)
Exits with status 77, CTest's skip, without the DOS executables or DOSBox-X.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "dosboxx"))
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import dos_build  # noqa: E402
from harness import dosboxx  # noqa: E402
from harness.demo import DemoMachine  # noqa: E402
from harness import fat_image  # noqa: E402
import kill_sweep_test  # noqa: E402
from harness.texts import (EXPECTED_SETUP_INF, expected_autoexec,  # noqa: E402
                           expected_system_ini)

SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", os.path.join(SOURCE_DIR, "build", "dos", "bin"))
SKIP = 77
UNDONE = b"An interrupted installation was undone: the files are as they were before it.\r\n"
SYSTEM_FILES = ("AUTOEXEC.BAT", "WINDOWS/SYSTEM.INI", "WINDOWS/SYSTEM/SETUP.INF")


def install_on_dos(test, c_folder):
    """INSTALL.EXE from the disk image on a FAT image of `c_folder`, walked
    through COM1, the default DOS directory, Windows and its found directory;
    (ERRORLEVEL, standard output, C:'s tree, heap log lines)."""
    c = fat_image.make(os.path.join(test.dir, "c.img"), c_folder)
    with dosboxx.DosBoxX(
            {"a": test.floppy, "c": c},
            calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE")) as box:
        box.start("A:\\INSTALL.EXE")
        box.wait_for("Mouse Port Selection")
        box.keys("Enter")
        box.wait_for("C:\\TALVORN")
        box.keys("Enter")
        box.wait_for("for Windows ? (Y/N)")
        box.keys("y")
        box.wait_for("Where is your Windows Directory")
        box.keys("Enter")
        box.wait_for("settings correct ? (Y/N)")
        box.keys("y")
        status, stdout = box.wait_ended(timeout=120)
        return status, stdout, box.drive_tree("c"), box.heap_lines()


class DosRecovery(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-dos-recovery-")
        self.floppy = os.path.join(self.dir, "a.img")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-floppy.sh"), "--windows",
                        self.floppy, DOS_BIN_DIR], check=True, capture_output=True)
        self.machines = []

    def tearDown(self):
        for machine in self.machines:
            machine.remove()
        shutil.rmtree(self.dir, ignore_errors=True)

    def machine(self):
        machine = DemoMachine()
        self.machines.append(machine)
        return machine

    def assert_heap_fits(self, lines):
        found = [re.match(r"INSTALL(?:\.EXE)? peak=(\d+) size=(\d+)$", line) for line in lines]
        found = [match for match in found if match]
        self.assertTrue(found, lines)
        for match in found:
            self.assertLess(int(match.group(1)), int(match.group(2)), match.group(0))
            print(match.group(0))

    def test_a_run_killed_between_the_renames_on_the_host_is_undone_on_dos(self):
        if not kill_sweep_test.INSTALL_BIN or not shutil.which("strace"):
            self.skipTest("needs the host installer (INSTALL_BIN) and strace")
        machine = self.machine()
        user_autoexec = kill_sweep_test.read_bytes(os.path.join(machine.c, "AUTOEXEC.BAT"))
        # The first rename of the run moves AUTOEXEC.BAT to AUTOEXEC.BAK; the
        # kill comes at the second, AUTOEXEC.NEW to AUTOEXEC.BAT.
        kill_sweep_test.install(machine, ["-o", "/dev/null", "-e",
                                          "inject=renameat2:signal=SIGKILL:when=2"])
        left = sorted(os.listdir(machine.c))
        self.assertNotIn("AUTOEXEC.BAT", left)
        for name in ("AUTOEXEC.BAK", "AUTOEXEC.NEW", "INSTALL.JNL"):
            self.assertIn(name, left)

        status, stdout, tree, heap = install_on_dos(self, machine.c)
        self.assertEqual(status, 0, stdout)
        self.assertTrue(stdout.startswith(UNDONE + b"Reading INSTALL.INF ....\r\n"), stdout)
        self.assertIn(b"Install successfully !\r\n", stdout)
        self.assertEqual(tree["AUTOEXEC.BAT"].data, expected_autoexec("1"))
        self.assertEqual(tree["AUTOEXEC.BAK"].data, user_autoexec)
        self.assertEqual(tree["WINDOWS/SYSTEM.INI"].data, expected_system_ini("1"))
        self.assertEqual(tree["WINDOWS/SYSTEM/SETUP.INF"].data, EXPECTED_SETUP_INF)
        self.assertEqual(kill_sweep_test.strays_among(tree), [])
        self.assert_heap_fits(heap)

    def test_long_lines_install_on_dos_as_on_the_host(self):
        if not kill_sweep_test.INSTALL_BIN:
            self.skipTest("needs the host installer (INSTALL_BIN)")
        host = self.machine()
        dos = self.machine()
        for machine in (host, dos):
            c = machine.c
            with open(os.path.join(c, "AUTOEXEC.BAT"), "ab") as f:
                f.write(b"REM " + b"x" * 4500 + b"\r\nREM C:\\TALVORN in a long line " +
                        b"y" * 300 + b"\r\n")
            with open(os.path.join(c, "WINDOWS", "SYSTEM.INI"), "ab") as f:
                f.write(b"\0" * 4096)
            with open(os.path.join(c, "WINDOWS", "SYSTEM", "SETUP.INF"), "ab") as f:
                f.write(b"; " + b"z" * 7000 + b"\r\n")
        status, output = kill_sweep_test.install(host)
        self.assertEqual(status, 0, output)
        status, stdout, tree, heap = install_on_dos(self, dos.c)
        self.assertEqual(status, 0, stdout)
        self.assertIn(b"Install successfully !\r\n", stdout)
        for rel in SYSTEM_FILES:
            with open(os.path.join(host.c, rel), "rb") as f:
                self.assertEqual(tree[rel].data, f.read(), rel)
        self.assert_heap_fits(heap)


if __name__ == "__main__":
    why = dosboxx.available()
    if why or not os.path.isfile(dos_build.program(DOS_BIN_DIR, "INSTALL.EXE")):
        print("skipped: %s" % (why or "the DOS executables were not built (no INSTALL.EXE in %r)"
                               % DOS_BIN_DIR))
        sys.exit(SKIP)
    unittest.main(verbosity=2)
