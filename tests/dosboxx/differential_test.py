#!/usr/bin/env python3
"""INSTALL.EXE in DOSBox-X against the host build, machine by machine
(differential.py): the same status, the same standard output, the same
files on C: byte for byte, and the copies' dates.

The machines: those of the DOSBox and tmux suites (every port with and
without Windows, a second run over the first, F3 in each dialog and at the
Y/N questions, which ignore it, a directory the check made taken away again
and one that stood before left, each directory warning, a missing
INSTALL.INF, a read-only old driver and a directory in the way, a Windows
directory from WIN.COM on the DOS path, No at the confirmation);
realistic system files of our own (machines/); and a hostile class, each
boot file in turn: lines of thousands of characters, runs of zero bytes,
60 KB and more than 64 KB, Ctrl-Z in the middle, CR-only lines, bytes 80h
to FFh; a nearly full C:, and a manifest at its limits.

Usage: differential_test.py [unittest arguments]
  (DOS_BIN_DIR, INSTALL_BIN, SOURCE_DIR, TMUX_PROGRAM)
Exits with status 77, CTest's skip, without the DOS executables or DOSBox-X.
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
import differential  # noqa: E402
from harness import dos_build  # noqa: E402
from harness import dosboxx  # noqa: E402
from harness import steps  # noqa: E402
from harness.steps import field, installation, keys, see  # noqa: E402
from harness.texts import (CONFIRMATION, DOS_DIALOG, PORT_MENU, WARNINGS,  # noqa: E402
                           WINDOWS_DIALOG, WINDOWS_QUESTION)

MACHINES = os.path.join(HERE, "machines")
BOOT_FILES = {"autoexec": "AUTOEXEC.BAT", "system_ini": "WINDOWS/SYSTEM.INI",
              "setup_inf": "WINDOWS/SYSTEM/SETUP.INF"}


def demo_file(machine, name):
    with open(os.path.join(machine.c, BOOT_FILES[name]), "rb") as f:
        return f.read()


def long_line(name, length):
    prefix = {"autoexec": b"REM ", "system_ini": b"; ", "setup_inf": b"; "}[name]
    return prefix + bytes(0x41 + i % 26 for i in range(length)) + b"\r\n"


def padding(name, size):
    """Comment lines of ordinary length, whole lines of at most `size` bytes
    in all."""
    line = long_line(name, 70)
    return line * (size // len(line))


def cr_only(data):
    return data.replace(b"\r\n", b"\r")


def high_bytes(name):
    body = bytes(range(0x80, 0x100))
    prefix = {"autoexec": b"REM ", "system_ini": b"; ", "setup_inf": b"; "}[name]
    return prefix + body[:64] + b"\r\n" + prefix + body[64:] + b"\r\n"


# Each hostile kind: how the old file's bytes become the hostile file's.
HOSTILE = {
    # 4,500 characters for AUTOEXEC.BAT, 5,000 and 7,000 for the others.
    "long_line": lambda name, data: (long_line(name, {"autoexec": 4500, "system_ini": 5000,
                                                      "setup_inf": 7000}[name]) + data),
    "long_line_at_the_end": lambda name, data: data + long_line(name, 4500)[:-2],
    # What a crash often leaves on FAT: the file ends in a cluster of zeros.
    "zero_run_at_the_end": lambda name, data: data + b"\0" * 4096,
    "zero_run_in_the_middle": lambda name, data: (data[:len(data) // 2] + b"\0" * 3000
                                                  + data[len(data) // 2:]),
    "60_kb": lambda name, data: padding(name, 60 * 1024 - len(data)) + data,
    "more_than_64_kb": lambda name, data: padding(name, 66 * 1024) + data,
    "ctrl_z_in_the_middle": lambda name, data: (data[:len(data) // 2] + b"\x1a"
                                                + data[len(data) // 2:]),
    "cr_only_lines": lambda name, data: cr_only(data),
    "bytes_80h_to_ffh": lambda name, data: high_bytes(name) + data,
}


def manifest_sizes(machine):
    """The sizes of the files INSTALL.INF lists, as the installer finds
    them (entries after a header, no comments, each up to its first control
    character; a missing file counts 0)."""
    with open(os.path.join(machine.a, "INSTALL.INF"), "rb") as f:
        lines = f.read().split(b"\n")
    sizes, started = [], False
    for line in lines:
        entry = bytes(line).split(b"\t")[0].rstrip(b"\r")
        if entry.startswith(b"["):
            started = True
        elif started and len(entry) >= 2 and not entry.startswith(b";"):
            path = os.path.join(machine.a, entry.decode("ascii", "replace"))
            sizes.append(os.path.getsize(path) if os.path.isfile(path) else 0)
    return sizes


def manifest_total(machine):
    """What the installer counts for the free-space check: the sizes of the
    listed files and 8000."""
    return 8000 + sum(manifest_sizes(machine))


class DifferentialTestCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.machine = differential.Machine()

    def tearDown(self):
        self.machine.remove()

    def assert_same(self, script, program="install", settings=None):
        """Both runs of `script` on the machine, compared; the host's run."""
        host, dos = differential.run_both(self.machine, program, script, settings)
        differential.record(self.id(), host, dos)
        self.assertEqual(differential.compare(host, dos), [], "DOS against the host")
        return host, dos

    def assert_installed(self, script):
        host, _ = self.assert_same(script)
        self.assertEqual(host.status, 0, host.stdout)
        self.assertIn(b"Install successfully !", host.stdout)
        return host


