#!/usr/bin/env python3
"""TALVORN.COM, the resident driver, in Debian's DOSBox 0.74 against the
dos preset's executables (no mocks: DOSBox's own UART, PIC, BIOS and DOS).

A serial mouse is played at the far end of DOSBox's null-modem port
(nullmodem_mouse.py): it answers DTR and RTS coming up as a mouse does, and
sends exact byte streams. DOSBox 0.74 has its own INT 33h driver; every case
makes sure it sees ours: the vendor query's answer (DOSBox's knows no 0x67),
the mode MOUSETST shows, the version function's port type and IRQ, the
middle button. The PS/2 case uses DOSBox's pointing-device BIOS (INT 15h
C2xxh), which DOSBox feeds from the X pointer.

The probe (PROBE.EXE, tests/dos_programs/probe) calls INT 33h itself and prints
what it finds; its STATE before loading and after /U must be the same.

Usage: resident_test.py [unittest arguments]
  (DOS_BIN_DIR with TALVORN.COM, PROBE.EXE, INSTALL.EXE, MOUSETST.EXE,
  CALIBRAT.EXE; SOURCE_DIR)
Exits with status 77, CTest's skip, when the DOS executables were not built.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "..", "tests")
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(TESTS, "dosbox"))
from harness import cases  # noqa: E402
from harness import dos_build  # noqa: E402
from harness import dosbox  # noqa: E402
import dosbox_test  # noqa: E402
from harness import steps  # noqa: E402
from harness.demo import DemoMachine  # noqa: E402
import mousetest_screen  # noqa: E402
from mousetest_screen import FULL, SHADE  # noqa: E402
from nullmodem_mouse import NullModemMouse, microsoft_packet, mouse_systems_packet  # noqa: E402

DOS_BIN_DIR = dosbox_test.DOS_BIN_DIR
VERSION = os.environ.get("DRIVERDISK_VERSION", "")  # CMake's project version
REQUIRED = ("TALVORN.COM", "PROBE.EXE", "INSTALL.EXE", "MOUSETST.EXE", "CALIBRAT.EXE")
# Block columns of each button in the two- and three-button forms.
TWO_BUTTONS = {1: range(35, 39), 2: range(44, 48)}
THREE_BUTTONS = {1: range(33, 36), 2: range(47, 50), 3: range(40, 43)}


def probe_lines(text):
    """PROBE.EXE's output: {name: [lines' fields]}, each line a list of ints."""
    found = {}
    for line in text.decode("ascii").splitlines():
        name, *fields = line.split()
        found.setdefault(name, []).append(
            [int(f, 16) if all(c in "0123456789abcdef" for c in f) else f for f in fields])
    return found


class Run:
    """One DOSBox run of a batch of lines (each line's output into its own
    file on Y:, and whether it failed), a null-modem mouse on COM1 or COM2."""

    def __init__(self, test, drive_c, lines, identification=b"M", com=1, settings=None,
                 calibrated=False):
        self.test = test
        self.dir = tempfile.mkdtemp(prefix="driverdisk-resident-")
        self.mouse = NullModemMouse(identification)
        self.outputs = []
        batch = ["@echo off"]
        for i, line in enumerate(lines):
            name = "OUT%d.TXT" % i
            self.outputs.append(name)
            if line.upper().endswith("MOUSETST.EXE"):
                batch.append(line)  # on the screen, not redirected
            else:
                batch.append("%s > Y:\\%s" % (line, name))
            batch.append("if errorlevel 1 echo ERRORLEVEL >> Y:\\%s" % name)
        case = os.path.join(self.dir, "CASE.BAT")
        with open(case, "w", newline="\r\n") as f:
            f.write("\n".join(batch) + "\n")
        serial = {"serial1": "disabled", "serial2": "disabled"}
        serial["serial%d" % com] = self.mouse.dosbox_setting()
        all_settings = {"serial": serial}
        for section, values in (settings or {}).items():
            all_settings.setdefault(section, {}).update(values)
        self.floppy = dosbox_test.Floppy(windows=False)
        tools = {"CASE.BAT": case, "PROBE.EXE": dos_build.program(DOS_BIN_DIR, "PROBE.EXE")}
        self.box = dosbox.DosBox(
            self.floppy.image, drive_c, settings=all_settings, tools=tools,
            calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE") if calibrated else None)

    def __enter__(self):
        self.box.start("call Y:\\CASE.BAT", redirect_output=False)
        self.box.open_gate()
        return self

    def __exit__(self, *exc):
        self.box.close()
        self.mouse.close()
        self.floppy.remove()
        shutil.rmtree(self.dir, ignore_errors=True)

    def output(self, i):
        with open(os.path.join(self.box.drive_y, self.outputs[i]), "rb") as f:
            return f.read()

    def finish(self):
        self.box.wait_ended(60)

    # --- the test program's screen -------------------------------------------

    def wait_readout(self, text):
        return mousetest_screen.wait_screen(self.test, self.box, "the readout %s" % text,
                                            lambda s: mousetest_screen.readout(s) == text)

    def press_and_release(self, presses, release, blocks):
        """Each (button, packet) of `presses` lights its block; `release`
        lets it go again."""
        for button, packet in presses:
            for data, char in ((packet, FULL), (release, SHADE)):
                self.mouse.send(data)
                mousetest_screen.wait_screen(
                    self.test, self.box, "button %d's block as %d" % (button, char),
                    mousetest_screen.block_is(blocks[button], char))


def skip_unless_built():
    cases.skip_unless_built(DOS_BIN_DIR, REQUIRED)


class ResidentTestCase(unittest.TestCase):
    def setUp(self):
        self.machine = DemoMachine()

    def tearDown(self):
        self.machine.remove()

    def run_dos(self, *args, **kwargs):
        return Run(self, self.machine.c, *args, **kwargs)


LOADED_COM1 = b"TALVORN driver loaded: COM1, Microsoft mode.\r\n"
FAILED = b"ERRORLEVEL\r\n"
# Upper memory as DOSBox 0.74 gives it without EMS: one block of 127 KB at
# D000h. Its DOS gives a .COM the largest free block, so PROBE FILL first
# stays resident over all of conventional memory but 112 KB; LH then finds
# the largest block in upper memory, as it would on a PC whose conventional
# memory is mostly taken. (With EMS the block is 63 KB.)
UPPER_MEMORY = {"dos": {"ems": "false"}}


def play(mouse, steps):
    """Sends each step's bytes; a number is a pause in seconds (the line's
    silence)."""
    for step in steps:
        if isinstance(step, (int, float)):
            time.sleep(step)
        else:
            mouse.send(step)
            time.sleep(0.15)


# The same events in either protocol, with bytes that must change nothing:
# noise, a packet cut short by a new first byte (Microsoft) or by the line's
# silence (Mouse Systems, whose motion bytes may look like first bytes), a
# lost last byte and a stray byte after the silence.
MICROSOFT_STREAM = [
    microsoft_packet(16, 8, left=True),
    b"\x12\x05",
    b"\x60\x05", microsoft_packet(0, 0),
    microsoft_packet(0, 0, middle=True),
    microsoft_packet(0, 0, middle=False),
    b"\x40\x01", 0.4, b"\x02", microsoft_packet(8, 0),
]
MOUSE_SYSTEMS_STREAM = [
    mouse_systems_packet(16, 8, left=True),
    b"\x12\x05\x7f",
    b"\x83\x05\x81", 0.4, mouse_systems_packet(0, 0),
    mouse_systems_packet(0, 0, middle=True),
    mouse_systems_packet(0, 0),
    b"\x87\x01\xff\x00", 0.4, b"\x02", mouse_systems_packet(8, 0),
]
# What the probe sees of either stream: the handler's calls (AX conditions,
# BX buttons, CX, DX position, SI, DI mickeys), the counts, the motion.
HANDLER_CALLS = [
    [0x03, 1, 336, 104, 16, 8],  # moved, left pressed
    [0x04, 0, 336, 104, 16, 8],  # left released
    [0x20, 4, 336, 104, 16, 8],  # middle pressed
    [0x40, 0, 336, 104, 16, 8],  # middle released
    [0x01, 0, 344, 104, 24, 8],  # moved
]


class SerialTest(ResidentTestCase):
    def check_probe(self, output, buttons, mode, irq):
        found = probe_lines(output)
        self.assertEqual(found["reset"], [[0xFFFF, buttons], [0xFFFF, buttons]], output)
        self.assertEqual(found["mode"], [[0xFFFF, mode]], "the vendor query: our driver")
        self.assertEqual(found["version"], [[0x020A, 0x0200 | irq]], "serial, its IRQ")
        self.assertEqual(found["clipped"], [[0, 320, 48]], "y clipped into 16-48")
        self.assertEqual(found["set"], [[400, 16], [96, 24]], "set positions clipped, in cells")
        self.assertEqual(found["calls"], [[len(HANDLER_CALLS)]], output)
        self.assertEqual(found["call"], HANDLER_CALLS, output)
        self.assertEqual(found["presses"], [[0, 0, 1, 336, 104], [1, 0, 0, 0, 0],
                                            [2, 0, 1, 336, 104]])
        self.assertEqual(found["releases"], [[0, 0, 1, 336, 104], [1, 0, 0, 0, 0],
                                             [2, 0, 1, 336, 104]])
        self.assertEqual(found["motion"], [[24, 8], [0, 0]], "mickeys since the last read")
        self.assertEqual(found["swapped"], [[0x7F, 1]], "the old mask and handler")

    def check_functions_and_unload(self, switches, identification, stream, loaded, buttons,
                                   mode):
        lines = ["Y:\\PROBE.EXE STATE", "A:\\TALVORN.COM /1" + switches, "Y:\\PROBE.EXE CHECK",
                 "A:\\TALVORN.COM /1", "A:\\TALVORN.COM /U", "Y:\\PROBE.EXE STATE",
                 "A:\\TALVORN.COM /U"]
        with self.run_dos(lines, identification=identification) as run:
            run.mouse.wait_received(b"R", 60)
            play(run.mouse, stream)
            run.finish()
            self.assertEqual(run.output(1), loaded)
            self.check_probe(run.output(2), buttons, mode, 4)
            self.assertEqual(run.output(3), b"TALVORN is already loaded.\r\n")
            self.assertEqual(run.output(4), b"TALVORN unloaded.\r\n")
            self.assertEqual(run.output(5), run.output(0),
                             "vectors, PIC, UARTs and free memory as before loading")
            self.assertEqual(run.output(6), b"TALVORN is not loaded.\r\n" + FAILED)

    def test_microsoft_functions_handler_and_unload(self):
        self.check_functions_and_unload("", b"M", MICROSOFT_STREAM, LOADED_COM1, 2, 2)

    def test_mouse_systems_functions_handler_and_unload(self):
        self.check_functions_and_unload(
            " /S", b"", MOUSE_SYSTEMS_STREAM,
            b"TALVORN driver loaded: COM1, Mouse Systems mode.\r\n", 3, 3)

    def test_a_handler_deep_in_its_stack_calling_the_driver_leaves_it_whole(self):
        # 2 KB of the stack the handler is called on written over, and
        # function 3 called from inside, at each of the stream's events; then
        # the driver's own stack, measured by the pattern left untouched.
        lines = ["A:\\TALVORN.COM /1", "Y:\\PROBE.EXE DEEP", "Y:\\PROBE.EXE STACK",
                 "A:\\TALVORN.COM /U"]
        with self.run_dos(lines) as run:
            run.mouse.wait_received(b"R", 60)
            play(run.mouse, MICROSOFT_STREAM)
            run.finish()
            found = probe_lines(run.output(1))
            self.assertEqual(found["call"], HANDLER_CALLS, run.output(1))
            # Function 3's buttons: held, or pressed since it last looked.
            self.assertEqual(found["inner"], [call[1:4] for call in HANDLER_CALLS])
            self.assertEqual(found["position"], [[0, 344, 104], [0, 320, 96]])
            self.assertEqual(found["reset"], [[0xFFFF, 2]], "the driver answers after it all")
            size, used = probe_lines(run.output(2))["stack"][0]
            print("\nthe driver's stack: %d of %d bytes used" % (used, size), file=sys.stderr)
            self.assertLess(used, size - 32, "the driver's stack keeps a margin")
            self.assertEqual(run.output(3), b"TALVORN unloaded.\r\n")

    def test_loaded_high_on_com2_and_a_vector_taken_over(self):
        # With INT 33h taken over, /U finds the copy by the memory blocks,
        # upper memory's among them.
        lines = ["Y:\\PROBE.EXE FILL", "Y:\\PROBE.EXE STATE", "LH A:\\TALVORN.COM /2",
                 "Y:\\PROBE.EXE STATE", "Y:\\PROBE.EXE TAKE", "A:\\TALVORN.COM /U",
                 "Y:\\PROBE.EXE GIVE", "A:\\TALVORN.COM /U", "Y:\\PROBE.EXE STATE"]
        with self.run_dos(lines, identification=b"M3", com=2, settings=UPPER_MEMORY) as run:
            run.finish()
            self.assertEqual(run.output(2), b"TALVORN driver loaded: COM2, Microsoft mode.\r\n")
            loaded = probe_lines(run.output(3))
            segment = loaded["int33"][0][0].split(":")[0]
            self.assertGreaterEqual(int(segment, 16), 0xA000, "loaded into upper memory")
            self.assertEqual(loaded["int0b"][0][0].split(":")[0], segment, "COM2's IRQ 3 is ours")
            self.assertEqual(loaded["uart2f8"][0][1:], [0x0B, 0x02, 96],
                             "DTR, RTS, OUT2; 7N1 at 1200 baud")
            self.assertEqual(run.output(5), b"TALVORN not unloaded: another program has taken "
                             b"interrupt 33h over since.\r\n" + FAILED)
            self.assertEqual(run.output(7), b"TALVORN unloaded.\r\n")
            self.assertEqual(run.output(8), run.output(1))

    def test_the_video_mode_followed_and_int_10h_kept_for_unloading(self):
        lines = ["Y:\\PROBE.EXE STATE", "A:\\TALVORN.COM /1", "Y:\\PROBE.EXE VIDEO",
                 "Y:\\PROBE.EXE TAKEVIDEO", "A:\\TALVORN.COM /U",
                 "Y:\\PROBE.EXE GIVEVIDEO", "A:\\TALVORN.COM /U", "Y:\\PROBE.EXE STATE"]
        with self.run_dos(lines) as run:
            run.finish()
            found = probe_lines(run.output(2))
            self.assertEqual(found["interrupts"], [[1]], "INT 10h gives the caller its flags")
            self.assertEqual(found["mode12"], [[639, 479]], "12h set without a reset: 640x480")
            self.assertEqual(found["maximum"], [[0, 639, 479], [0, 639, 399]])
            self.assertEqual(found["info"], [[0x2000], [0]], "a graphics, then a text pointer")
            self.assertEqual(found["mode3"], [[632, 192]], "13h, then 3: 80x25 cells again")
            under, drawn = found["corner"][0]
            self.assertEqual(drawn, under ^ 0x7700, "the pointer at row 24, column 79: %s"
                             % found["corner"])
            self.assertEqual(found["rows"], [[50]])
            self.assertEqual(found["last"], [[8, 392]], "the 50th row reachable")
            under, drawn = found["lastcell"][0]
            self.assertEqual(drawn, under ^ 0x7700, "drawn on the 50th row")
            self.assertEqual(found["masks"], [[0x0F41]], "0Ah's masks drawn at once")
            self.assertEqual(found["hidden"], [[under]], "and taken off again")
            self.assertEqual(found["planes"], [[8, 2, 0x5A, 2, 0x08, 0x03]],
                             "indices, bit mask, read map, function, set/reset as they were")
            self.assertEqual(found["mapmask"], [[0x0C]])
            self.assertEqual(found["arrow"], [[0x0F]], "drawn over them, white inside")
            drawn, after = found["kept"][0]
            self.assertEqual(drawn, (0x1E58 & 0x77FF) ^ 0x7700)
            self.assertEqual(after, 0x1E58, "the pointer taken off before the mode set")
            self.assertEqual(run.output(4), b"TALVORN not unloaded: another program has taken "
                             b"interrupt 10h over since.\r\n" + FAILED)
            self.assertEqual(run.output(6), b"TALVORN unloaded.\r\n")
            self.assertEqual(run.output(7), run.output(0), "INT 10h given back too")

    def test_no_port_and_no_mouse_leave_everything_as_it_was(self):
        lines = ["Y:\\PROBE.EXE STATE", "A:\\TALVORN.COM /2", "A:\\TALVORN.COM /1",
                 "Y:\\PROBE.EXE STATE"]
        with self.run_dos(lines, identification=b"") as run:
            run.finish()
            self.assertEqual(run.output(1),
                             b"No serial port at COM2; TALVORN not loaded.\r\n" + FAILED)
            self.assertEqual(run.output(2), b"No mouse answers on COM1; TALVORN not loaded.\r\n"
                             b"A Mouse Systems mouse: TALVORN /1 /S. A PS/2 mouse: TALVORN alone."
                             b"\r\n" + FAILED)
            self.assertEqual(run.output(3), run.output(0))

    def test_the_disk_its_installer_and_its_driver_name_one_version(self):
        lines = ["type A:\\VERSION.TXT", "A:\\INSTALL.EXE /?", "A:\\TALVORN.COM /?"]
        with self.run_dos(lines) as run:
            run.finish()
            version = VERSION.encode("ascii")
            self.assertEqual(run.output(0), b"TALVORN driver disk " + version + b"\r\n")
            self.assertEqual(run.output(1).split(b"\r\n")[0],
                             b"INSTALL " + version + b": installs the TALVORN mouse driver from "
                             b"this disk.")
            self.assertTrue(run.output(1).endswith(b"\r\n") and FAILED not in run.output(1),
                            run.output(1))
            self.assertTrue(run.output(2).startswith(b"TALVORN mouse driver " + version +
                                                     b"\r\nUsage: TALVORN "), run.output(2))
            self.assertNotIn(FAILED, run.output(2))

    def test_bad_option(self):
        with self.run_dos(["A:\\TALVORN.COM /X", "Y:\\PROBE.EXE ASK"]) as run:
            run.finish()
            self.assertTrue(run.output(0).startswith(
                b"TALVORN: unknown option.\r\nTALVORN mouse driver " + VERSION.encode("ascii") +
                b"\r\nUsage:"), run.output(0))
            self.assertTrue(run.output(0).endswith(FAILED))
            self.assertEqual(probe_lines(run.output(1))["mode"][0][0], 0x67,
                             "nothing loaded: DOSBox's own driver answers")


def ps2_moves_and_buttons(test, run):
    """MOUSETST (started by `run`) follows DOSBox's PS/2 mouse, which
    DOSBox's pointing-device BIOS feeds from the X pointer: the readout moves,
    each button's block lights and goes out again."""
    screen = run.box.wait_for(">>>> Press ESC key to quit <<<<")
    test.assertEqual(screen.text().split("\n")[16][32:50], "  Microsoft Mode  ")
    # Each move waits until the readout shows it, so that the next starts
    # from there.
    for x, y in (("100", "100"), ("500", "300"), ("600", "385")):
        before = mousetest_screen.readout(screen)
        run.box.xdotool("mousemove", x, y)
        screen = mousetest_screen.wait_screen(
            test, run.box, "the readout to move to %s,%s" % (x, y),
            lambda s, before=before: mousetest_screen.readout(s) != before)
    for button, x_button in ((1, "1"), (2, "3")):
        for action, char in (("mousedown", FULL), ("mouseup", SHADE)):
            run.box.xdotool(action, x_button)
            mousetest_screen.wait_screen(
                test, run.box, "button %d's block as %d" % (button, char),
                mousetest_screen.block_is(TWO_BUTTONS[button], char))
    run.box.keys("Escape")


