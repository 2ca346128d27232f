#!/usr/bin/env python3
"""The DOS executables on a real DOS kernel: FreeDOS in QEMU
(tests/harness/qemu.py), booted from C:, against the host build
(tests/dosboxx/differential.py, the same machines and comparison as the
DOSBox-X differential suite).

Each case boots once (a reboot is part of a case where it says so):
  - an installation from the driver disk's image in A: for each port, the
    same on C: as the host's; TALVORN.COM loaded and unloaded first (/U
    leaving the vectors, the PIC, both UARTs and free memory as before);
    then a reboot from C:, where the installed AUTOEXEC.BAT loads TALVORN,
    and MOUSETST with QEMU's mouse of that port (the serial mouse on COM1
    or COM2, the i8042's PS/2 mouse): the mode line, the readout following
    the motion, both buttons' blocks, Esc; /U again, the state as it was
    before the first load;
  - the dialogs, read from B800h, against the headless machine's, cell for
    cell;
  - F3 leaving C: unchanged, to the byte;
  - the floppy ejected before the copies and during them: the failed run,
    undone;
  - a write-protected floppy: the installation passes; the driver disk
    in B:;
  - a nearly full C: counted in clusters of 2 KB: room for the files'
    clusters taken (40 KB refused, in hostile_test.py, the DOSBox-X
    differential suite's hostile class on FreeDOS).

Usage: freedos_test.py [unittest arguments]
  (DOS_BIN_DIR, INSTALL_BIN, EXPECTED_SCREENS, SOURCE_DIR, TMUX_PROGRAM;
   DRIVERDISK_FREEDOS, else ../shared/freedos from the project's root)
Exits with status 77, CTest's skip, and says why, without the FreeDOS
kernel and shell, QEMU or the DOS executables.
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..")
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(TESTS, "dosboxx"))
sys.path.insert(0, os.path.join(TESTS, "dosbox"))
sys.path.insert(0, os.path.join(TESTS, "..", "driver", "tests"))
import differential  # noqa: E402
from harness import dos_build  # noqa: E402
from harness import fat_image, qemu  # noqa: E402
from harness.steps import installation, keys, see  # noqa: E402
from harness.texts import CONFIRMATION, DOS_DIALOG, PORT_MENU  # noqa: E402
import mousetest_screen  # noqa: E402
from mousetest_screen import FULL, SHADE  # noqa: E402

SKIP = 77
DOS_BIN_DIR = differential.DOS_BIN_DIR
EXPECTED_SCREENS = os.environ.get("EXPECTED_SCREENS", "")
REQUIRED = ("INSTALL.EXE", "MOUSETST.EXE", "TALVORN.COM", "PROBE.EXE", "HOLD.EXE")
TWO_BUTTONS = {1: range(35, 39), 2: range(44, 48)}
QUIT_LINE = ">>>> Press ESC key to quit <<<<"
# (the installer's port key, QEMU's mouse, how TALVORN is first loaded, what
# it says). COM2's goes through LH: with the kernel and shell alone there is
# no upper memory, so the shell loads it low; LH is accepted and /U finds it.
PORTS = {
    "com1": ("1", "com1", "A:\\TALVORN.COM /1", "TALVORN driver loaded: COM1, Microsoft mode."),
    "com2": ("2", "com2", "LH A:\\TALVORN.COM /2", "TALVORN driver loaded: COM2, Microsoft mode."),
    "ps2": ("3", "ps2", "A:\\TALVORN.COM", "TALVORN driver loaded: the PS/2 port."),
}


def tool(name):
    return dos_build.program(DOS_BIN_DIR, name)


class FreeDosTestCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.machine = differential.Machine("freedos")
        self.machine.tools = {"PROBE.EXE": tool("PROBE.EXE"), "HOLD.EXE": tool("HOLD.EXE")}

    def tearDown(self):
        self.machine.remove()

    def assert_same(self, script, before=None, after=None):
        host, dos = differential.run_both(self.machine, "install", script, before=before,
                                          after=after)
        differential.record(self.id(), host, dos)
        self.assertEqual(differential.compare(host, dos), [], "FreeDOS against the host")
        return host, dos

    def c_tree(self):
        """{path: (bytes, stamp, attributes)} of the machine's C: image now,
        the boot files left out."""
        return {p: (e.data, e.stamp(), e.attributes)
                for p, e in fat_image.read(self.machine.images["c"]).tree().items()
                if p not in qemu.SYSTEM_FILES}


class PortTest(FreeDosTestCase):
    """An installation for a port, then the driver it installed."""

    def check_port(self, name, windows):
        port, mouse, load, loaded = PORTS[name]
        self.machine.mouse = mouse
        seen = {}

        def run(pc, key, line):
            # The output is on D: once the command has ended (its batch has
            # had DOS write its buffers).
            status, number = pc.run(line)
            seen[key] = (status, pc.output(number))

        def before(pc):
            # TALVORN from the floppy, loaded and unloaded: the machine as
            # it was.
            run(pc, "state", "D:\\PROBE.EXE STATE")
            run(pc, "load", load)
            run(pc, "unload", "A:\\TALVORN.COM /U")
            run(pc, "after unload", "D:\\PROBE.EXE STATE")

        def after(pc):
            pc.reset()
            pc.wait_for(loaded)
            self.check_mousetest(pc)
            run(pc, "second unload", "C:\\TALVORN\\TALVORN.COM /U")
            run(pc, "after second unload", "D:\\PROBE.EXE STATE")

        host, _ = self.assert_same(installation(port, windows), before, after)
        self.assertEqual(host.status, 0)
        self.assertEqual(seen["state"][0], 0)
        self.assertEqual(seen["load"], (0, (loaded + "\r\n").encode()))
        self.assertEqual(seen["unload"], (0, b"TALVORN unloaded.\r\n"))
        self.assertEqual(seen["after unload"], seen["state"],
                         "vectors, PIC, UARTs and free memory as before loading")
        self.assertEqual(seen["second unload"], (0, b"TALVORN unloaded.\r\n"))
        self.assertEqual(seen["after second unload"], seen["state"],
                         "after the boot's load and /U: the state of a boot without the driver")

    def check_mousetest(self, pc):
        number = pc.command("C:\\TALVORN\\MOUSETST.EXE", redirect_output=False)
        screen = pc.wait_for(QUIT_LINE)
        self.assertEqual(screen.text().split("\n")[16][32:50], "  Microsoft Mode  ")
        start = mousetest_screen.position(screen)
        pc.mouse_move_by(60, 30)
        moved = mousetest_screen.wait_screen(
            self, pc, "the readout to move right and down",
            lambda s: all(a > b for a, b in zip(mousetest_screen.position(s), start)))
        pc.mouse_move_by(-250, -120)
        mousetest_screen.wait_screen(
            self, pc, "the readout to move back left and up",
            lambda s: all(a < b for a, b in zip(mousetest_screen.position(s),
                                                 mousetest_screen.position(moved))))
        for button, mask in ((1, 1), (2, 2)):
            pc.mouse_buttons(mask)
            mousetest_screen.wait_screen(self, pc, "button %d's block lit" % button,
                                         mousetest_screen.block_is(TWO_BUTTONS[button], FULL))
            pc.mouse_buttons(0)
            mousetest_screen.wait_screen(self, pc, "button %d's block back" % button,
                                         mousetest_screen.block_is(TWO_BUTTONS[button], SHADE))
        pc.keys("Escape")
        self.assertEqual(pc.wait_command(number), 0)


def add_port_rows():
    for name, windows in (("com1", True), ("com2", False), ("ps2", True)):
        def case(self, name=name, windows=windows):
            self.check_port(name, windows)
        setattr(PortTest, "test_%s_%s_windows_then_the_driver_from_c"
                % (name, "with" if windows else "without"), case)


add_port_rows()


class MachineTest(FreeDosTestCase):
    """The installer on FreeDOS where its disks misbehave."""

    def test_f3_leaves_c_unchanged(self):
        self.machine.prepare()
        with open(self.machine.images["c"], "rb") as f:
            image = f.read()
        host, _ = self.assert_same([see(PORT_MENU), keys("Enter"), see(DOS_DIALOG), keys("F3")])
        self.assertEqual(host.status, 3)
        with open(self.machine.images["c"], "rb") as f:
            self.assertTrue(f.read() == image, "C:'s image changed")

    def test_floppy_ejected_before_the_copies_is_undone(self):
        self.check_floppy_ejected(during_copies=False)

    def test_floppy_ejected_during_the_copies_is_undone(self):
        self.check_floppy_ejected(during_copies=True)

    def check_floppy_ejected(self, during_copies):
        """The floppy in A: ejected at the confirmation, or while a large
        file of ours is being copied: the run fails (4) and is undone."""
        if during_copies:
            # First of the DOS directory's files, after the driver: with
            # QEMU's floppy and reads of a few KB it takes seconds to copy.
            self.machine.write("a", LARGE_FILE, large_file_bytes(), "1994-05-02 10:20:30")
            path = os.path.join(self.machine.a, "INSTALL.INF")
            with open(path, "rb") as f:
                manifest = f.read()
            self.assertIn(b"[dos.app]\r\n", manifest)
            self.machine.write("a", "INSTALL.INF", manifest.replace(
                b"[dos.app]\r\n", b"[dos.app]\r\n" + LARGE_FILE.encode() + b"\r\n"))
        self.machine.prepare()
        self.assertEqual(os.path.getsize(self.machine.images["a"]), 1440 * 1024)
        before = self.c_tree()
        script = installation("1", True)
        self.assertEqual(script[-2:], [see(CONFIRMATION), keys("y")])
        seen = {}

        def run(pc):
            pc.change_drive("A:")
            # Unredirected, so that a critical error's question shows.
            number = pc.command("A:\\INSTALL.EXE", redirect_output=not during_copies)
            pc.walk(script[:-1])
            if during_copies:
                pc.walk(script[-1:])
                # The bar at the DOS driver's step, part filled: the large
                # file's copy is under way.
                seen["bar"] = progress_cells(pc.wait_until(
                    lambda s: progress_cells(s) == LARGE_COPY_CELLS
                    or pc.command_ended(number) is not None,
                    "the bar showing the large file's copy", 120))
                pc.eject_floppy("a")
            else:
                pc.eject_floppy("a")
                pc.walk(script[-1:])
            seen["failed"] = answer_fail_until_end(self, pc, number)
            status = pc.wait_command(number)
            pc.power_off()
            return status, b"" if during_copies else pc.output(number)

        status, stdout = self.freedos(run)
        if during_copies:
            self.assertEqual(seen["bar"], LARGE_COPY_CELLS, "the bar when A: was ejected")
        self.assertEqual(status, 4, stdout)
        after = self.c_tree()
        # Every file as it was (bytes, date, attributes), and nothing new:
        # no journal, no temporary, no part of the large file; the
        # directory the DOS directory's check made is removed again with
        # the undone run.
        self.assertEqual({p: v for p, v in after.items() if v[0] is not None},
                         {p: v for p, v in before.items() if v[0] is not None})
        self.assertEqual(sorted(p for p in after if p not in before), [])

    def test_installation_from_b(self):
        self.machine.floppy_drive = "b"
        host, _ = self.assert_same(installation("3", False))
        self.assertEqual(host.status, 0)

    def test_write_protected_floppy_passes(self):
        self.machine.a_read_only = True
        host, _ = self.assert_same(installation("2", True))
        self.assertEqual(host.status, 0)

    def freedos(self, body):
        """`body(pc)` on a FreeDOS machine booted from this case's C:, which
        then holds what the run left."""
        with qemu.Qemu(c_image=self.machine.images["c"],
                       floppies={"a": self.machine.images["a"]}) as pc:
            pc.boot()
            result = body(pc)
            shutil.copy(pc.drive_image("c"), self.machine.images["c"])
        return result


# The large file of the case ejecting during the copies: generated bytes,
# the disk's image still a 1.44 MB one.
LARGE_FILE = "LARGE.DAT"
# Bar cells once the DOS driver is copied: 5 % for AUTOEXEC.BAT, 10 % after
# the Windows files, then 90 % shared among the eight listed files (30 cells
# for 100 %): 21 % is 6 cells.
LARGE_COPY_CELLS = 6
BAR_ROW, BAR_COLUMN = 13, 23  # 0-based
FULL_CELL, SHADE_CELL = "\u2588", "\u2591"  # code page 437's DBh and B0h


def large_file_bytes():
    return (bytes(range(251)) * 4600)[:1150000]


def progress_cells(screen):
    """The installation window's full cells of the progress bar."""
    bar = screen.text().split("\n")[BAR_ROW][BAR_COLUMN:BAR_COLUMN + 30]
    full = len(bar) - len(bar.lstrip(FULL_CELL))
    return full if bar == FULL_CELL * full + SHADE_CELL * (30 - full) else -1


