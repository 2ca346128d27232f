#!/usr/bin/env python3
"""The Debian package of this very build (cpack -G DEB): what it holds, its
control fields, lintian's verdict (where lintian is installed), and an
install and a removal with dpkg in a root of its own, so that nothing lands in
this machine's /usr.

Usage: deb_package_test.py (BUILD_DIR, the build to package, and CPACK_COMMAND
in the environment)
"""

import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = os.environ.get("BUILD_DIR", "")
CPACK = os.environ.get("CPACK_COMMAND", "cpack")

# Every file the package installs, and nothing else.
FILES = {"usr/libexec/driverdisk/install", "usr/libexec/driverdisk/mousetest",
         "usr/share/man/man1/driverdisk.1.gz", "usr/share/doc/driverdisk/README.md",
         "usr/share/doc/driverdisk/copyright", "usr/share/doc/driverdisk/changelog.gz"}


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs).stdout


@unittest.skipUnless(BUILD_DIR and shutil.which("dpkg-deb"), "BUILD_DIR or dpkg-deb missing")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="driverdisk-deb-")
        try:
            run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                "-B", cls.work)
        except subprocess.CalledProcessError as e:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise AssertionError("cpack failed:\n" + e.stdout + e.stderr) from None
        packages = glob.glob(os.path.join(cls.work, "*.deb"))
        if len(packages) != 1:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise AssertionError("cpack made %r" % packages)
        cls.deb = packages[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_it_holds_the_programs_the_page_and_the_documents(self):
        listing = run("dpkg-deb", "-c", self.deb).splitlines()
        files = set()
        for line in listing:
            mode, owner = line.split()[:2]
            path = line.split()[-1].lstrip("./")
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files.add(path)
                self.assertIn(mode, ("-rwxr-xr-x" if "libexec" in path else "-rw-r--r--",), line)
        self.assertEqual(files, FILES)
        self.assertEqual(self.field("Package"), "driverdisk")
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        self.assertIn("libc6", depends)
        self.assertIn("libtinfo6", depends)  # terminfo
        self.assertIn("libasound2", self.field("Recommends"))  # the speaker, loaded when there
        self.assertTrue(self.field("Maintainer"))
        # The page names where the package puts things.
        unpacked = os.path.join(self.work, "unpacked")
        run("dpkg-deb", "-x", self.deb, unpacked)
        with gzip.open(os.path.join(unpacked, "usr/share/man/man1/driverdisk.1.gz"), "rt") as f:
            page = f.read()
        self.assertTrue(".B /usr/libexec/driverdisk/install\n" in page, "the page's synopsis")
        self.assertTrue("/usr/share/doc/driverdisk/README.md" in page, "the page's files")
        self.assertFalse("/usr/local" in page, "the page names /usr/local")

    @unittest.skipUnless(shutil.which("lintian"), "lintian not installed")
    def test_lintian_finds_no_error(self):
        done = subprocess.run(["lintian", "--allow-root", "--display-info", self.deb],
                              capture_output=True, text=True)
        errors = [line for line in done.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], done.stdout)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_dpkg_installs_and_removes_it_cleanly(self):
        # A root of its own with an empty package database; the libraries the
        # package depends on are this machine's, not that root's.
        root = os.path.join(self.work, "root")
        admin = os.path.join(root, "var", "lib", "dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        dpkg = ["dpkg", "--root=" + root, "--force-depends", "--force-not-root",
                "--force-script-chrootless", "--log=/dev/null"]
        run(*dpkg, "--install", self.deb)
        for path in FILES:
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        program = os.path.join(root, "usr/libexec/driverdisk/mousetest")
        done = subprocess.run([program, "--help"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0)
        self.assertIn("README.md (%s)" % os.path.join(root, "usr/share/doc/driverdisk"),
                      done.stdout)
        run(*dpkg, "--purge", "driverdisk")
        # Nothing stays but dpkg's own database.
        left = []
        for base, dirs, names in os.walk(root):
            rel = os.path.relpath(base, root)
            left += [os.path.normpath(os.path.join(rel, n)) for n in dirs + names]
        left = [p for p in left if p not in ("var", "var/lib") and not p.startswith("var/lib/dpkg")]
        self.assertEqual(left, [], "left after removal")


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    unittest.main(verbosity=2)