class MousetestTest(ResidentTestCase):
    def install(self, port):
        """INSTALL.EXE from the driver floppy in DOSBox for `port`
        ("1"-"3"), which asks no Windows question; the driver line it wrote
        into AUTOEXEC.BAT."""
        floppy = dosbox_test.Floppy(windows=False)
        try:
            with dosbox.DosBox(floppy.image, self.machine.c) as box:
                box.start("A:\\INSTALL.EXE")
                for step in steps.installation(port, None):
                    if step[0] == "keys":
                        box.keys(*step[1:])
                status, _ = box.wait_ended()
        finally:
            floppy.remove()
        self.assertEqual(status, 0)
        with open(os.path.join(self.machine.c, "AUTOEXEC.BAT"), "rb") as f:
            return f.read().decode("ascii").split("\r\n")[1]

    def check_installed_serial(self, port, com):
        line = self.install(port)
        self.assertEqual(line, "C:\\TALVORN\\TALVORN.COM /%d" % com)
        with self.run_dos([line, "C:\\TALVORN\\MOUSETST.EXE"], com=com,
                          calibrated=True) as run:
            screen = run.box.wait_for(">>>> Press ESC key to quit <<<<")
            self.assertEqual(screen.text().split("\n")[16][32:50], "  Microsoft Mode  ")
            run.wait_readout("[320,  96]")
            play(run.mouse, [microsoft_packet(20, 10)] * 4)
            run.wait_readout("[400, 120]")
            # A packet cut short, its left button never seen, then a whole one.
            play(run.mouse, [b"\x60\x05", microsoft_packet(8, 8)])
            screen = run.wait_readout("[408, 120]")
            # The text pointer at x 408, y 120 (row 16, column 52, a blank of
            # the picture): its attribute through the default masks 77FFh and
            # 7700h, 3Fh into 40h.
            self.assertTrue(screen.cells[15][51].matches(32, 0x40), "the pointer's cell")
            run.press_and_release(((1, microsoft_packet(left=True)),
                                   (2, microsoft_packet(right=True))), microsoft_packet(),
                                  TWO_BUTTONS)
            run.box.keys("Escape")
            run.finish()
            self.assertEqual(run.output(0), LOADED_COM1.replace(b"COM1", b"COM%d" % com))

    def test_installed_driver_line_on_com1(self):
        self.check_installed_serial("1", 1)

    def test_installed_driver_line_on_com2(self):
        self.check_installed_serial("2", 2)

    def test_mouse_systems_stream_shows_the_three_button_form(self):
        lines = ["A:\\TALVORN.COM /1 /s", "A:\\MOUSETST.EXE"]  # options in any case
        with self.run_dos(lines, identification=b"", calibrated=True) as run:
            screen = run.box.wait_for(">>>> Press ESC key to quit <<<<")
            rows = screen.text().split("\n")
            self.assertEqual(rows[16][32:50], "Mouse Systems Mode")
            self.assertEqual(rows[8][32:49], "\u2592" * 3 + " " * 4 + "\u2592" * 3 + " " * 4
                             + "\u2592" * 3)
            play(run.mouse, [b"\x12\x05\x7f", mouse_systems_packet(40, 16)])
            run.wait_readout("[360, 104]")
            play(run.mouse, [b"\x87\x10", 0.4, mouse_systems_packet(8, 0)])
            run.wait_readout("[368, 104]")
            play(run.mouse, [mouse_systems_packet(-1, 0)])  # FFh on the line
            run.wait_readout("[360, 104]")
            run.press_and_release(((3, mouse_systems_packet(middle=True)),
                                   (1, mouse_systems_packet(left=True)),
                                   (2, mouse_systems_packet(right=True))),
                                  mouse_systems_packet(), THREE_BUTTONS)
            run.box.keys("Escape")
            run.finish()

    def test_installed_driver_line_on_the_ps2_port(self):
        line = self.install("3")
        self.assertEqual(line, "C:\\TALVORN\\TALVORN.COM")
        with self.run_dos([line, "Y:\\PROBE.EXE ASK", "C:\\TALVORN\\MOUSETST.EXE"],
                          calibrated=True) as run:
            ps2_moves_and_buttons(self, run)
            run.finish()
            self.assertEqual(run.output(0), b"TALVORN driver loaded: the PS/2 port.\r\n")
            found = probe_lines(run.output(1))
            self.assertEqual(found["mode"], [[0xFFFF, 2]], "the vendor query: our driver")
            self.assertEqual(found["version"], [[0x020A, 0x0400]], "the PS/2 port")