def answer_fail_until_end(case, pc, number):
    """DOS's critical errors for A: answered Fail until the command ends;
    how many were asked."""
    def asking(screen):
        row, column = pc.cursor()
        return screen.text().split("\n")[row][:column].rstrip().endswith("(F)ail?")
    failed = 0
    while True:
        screen = pc.wait_until(lambda s: asking(s) or pc.command_ended(number) is not None,
                               "DOS's question for A: or the end", 120)
        if pc.command_ended(number) is not None:
            return failed
        case.assertIn("drive A", screen.text())
        case.assertLess(failed, 64, "DOS asks again and again")
        failed += 1
        asked = (screen.text(), pc.cursor())
        pc.keys("f")
        pc.wait_until(lambda s: (s.text(), pc.cursor()) != asked, "the answer taken", 60)


class FreeSpaceTest(FreeDosTestCase):
    """A nearly full C: of 2 KB clusters, as DOS allocates them."""

    def test_room_for_the_clusters_takes_the_installation(self):
        self.machine.free_c = clusters_needed(self.machine, 2048) * 2048 + 16 * 1024
        host, _ = self.assert_same(installation("1", True))
        self.assertEqual(host.status, 0)


def clusters_needed(machine, cluster):
    """The clusters the listed files take, and the installer's 8000 bytes
    of room for the boot files, in clusters too."""
    import differential_test
    sizes = differential_test.manifest_sizes(machine)
    return sum(-(-size // cluster) for size in sizes) + -(-8000 // cluster)


class ScreensTest(FreeDosTestCase):
    """The installer's dialogs from B800h against the headless machine's."""

    def test_every_dialog(self):
        import screens_test
        self.assert_screens(screens_test.EVERY_DIALOG)

    def test_abort(self):
        import screens_test
        self.assert_screens(screens_test.ABORT)

    def assert_screens(self, script):
        import screens_test
        self.machine.prepare()
        out = os.path.join(self.machine.root, "expected.txt")
        env = dict(os.environ, **self.machine.host_environment())
        result = subprocess.run([EXPECTED_SCREENS, out, "colour", "install"] + script, env=env,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        with open(out) as f:
            screens, status = screens_test.parse_dump(f.read())
        pending, keys_before = [], {}
        for step in script:
            if step.startswith("@"):
                keys_before[step[1:]] = pending
                pending = []
            else:
                pending.append(step)
        with qemu.Qemu(c_image=self.machine.images["c"], floppies={"a": self.machine.images["a"]},
                       tools=self.machine.tools) as pc:
            pc.boot()
            pc.change_drive("A:")
            number = pc.command("A:\\INSTALL.EXE", hold=True)
            for name, rows in screens:
                if keys_before[name]:
                    pc.keys(*keys_before[name])
                self.assert_screen(pc, name, rows)
            pc.release()
            self.assertEqual(pc.wait_command(number), status,
                             "ERRORLEVEL against the headless run's")

    def assert_screen(self, pc, name, rows):
        import screens_test
        try:
            pc.wait_until(lambda s: not s.mismatches(rows), "checkpoint %r" % name)
        except qemu.Failure:
            wrong = pc.screen().mismatches(rows)
            self.fail("checkpoint %r: %d cells differ from the headless machine's, the first "
                      "(row, column, expected char/attribute, seen) %s\nexpected:\n%s\nseen:\n%s"
                      % (name, len(wrong), ", ".join(
                          "(%d, %d %02X/%02X %02X/%02X)" % (r, c, *rows[r - 1][c - 1],
                                                            *pc.cells()[r - 1][c - 1])
                          for r, c in wrong[:8]),
                         screens_test.expected_text(rows), pc.screen().text()))


def skip_reason():
    why = qemu.available()
    if why:
        return why
    missing = [exe for exe in REQUIRED if not os.path.isfile(tool(exe))]
    if missing:
        return ("the DOS executables were not built (no %s in %r); cmake --preset dos && "
                "cmake --build --preset dos builds them" % (" or ".join(missing), DOS_BIN_DIR))
    return None


if __name__ == "__main__":
    why = skip_reason()
    if why:
        print("skipped: " + why)
        sys.exit(SKIP)
    unittest.main()