class SuitesMachinesTest(DifferentialTestCase):
    """The machines and key scripts of the DOSBox and tmux suites."""

    def test_second_run_over_the_first(self):
        self.assert_installed(installation("1", True))
        self.assert_installed(installation("3", True))

    def test_f3_in_the_port_menu(self):
        host, _ = self.assert_same([see(PORT_MENU), keys("F3")])
        self.assertEqual(host.status, 3)

    def test_f3_in_the_dos_directory(self):
        host, _ = self.assert_same([see(PORT_MENU), keys("Enter"), see(DOS_DIALOG), keys("F3")])
        self.assertEqual(host.status, 3)

    def test_f3_in_the_windows_directory(self):
        host, _ = self.assert_same([see(PORT_MENU), keys("Enter"), see(DOS_DIALOG),
                                    keys("Enter"), see(WINDOWS_QUESTION), keys("y"),
                                    see(WINDOWS_DIALOG), keys("F3")])
        self.assertEqual(host.status, 3)
        # The directory the check made went again, on DOS as on the host.
        self.assertNotIn("TALVORN", host.tree)

    def test_f3_leaves_a_directory_that_was_there_before(self):
        os.makedirs(os.path.join(self.machine.c, "TALVORN"))
        host, _ = self.assert_same([see(PORT_MENU), keys("Enter"), see(DOS_DIALOG),
                                    keys("Enter"), see(WINDOWS_QUESTION), keys("y"),
                                    see(WINDOWS_DIALOG), keys("F3")])
        self.assertEqual(host.status, 3)
        self.assertIn("TALVORN", host.tree)

    def test_every_level_the_checks_made_goes_with_an_abort(self):
        # C:\TALVORN made, then C:\TALVORN\SUB in a second pass: both go.
        script = [see(PORT_MENU), keys("Enter"), see(DOS_DIALOG), keys("Enter"),
                  see(WINDOWS_QUESTION), keys("n"), see(CONFIRMATION), keys("n"),
                  see(PORT_MENU), keys("Enter"), see("C:\\TALVORN" + "." * 20)]
        script += field("C:\\TALVORN", "C:\\TALVORN\\SUB") + [
            keys("Enter"), see(WINDOWS_QUESTION), keys("n"), see(CONFIRMATION), keys("n"),
            see(PORT_MENU), keys("F3")]
        host, _ = self.assert_same(script)
        self.assertEqual(host.status, 3)
        self.assertNotIn("TALVORN", host.tree)

    def test_missing_install_inf(self):
        self.machine.remove_file("a", "INSTALL.INF")
        host, _ = self.assert_same([])
        self.assertEqual(host.stdout, b"INSTALL files missing. Run INSTALL from original disk.\n")

    def test_no_at_the_confirmation_then_a_second_pass(self):
        script = [see(PORT_MENU), keys("Down", "Enter"), see(DOS_DIALOG)]
        script += field("C:\\TALVORN", "C:\\DRV") + [keys("Enter"), see(WINDOWS_QUESTION),
                                                     keys("y"), see(WINDOWS_DIALOG),
                                                     keys("Enter"), see(CONFIRMATION),
                                                     keys("n"), see(PORT_MENU)]
        script += [keys("Up", "Enter"), see("C:\\DRV" + "." * 24)]
        script += field("C:\\DRV", "C:\\TALVORN") + [keys("Enter"), see(WINDOWS_QUESTION),
                                                     keys("y"), see(WINDOWS_DIALOG),
                                                     keys("Enter"), see(CONFIRMATION),
                                                     keys("y")]
        self.assert_installed(script)

    def test_y_n_questions_ignore_f3(self):
        host, _ = self.assert_same([see(PORT_MENU), keys("Enter"), see(DOS_DIALOG),
                                    keys("Enter"), see(WINDOWS_QUESTION), keys("F3"),
                                    keys("n"), see(CONFIRMATION), keys("F3"), keys("n"),
                                    see(PORT_MENU), keys("F3")])
        self.assertEqual(host.status, 3)

    def test_a_directory_in_the_way_fails_the_installation(self):
        # A directory under the driver's name: the copy can't be put in place.
        os.makedirs(os.path.join(self.machine.c, "TALVORN", "TALVORN.COM"))
        host, _ = self.assert_same(installation("1", True))
        self.assertEqual(host.status, 4)

    def test_a_read_only_old_driver_fails_the_installation(self):
        self.machine.write("c", "TALVORN/TALVORN.COM", b"an old driver")
        self.machine.read_only.append("TALVORN/TALVORN.COM")
        host, _ = self.assert_same(installation("1", True))
        self.assertEqual(host.status, 4)

    def test_windows_directory_from_win_com_on_the_dos_path(self):
        self.machine.write("c", "WIN31/WIN.COM", b"\xc3")
        self.machine.dos_path = "C:\\DOS;;C:\\WIN31\\;C:\\WINDOWS"
        script = [see(PORT_MENU), keys("Enter"), see(DOS_DIALOG), keys("Enter"),
                  see(WINDOWS_QUESTION), keys("y"), see("C:\\WIN31" + "." * 22), keys("Enter"),
                  see("The specified windows directory does not exist !"), keys("Enter"),
                  see("C:\\WIN31" + "." * 22), keys("F3")]
        host, _ = self.assert_same(script)
        self.assertEqual(host.status, 3)