class UpperMemoryTest(ResidentTestCase):
    def figures(self, state, blocks):
        found = dict(probe_lines(state), **probe_lines(blocks))
        return found, found["int33"][0][0].split(":")[0]

    def check_loaded_high(self, run, first, loaded, vectors):
        """The outputs from `first` on: STATE, BLOCKS and MEM before LH, LH's
        message, STATE and BLOCKS after it; ... then /U, STATE, BLOCKS and MEM.
        The driver's vectors lead into upper memory, its environment is
        freed, it takes nothing of conventional memory, and /U puts every
        figure back."""
        before, _ = self.figures(run.output(first), run.output(first + 1))
        self.assertEqual(before["upper"], [[0x1FFF]], "DOSBox's upper memory block, all free")
        self.assertEqual(run.output(first + 3), loaded)
        high, segment = self.figures(run.output(first + 4), run.output(first + 5))
        self.assertGreaterEqual(int(segment, 16), 0xA000, "INT 33h leads into upper memory")
        for vector in vectors:
            self.assertEqual(high[vector][0][0].split(":")[0], segment, vector + " is ours")
        resident = high["resident"][0][0]
        self.assertGreater(resident, 0, "INT 33h's segment is a program's memory block")
        self.assertEqual(high["owned"], [[1]], "its environment freed, its one block left")
        self.assertEqual(high["low"], before["low"], "no conventional memory taken")
        self.assertLessEqual(high["upper"][0][0] + resident // 16, before["upper"][0][0])
        print("\nloaded high at %s: %d bytes resident; the largest free upper run %d, then "
              "%d paragraphs; conventional %d paragraphs free" % (
                  segment, resident, before["upper"][0][0], high["upper"][0][0],
                  before["low"][0][0]), file=sys.stderr)
        unloaded = len(run.outputs) - 3  # /U, then STATE, BLOCKS and MEM
        self.assertEqual(run.output(unloaded - 1), b"TALVORN unloaded.\r\n")
        self.assertEqual(run.output(unloaded), run.output(first),
                         "vectors, PIC, UARTs and conventional memory as before loading")
        self.assertEqual(run.output(unloaded + 1), run.output(first + 1),
                         "upper memory free again, as one run")
        self.assertEqual(run.output(unloaded + 2), run.output(first + 2), "MEM's figures")

    def test_loaded_high_on_com2_runs_from_upper_memory_and_unloads(self):
        lines = ["Y:\\PROBE.EXE FILL", "Y:\\PROBE.EXE STATE", "Y:\\PROBE.EXE BLOCKS",
                 "Z:\\MEM.COM", "LH A:\\TALVORN.COM /2", "Y:\\PROBE.EXE STATE",
                 "Y:\\PROBE.EXE BLOCKS", "Y:\\PROBE.EXE CHECK2", "A:\\TALVORN.COM /U",
                 "Y:\\PROBE.EXE STATE", "Y:\\PROBE.EXE BLOCKS", "Z:\\MEM.COM"]
        with self.run_dos(lines, com=2, settings=UPPER_MEMORY) as run:
            run.mouse.wait_received(b"R", 60)
            play(run.mouse, MICROSOFT_STREAM)
            run.finish()
            self.assertTrue(run.output(0).startswith(b"fill "), run.output(0))
            self.check_loaded_high(run, 1, LOADED_COM1.replace(b"COM1", b"COM2"),
                                   ("int10", "int0b"))
            SerialTest.check_probe(self, run.output(7), 2, 2, 3)

    def test_loaded_high_on_the_ps2_port_runs_from_upper_memory_and_unloads(self):
        lines = ["Y:\\PROBE.EXE FILL", "Y:\\PROBE.EXE STATE", "Y:\\PROBE.EXE BLOCKS",
                 "Z:\\MEM.COM", "LH A:\\TALVORN.COM", "Y:\\PROBE.EXE STATE",
                 "Y:\\PROBE.EXE BLOCKS", "Y:\\PROBE.EXE ASK", "A:\\MOUSETST.EXE",
                 "A:\\TALVORN.COM /U", "Y:\\PROBE.EXE STATE", "Y:\\PROBE.EXE BLOCKS",
                 "Z:\\MEM.COM"]
        with self.run_dos(lines, settings=UPPER_MEMORY, calibrated=True) as run:
            ps2_moves_and_buttons(self, run)
            run.finish()
            self.check_loaded_high(run, 1, b"TALVORN driver loaded: the PS/2 port.\r\n",
                                   ("int10",))
            found = probe_lines(run.output(7))
            self.assertEqual(found["mode"], [[0xFFFF, 2]], "the vendor query: our driver")
            self.assertEqual(found["version"], [[0x020A, 0x0400]], "the PS/2 port")


def readme_blocks(section):
    """The code blocks of the README's `section`, each a list of lines."""
    with open(os.path.join(dosbox_test.SOURCE_DIR, "README.md")) as f:
        readme = f.read()
    text = readme[readme.index("## " + section):]
    text = text[:text.index("\n## ", 1)]
    return [block.strip().split("\n") for block in re.findall(r"```\w*\n(.*?)```", text, re.S)]


class QuickStartTest(unittest.TestCase):
    README_IMAGE = "dist/talvorn-1.0.img"

    def test_the_readme_dosbox_quick_start(self):
        # The README's lines as they stand: the folder made, DOSBox's own
        # commands (the image's path the only change), the keys the README
        # names, then the driver and the test program started by hand.
        (make, start), by_hand = readme_blocks("Quick start: DOSBox")
        words = shlex.split(start)
        self.assertEqual(words[0], "dosbox")
        self.assertEqual(words[1::2], ["-c"] * (len(words) // 2))
        commands = words[2::2]
        self.assertEqual(commands[2:], ["a:", "install"])
        floppy = dosbox_test.Floppy(windows=False)
        self.addCleanup(floppy.remove)
        mounts = [command.replace(self.README_IMAGE, floppy.image) for command in commands[:2]]
        self.assertNotEqual(mounts, commands[:2], "the README's image is " + self.README_IMAGE)
        quick = tempfile.mkdtemp(prefix="driverdisk-quick-")
        self.addCleanup(shutil.rmtree, quick, True)
        with open(os.path.join(quick, "QUICK.BAT"), "w", newline="\r\n") as f:
            f.write("install\n%s > Y:\\DRIVER.TXT\n%s\n" % tuple(by_hand))
        with dosbox.DosBox(floppy.image, None, mounts=mounts,
                           tools={"QUICK.BAT": os.path.join(quick, "QUICK.BAT")},
                           calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE")) as box:
            subprocess.run(["bash", "-c", make], env=dict(os.environ, HOME=box.home()), check=True)
            c = os.path.join(box.home(), "dos")
            self.assertTrue(os.path.isdir(c))
            box.start("call Y:\\QUICK.BAT", redirect_output=False)
            box.keys("Down", "Down", "Enter")  # the PS/2 port
            box.wait_for("Path to install TALVORN Driver")
            box.keys("Enter")
            box.wait_for("Are the above settings correct ? (Y/N)")
            box.keys("y")
            box.wait_for(">>>> Press ESC key to quit <<<<")
            box.keys("Escape")
            box.wait_ended()
            with open(os.path.join(box.drive_y, "DRIVER.TXT"), "rb") as f:
                self.assertEqual(f.read(), b"TALVORN driver loaded: the PS/2 port.\r\n")
            with open(os.path.join(c, "AUTOEXEC.BAT"), "rb") as f:
                self.assertEqual(f.read().split(b"\r\n")[1], b"C:\\TALVORN\\TALVORN.COM")


if __name__ == "__main__":
    skip_unless_built()
    unittest.main()
