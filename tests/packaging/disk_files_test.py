#!/usr/bin/env python3
"""The driver disk's own files as scripts/driver-disk-files.sh lays them out,
for the driver disk and for the sample disk (--windows): what INSTALL.INF
lists (the driver disk no Windows section and no Windows file, the sample
its three ports' drivers), README.TXT within 80 columns in DOS text and
saying what the disk is, VERSION.TXT naming CMake's project version, and
every file there with its fixed date.

Usage: disk_files_test.py (SOURCE_DIR, DRIVERDISK_VERSION in the environment)
"""

import os
import subprocess
import sys
import tempfile
import shutil
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
VERSION = os.environ.get("DRIVERDISK_VERSION", "")
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "driver-disk-files.sh")
NEWEST = 800000000  # 1995-05-09: every date on the disk is fixed, before it

DISKS = {
    "driver disk": {
        "options": [],
        "sections": ["[dos.drv]", "[dos.app]"],
        "files": {"INSTALL.INF", "MOUSETST.EXE", "README.TXT", "TALVORN.COM", "VERSION.TXT"},
        "readme says": ["MOUSETST", "TALVORN /U", "no driver for Windows"],
        "version": "TALVORN driver disk %s\r\n",
    },
    "sample disk": {
        "options": ["--windows"],
        "sections": ["[dos.drv]", "[dos.app]", "[windows.com1]", "[windows.com2]",
                     "[windows.ps2]", "[windows.app]"],
        "files": {"INSTALL.INF", "MOUSETST.EXE", "README.TXT", "TALVORN.COM", "VERSION.TXT",
                  "TALVCOM1.DRV", "TALVCOM2.DRV", "TALVPS2.DRV", "TALVORN.HLP"},
        "readme says": ["SAMPLE DISK", "stand-ins, not\r\ndrivers"],
        "version": "TALVORN driver disk %s (sample disk)\r\n",
    },
}


class DiskFiles(unittest.TestCase):
    def lay_out(self, options):
        folder = tempfile.mkdtemp(prefix="driverdisk-disk-")
        self.addCleanup(shutil.rmtree, folder, True)
        subprocess.run([SCRIPT, *options, folder], check=True, capture_output=True)
        return folder

    def read(self, folder, name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    def test_each_disk_lists_its_files_and_says_what_it_is(self):
        self.assertTrue(VERSION, "DRIVERDISK_VERSION is not set")
        for disk, want in DISKS.items():
            with self.subTest(disk=disk):
                folder = self.lay_out(want["options"])
                self.assertEqual(set(os.listdir(folder)), want["files"])
                lines = self.read(folder, "INSTALL.INF").decode("ascii").split("\r\n")
                self.assertEqual([l for l in lines if l.startswith("[")], want["sections"])
                entries = {l.split("\t")[0] for l in lines
                           if l and not l.startswith(("[", ";"))}
                self.assertEqual(entries, want["files"] - {"INSTALL.INF", "VERSION.TXT"})
                readme = self.read(folder, "README.TXT")
                self.assertTrue(readme.endswith(b"\r\n"))
                for line in readme.split(b"\r\n"):
                    self.assertLess(len(line), 80, line)
                    self.assertTrue(all(0x20 <= b < 0x7F for b in line), line)
                for text in want["readme says"]:
                    self.assertIn(text.encode("ascii"), readme)
                self.assertEqual(self.read(folder, "VERSION.TXT"),
                                 (want["version"] % VERSION).encode("ascii"))
                for name in os.listdir(folder):
                    self.assertLess(os.stat(os.path.join(folder, name)).st_mtime, NEWEST, name)

    def test_the_version_is_cmakes_project_version(self):
        done = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "version.sh")],
                              capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout, VERSION + "\n")


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    unittest.main(verbosity=2)