# Directories the DOS directory check refuses: (what is typed, the warning).
REFUSED = {
    "b_drive": ("B:", "Cannot install to floppy disk!"),
    "relative_to_a": ("\\TALVORN", "Cannot install to floppy disk!"),
    "name_too_long": ("C:\\123456789", "The specified directory name is invalid !"),
    "name_with_extension": ("C:\\TALVORN.DIR", "The specified directory name is invalid !"),
    "drive_root": ("C:\\", "The specified directory name is invalid !"),
}


def add_suite_rows():
    for port, name in (("1", "com1"), ("2", "com2"), ("3", "ps2")):
        for windows in (True, False):
            def installs(self, port=port, windows=windows):
                self.assert_installed(installation(port, windows))
            setattr(SuitesMachinesTest, "test_full_installation_%s_%s_windows"
                    % (name, "with" if windows else "without"), installs)
    for name, row in WARNINGS.items():
        dialog, shown, typed, warning, good = row

        def warns(self, dialog=dialog, shown=shown, typed=typed, warning=warning, good=good):
            self.assert_installed(
                steps.warning_then_a_good_directory(dialog, shown, typed, warning, good))
        setattr(SuitesMachinesTest, "test_warning_then_a_good_directory_" + name, warns)
    for name, (typed, warning) in REFUSED.items():
        def refused(self, typed=typed, warning=warning):
            script = [see(PORT_MENU), keys("Enter"), see(DOS_DIALOG)]
            script += field("C:\\TALVORN", typed) + [keys("Enter"), see(warning), keys("Space"),
                                                     see(DOS_DIALOG), keys("F3")]
            host, _ = self.assert_same(script)
            self.assertEqual(host.status, 3)
        setattr(SuitesMachinesTest, "test_warning_then_f3_" + name, refused)


add_suite_rows()


class RealisticFilesTest(DifferentialTestCase):
    """Boot files as a working machine of the time has them (machines/)."""

    def use_realistic_files(self):
        for name, path in (("AUTOEXEC.BAT", "AUTOEXEC.BAT"), ("CONFIG.SYS", "CONFIG.SYS"),
                           ("SYSTEM.INI", "WINDOWS/SYSTEM.INI"),
                           ("SETUP.INF", "WINDOWS/SYSTEM/SETUP.INF")):
            with open(os.path.join(MACHINES, "realistic", name), "rb") as f:
                self.machine.write("c", path, f.read(), "1994-11-20 18:42:06")

    def test_com1_with_windows(self):
        self.use_realistic_files()
        self.assert_installed(installation("1", True))

    def test_ps2_with_windows_then_com2_over_it(self):
        self.use_realistic_files()
        self.assert_installed(installation("3", True))
        self.assert_installed(installation("2", True))


