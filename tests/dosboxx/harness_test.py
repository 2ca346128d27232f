#!/usr/bin/env python3
"""The DOSBox-X harness itself, on the real INSTALL.EXE: keys reach the
program, the screen reads back as cells, the ERRORLEVEL and the standard
output come back, and a FAT image keeps the date and time the program gives
a copy (INT 21h 5701h), which Debian's DOSBox does not.

Usage: harness_test.py [unittest arguments]  (DOS_BIN_DIR, SOURCE_DIR)
Exits with status 77, CTest's skip, without the DOS executables or DOSBox-X.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import dos_build  # noqa: E402
from harness import dosboxx  # noqa: E402
from harness import fat_image  # noqa: E402

SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", os.path.join(SOURCE_DIR, "build", "dos", "bin"))
SKIP = 77


class HarnessTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-dosboxx-test-")
        self.floppy = os.path.join(self.dir, "a.img")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-floppy.sh"), "--windows",
                        self.floppy, DOS_BIN_DIR], check=True, capture_output=True)
        machine = os.path.join(self.dir, "machine")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-demo-machine.sh"), machine],
                       check=True, capture_output=True)
        self.c = fat_image.make(os.path.join(self.dir, "c.img"), os.path.join(machine, "c"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def box(self, **options):
        return dosboxx.DosBoxX(
            {"a": self.floppy, "c": options.pop("c", self.c)},
            calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE"), **options)

    @staticmethod
    def install_without_windows(box):
        """The dialogs answered with their defaults, no Windows, confirmed."""
        box.start("A:\\INSTALL.EXE")
        for shown, key in (("Mouse Port Selection", "Enter"), ("C:\\TALVORN", "Enter"),
                           ("for Windows ? (Y/N)", "n"), ("settings correct ? (Y/N)", "y")):
            box.wait_for(shown)
            box.keys(key)

    def test_keys_screen_status_output_and_dates_on_the_image(self):
        with self.box() as box:
            self.install_without_windows(box)
            status, stdout = box.wait_ended()
            tree = box.drive_tree("c")
        self.assertEqual(status, 0)
        self.assertTrue(stdout.startswith(b"Reading INSTALL.INF ....\r\n"), stdout)
        self.assertIn(b"Install successfully !\r\n", stdout)
        floppy = fat_image.read(self.floppy).tree()
        copied = [name for name in floppy if name.endswith(".COM")]
        self.assertTrue(copied)
        for name in copied:
            self.assertEqual(tree["TALVORN/" + name].data, floppy[name].data, name)
            self.assertEqual(tree["TALVORN/" + name].stamp(), floppy[name].stamp(), name)

    def test_a_hard_disk_image_larger_than_a_floppy(self):
        # 32 MB: a partitioned FAT16 disk, mounted as a hard disk.
        machine = os.path.join(self.dir, "machine", "c")
        c = fat_image.make(os.path.join(self.dir, "hd.img"), machine, kilobytes=32 * 1024)
        with self.box(c=c) as box:
            self.install_without_windows(box)
            status, _ = box.wait_ended()
            fat = fat_image.read(box.drive_image("c"))
        self.assertEqual(status, 0)
        self.assertGreater(fat.clusters * fat.cluster_bytes, 30 * 1024 * 1024)
        self.assertFalse(fat.fat12)
        floppy = fat_image.read(self.floppy).tree()
        self.assertEqual(fat.tree()["TALVORN/TALVORN.COM"].stamp(), floppy["TALVORN.COM"].stamp())
        self.assertEqual(fat.tree()["TALVORN/TALVORN.COM"].data, floppy["TALVORN.COM"].data)

    def test_f3_gives_its_errorlevel_and_leaves_the_image_as_it_was(self):
        before = fat_image.read(self.c).tree()
        with self.box() as box:
            box.start("A:\\INSTALL.EXE")
            box.wait_for("Mouse Port Selection")
            box.keys("F3")
            status, _ = box.wait_ended()
            after = box.drive_tree("c")
        self.assertEqual(status, 3)
        self.assertEqual({n: (e.data, e.stamp()) for n, e in after.items()},
                         {n: (e.data, e.stamp()) for n, e in before.items()})


if __name__ == "__main__":
    why = dosboxx.available()
    if why or not os.path.isfile(dos_build.program(DOS_BIN_DIR, "INSTALL.EXE")):
        print("skipped: %s" % (why or "the DOS executables were not built (no INSTALL.EXE in %r)"
                               % DOS_BIN_DIR))
        sys.exit(SKIP)
    unittest.main()
