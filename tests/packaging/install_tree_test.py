#!/usr/bin/env python3
"""What `cmake --install --strip` puts where: both programs in bin as
driverdisk-install and driverdisk-mousetest (never as install, which would
shadow install(1)), stripped and runnable there; the manual page driverdisk(1)
with a name for each program, the README under share, and the driver disk
under share/driverdisk when the build found the DOS build.

Usage: install_tree_test.py (BUILD_DIR, the build to install, and CMAKE_COMMAND
in the environment)
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = os.environ.get("BUILD_DIR", "")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")


def section_names(path):
    """The names of an ELF64 little-endian file's sections."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, path
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQ", data, shoff + i * shentsize) for i in range(shnum)]
    names_at = headers[shstrndx][4]
    names = []
    for header in headers:
        start = names_at + header[0]
        names.append(data[start:data.index(b"\0", start)].decode())
    return names


@unittest.skipUnless(BUILD_DIR, "BUILD_DIR not set")
class InstallTree(unittest.TestCase):
    def test_strip_install_puts_the_programs_page_and_readme_in_place(self):
        prefix = tempfile.mkdtemp(prefix="driverdisk-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix, "--strip"],
                       check=True, capture_output=True)
        for program, name in (("driverdisk-install", "install"),
                              ("driverdisk-mousetest", "mousetest")):
            with self.subTest(program=program):
                path = os.path.join(prefix, "bin", program)
                self.assertTrue(os.access(path, os.X_OK), path)
                self.assertNotIn(".symtab", section_names(path), "not stripped")
                self.assertNotIn(".comment", section_names(path), "the compiler's notes kept")
                done = subprocess.run([path, "--version"], capture_output=True, text=True,
                                      stdin=subprocess.DEVNULL)
                self.assertEqual((done.returncode, done.stdout.split(" (")[0]), (0, name))
                page = os.path.join(prefix, "share", "man", "man1", program + ".1")
                self.assertEqual(os.readlink(page), "driverdisk.1")
        self.assertEqual(sorted(os.listdir(os.path.join(prefix, "bin"))),
                         ["driverdisk-install", "driverdisk-mousetest"])
        with open(os.path.join(prefix, "share", "man", "man1", "driverdisk.1")) as f:
            self.assertTrue(f.read().startswith(".TH DRIVERDISK 1"))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "doc", "driverdisk",
                                                    "README.md")))
        image = os.path.join(BUILD_DIR, "disk", "talvorn.img")
        if os.path.isfile(image):
            with open(image, "rb") as built, \
                    open(os.path.join(prefix, "share", "driverdisk", "talvorn.img"), "rb") as f:
                self.assertEqual(f.read(), built.read())
            self.assertEqual(sorted(os.listdir(os.path.join(prefix, "share", "driverdisk",
                                                            "disk"))),
                             ["INSTALL.EXE", "INSTALL.INF", "MOUSETST.EXE", "README.TXT",
                              "TALVORN.COM", "VERSION.TXT"])

    def test_the_page_and_help_name_the_prefix_installed_to(self):
        # Not the prefix the build was configured for: the one given now.
        prefix = tempfile.mkdtemp(prefix="driverdisk-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", prefix],
                       check=True, capture_output=True)
        docs = os.path.join(prefix, "share", "doc", "driverdisk")
        with open(os.path.join(prefix, "share", "man", "man1", "driverdisk.1")) as f:
            page = f.read()
        for program in ("driverdisk-install", "driverdisk-mousetest"):
            path = os.path.join(prefix, "bin", program)
            self.assertTrue(".B %s\n" % path in page, "the page does not name " + path)
            with self.subTest(program=program):
                done = subprocess.run([path, "--help"], capture_output=True, text=True,
                                      stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 0)
                self.assertIn("README.md (%s)" % docs, done.stdout)
                self.assertNotIn("/usr/local", done.stdout)
        self.assertTrue(os.path.join(docs, "README.md") in page, "the page does not name " + docs)
        self.assertFalse("/usr/local" in page, "the page names /usr/local")


if __name__ == "__main__":
    unittest.main(verbosity=2)