class HostileTest(DifferentialTestCase):
    """Boot files and machines made to break a reader: each case must end
    on DOS as it ends on the host."""

    def check_hostile_boot_file(self, kind, name):
        self.machine.write("c", BOOT_FILES[name], HOSTILE[kind](name, demo_file(self.machine, name)))
        self.assert_same(installation("1", True))

    def test_nearly_full_c_refused(self):
        # Less free space than the manifest's total: the warning, then F3.
        self.machine.free_c = 12 * 1024
        host, _ = self.assert_same([see(PORT_MENU), keys("Enter"), see(DOS_DIALOG),
                                    keys("Enter"),
                                    see("You do not have enough free disk space."),
                                    keys("Space"), see(DOS_DIALOG), keys("F3")])
        self.assertEqual(host.status, 3)
        self.assertNotIn("TALVORN", host.tree)

    def test_40_kb_free_on_2_kb_clusters_refused(self):
        # The files' bytes and the 8000 fit in 40 KB; their 2 KB clusters do not.
        self.machine.c_cluster_sectors = 4
        self.machine.free_c = 40 * 1024
        host, _ = self.assert_same([see(PORT_MENU), keys("Enter"), see(DOS_DIALOG),
                                    keys("Enter"),
                                    see("You do not have enough free disk space."),
                                    keys("Space"), see(DOS_DIALOG), keys("F3")])
        self.assertEqual(host.status, 3)

    def test_nearly_full_c_that_still_takes_the_installation(self):
        # The manifest's total (its files and 8000 bytes) and 16 KB for the
        # new boot files and the directory.
        self.machine.free_c = manifest_total(self.machine) + 16 * 1024
        self.assert_installed(installation("1", True))

    def test_manifest_at_its_limits(self):
        # Ten files in each list, 8.3 names of the full twelve characters, a
        # piece of 79 characters, a comment after a tab, both lists' drivers
        # named twice (the later one counts).
        lines = ["; " + "M" * 77, "[dos.drv]", "OLDDRIVR.COM", "TALVORN.COM", "[dos.app]"]
        dos = ["TALVORN.COM", "OLDDRIVR.COM"] + ["DOSFILE%d.DAT" % i for i in range(1, 9)]
        lines += [n + "\tcopied to the DOS directory" for n in dos[2:]]
        windows = ["TALVCOM1.DRV", "TALVCOM2.DRV", "TALVPS2.DRV", "TALVORN.HLP"]
        windows += ["WINFILE%d.DAT" % i for i in range(1, 7)]
        lines += ["[windows.com1]", "TALVCOM1.DRV", "[windows.com2]", "TALVCOM2.DRV",
                  "[windows.ps2]", "TALVPS2.DRV", "[windows.app]", "TALVORN.HLP"]
        lines += windows[4:]
        for i, n in enumerate(dos[1:] + windows[4:]):
            if n != "TALVORN.COM":
                self.machine.write("a", n, bytes((i * 7 + j) & 0xFF for j in range(900 + i * 313)),
                                   "1994-03-%02d 0%d:%02d:%02d" % (1 + i, i % 10, i * 3, i * 2))
        self.machine.write("a", "INSTALL.INF", "".join(l + "\r\n" for l in lines).encode(),
                           "1994-03-15 09:00:00")
        self.assert_installed(installation("2", True))


def add_hostile_rows():
    for kind in HOSTILE:
        for name in BOOT_FILES:
            def hostile(self, kind=kind, name=name):
                self.check_hostile_boot_file(kind, name)
            setattr(HostileTest, "test_%s_in_%s" % (kind, name), hostile)


add_hostile_rows()


if __name__ == "__main__":
    why = dosboxx.available()
    if why or not os.path.isfile(dos_build.program(differential.DOS_BIN_DIR, "INSTALL.EXE")):
        print("skipped: %s" % (why or "the DOS executables were not built (no INSTALL.EXE in %r)"
                               % differential.DOS_BIN_DIR))
        sys.exit(77)
    unittest.main()
