#!/usr/bin/env python3
"""The Debian package of this very build (cpack -G DEB): what it holds, its
control fields, lintian's verdict (where lintian is installed), the same
bytes from a second packing, and an install and a removal with dpkg in a root
of its own, so that nothing lands in this machine's /usr; there both programs
are run from the PATH on the disk the package ships, the installer in a
terminal (tmux) onto a C: folder of the test's own.

The disk is in the package when the build found the dos preset's programs
(DRIVERDISK_DOS_BIN_DIR); the cases that need it skip otherwise.

Usage: deb_package_test.py (BUILD_DIR, the build to package, CPACK_COMMAND,
TMUX_PROGRAM and SOURCE_DATE_EPOCH in the environment)
"""

import glob
import gzip
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import tmux  # noqa: E402

BUILD_DIR = os.environ.get("BUILD_DIR", "")
CPACK = os.environ.get("CPACK_COMMAND", "cpack")

PROGRAMS = {"usr/bin/driverdisk-install", "usr/bin/driverdisk-mousetest"}
DISK = {"usr/share/driverdisk/talvorn.img"} | {
    "usr/share/driverdisk/disk/" + name
    for name in ("INSTALL.EXE", "INSTALL.INF", "MOUSETST.EXE", "README.TXT", "TALVORN.COM",
                 "VERSION.TXT")}
# Every file the package installs, and nothing else (the disk when built).
FILES = PROGRAMS | {"usr/share/man/man1/driverdisk.1.gz",
                    "usr/share/doc/driverdisk/README.md.gz",
                    "usr/share/doc/driverdisk/copyright",
                    "usr/share/doc/driverdisk/changelog.gz"}
LINKS = {"usr/share/man/man1/driverdisk-install.1.gz": "driverdisk.1.gz",
         "usr/share/man/man1/driverdisk-mousetest.1.gz": "driverdisk.1.gz"}
HAS_DISK = os.path.isfile(os.path.join(BUILD_DIR, "disk", "talvorn.img"))
# The build is hardened as Debian builds its programs (cmake/Hardening.cmake).
HARDENED = os.environ.get("HARDENED", "") in ("ON", "1", "TRUE")


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs).stdout


def pack(into):
    """cpack of the build into the folder `into`; the .deb's path."""
    try:
        run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
            "-B", into)
    except subprocess.CalledProcessError as e:
        raise AssertionError("cpack failed:\n" + e.stdout + e.stderr) from None
    packages = glob.glob(os.path.join(into, "*.deb"))
    if len(packages) != 1:
        raise AssertionError("cpack made %r" % packages)
    return packages[0]


@unittest.skipUnless(BUILD_DIR and shutil.which("dpkg-deb"), "BUILD_DIR or dpkg-deb missing")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="driverdisk-deb-")
        try:
            cls.deb = pack(os.path.join(cls.work, "first"))
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_it_holds_the_programs_the_disk_the_page_and_the_documents(self):
        listing = run("dpkg-deb", "-c", self.deb).splitlines()
        files, links = set(), {}
        for line in listing:
            mode, owner = line.split()[:2]
            if mode.startswith("l"):
                path, target = line.split()[-3].lstrip("./"), line.split()[-1]
                links[path] = target
                continue
            path = line.split()[-1].lstrip("./")
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files.add(path)
                self.assertEqual(mode, "-rwxr-xr-x" if path in PROGRAMS else "-rw-r--r--", line)
        self.assertEqual(files, FILES | (DISK if HAS_DISK else set()))
        self.assertEqual(links, LINKS)
        self.assertEqual(self.field("Package"), "driverdisk")
        self.assertEqual(self.field("Section"), "otherosfs")
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        self.assertIn("libc6", depends)
        self.assertIn("libtinfo6", depends)  # terminfo
        self.assertIn("libasound2", self.field("Recommends"))  # the speaker, loaded when there
        self.assertTrue(self.field("Maintainer"))
        unpacked = os.path.join(self.work, "unpacked")
        run("dpkg-deb", "-x", self.deb, unpacked)
        # The page names where the package puts things.
        with gzip.open(os.path.join(unpacked, "usr/share/man/man1/driverdisk.1.gz"), "rt") as f:
            page = f.read()
        self.assertTrue(".B /usr/bin/driverdisk-install\n" in page, "the page's synopsis")
        self.assertTrue("/usr/share/driverdisk/disk" in page, "the page's example")
        self.assertTrue("/usr/share/doc/driverdisk/README.md" in page, "the page's files")
        self.assertFalse("/usr/local" in page, "the page names /usr/local")
        # The README is the users' one, and the copyright the licence's.
        with gzip.open(os.path.join(unpacked, "usr/share/doc/driverdisk/README.md.gz"), "rt") as f:
            readme = f.read()
        self.assertIn("/usr/share/driverdisk/talvorn.img", readme)
        self.assertNotIn("scripts/", readme)
        self.assertNotIn("build/", readme)
        with open(os.path.join(unpacked, "usr/share/doc/driverdisk/copyright")) as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith("Format: https://www.debian.org/doc/"))
        self.assertIn("Copyright: 2026 The driverdisk developers\nLicense: Expat\n",
                      copyright_text)
        # Stripped of the symbols and the compiler's notes in any build.
        for program in PROGRAMS:
            sections = run("readelf", "-SW", os.path.join(unpacked, program))
            self.assertNotIn(".comment", sections, program)
            self.assertNotIn(".symtab", sections, program)

    @unittest.skipUnless(HARDENED, "not a hardened build (sanitizers, or not optimised)")
    def test_the_programs_are_hardened_as_debian_builds_its_own(self):
        unpacked = os.path.join(self.work, "hardened")
        run("dpkg-deb", "-x", self.deb, unpacked)
        for program in PROGRAMS:
            with self.subTest(program=program):
                path = os.path.join(unpacked, program)
                header = run("readelf", "-hdlW", path)
                self.assertIn("DYN (Position-Independent Executable file)", header)
                self.assertIn("BIND_NOW", header)
                self.assertIn("GNU_RELRO", header)
                symbols = [line.split()[-1].split("@")[0]
                           for line in run("nm", "-D", path).splitlines()]
                self.assertIn("__stack_chk_fail", symbols)
                self.assertTrue([s for s in symbols if s.endswith("_chk")
                                 and s != "__stack_chk_fail"], "no fortified call")

    def test_a_second_packing_gives_the_same_bytes(self):
        if not os.environ.get("SOURCE_DATE_EPOCH"):
            self.skipTest("SOURCE_DATE_EPOCH not set")
        again = pack(os.path.join(self.work, "second"))
        with open(self.deb, "rb") as first, open(again, "rb") as second:
            self.assertEqual(hashlib.sha256(first.read()).hexdigest(),
                             hashlib.sha256(second.read()).hexdigest())

    @unittest.skipUnless(shutil.which("lintian"), "lintian not installed")
    def test_lintian_finds_no_error_and_no_warning(self):
        # A sanitizer build lacks the hardening lintian asks for: there only
        # errors count.
        done = subprocess.run(["lintian", "--allow-root", "--display-info", self.deb],
                              capture_output=True, text=True)
        kinds = ("E:", "W:") if HARDENED else ("E:",)
        errors = [line for line in done.stdout.splitlines() if line[:2] in kinds]
        self.assertEqual(errors, [], done.stdout)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def install_in_a_root_of_its_own(self):
        """dpkg --install into a root of its own with an empty package
        database (the libraries the package depends on are this machine's);
        the root and the dpkg command line that works on it."""
        root = os.path.join(self.work, "root")
        admin = os.path.join(root, "var", "lib", "dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        dpkg = ["dpkg", "--root=" + root, "--force-depends", "--force-not-root",
                "--force-script-chrootless", "--log=/dev/null"]
        run(*dpkg, "--install", self.deb)
        self.addCleanup(shutil.rmtree, root, True)
        return root, dpkg

    def test_dpkg_installs_and_removes_it_cleanly(self):
        root, dpkg = self.install_in_a_root_of_its_own()
        for path in FILES | (DISK if HAS_DISK else set()):
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        program = os.path.join(root, "usr/bin/driverdisk-mousetest")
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

    @unittest.skipUnless(HAS_DISK, "the build found no DOS build: the package has no disk")
    def test_both_programs_from_the_path_on_the_shipped_disk(self):
        # As the page's example: the shipped disk as A:, a folder of the
        # user's as C:, the programs found on the PATH.
        root, _ = self.install_in_a_root_of_its_own()
        disk = os.path.join(root, "usr/share/driverdisk/disk")
        c = os.path.join(self.work, "pc")
        os.makedirs(c)
        path = os.path.join(root, "usr/bin") + ":" + os.environ.get("PATH", "")
        pane = tmux.Pane("driverdisk-deb-pane-")
        self.addCleanup(pane.close)
        stdout = pane.path("stdout")
        pane.start("env PATH=%s DOS_DRIVE_A=%s DOS_DRIVE_C=%s DOS_CWD='A:\\' DOS_SPEAKER=off "
                   "TERM=tmux-256color LANG=C.UTF-8 driverdisk-install > %s"
                   % (shlex.quote(path), shlex.quote(disk), shlex.quote(c), shlex.quote(stdout)),
                   options=[("status", "off")])
        pane.wait_for("Mouse Port Selection")
        pane.keys("Down", "Down", "Enter")  # the PS/2 port
        pane.wait_for("Path to install TALVORN Driver")
        pane.keys("Enter")
        # The disk names no Windows driver: straight to the confirmation.
        pane.wait_for("Are the above settings correct ? (Y/N)")
        self.assertIn("3. Windows Path : <NONE>", pane.screen())
        pane.keys("y")
        self.assertEqual(pane.wait_ended(30), 0)
        with open(stdout, "rb") as f:
            self.assertIn(b"Install successfully !", f.read())
        for name in ("TALVORN.COM", "MOUSETST.EXE", "README.TXT"):
            with open(os.path.join(disk, name), "rb") as shipped, \
                    open(os.path.join(c, "TALVORN", name), "rb") as installed:
                self.assertEqual(installed.read(), shipped.read(), name)
        with open(os.path.join(c, "AUTOEXEC.BAT"), "rb") as f:
            self.assertEqual(f.read().split(b"\r\n")[:2],
                             [b"SET PATH=C:\\TALVORN;%PATH%", b"C:\\TALVORN\\TALVORN.COM"])

        mousetest = tmux.Pane("driverdisk-deb-pane-")
        self.addCleanup(mousetest.close)
        mousetest.start("env PATH=%s DOS_DRIVE_C=%s DOS_SPEAKER=off TERM=tmux-256color "
                        "LANG=C.UTF-8 driverdisk-mousetest" % (shlex.quote(path), shlex.quote(c)),
                        options=[("status", "off")])
        mousetest.wait_for("Press ESC key to quit")
        mousetest.keys("Escape")
        self.assertEqual(mousetest.wait_ended(30), 0)


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    unittest.main(verbosity=2)
