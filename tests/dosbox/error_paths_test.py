#!/usr/bin/env python3
"""Every way out of the DOS programs leaves the machine as it found it.

Each case runs, in one DOSBox, a batch on the harness's drive Y: that reads
the machine with PROBE.EXE MACHINE (tests/dos_programs/probe: vectors 08h, 09h, 1Bh, 1Ch,
23h, 24h, 33h, free memory, port 61h's speaker bits, the video mode, the
cursor shape and DOS's BREAK), runs one program to one way out, and reads the
machine again: both lines must be the same. The first probe sets BREAK on, as
a user's BREAK=ON does, so every way out must also put that back (INSTALL
turns it off while its vectors are hooked, so that DOS writes no "^C" over its
screen). The ways out: the installer completed and aborted with F3, the test
program ended with Esc, and PATHS.EXE (tests/dos_programs/error_paths) for the
run-time's own: its fatal end, a critical error answered Fail where DOS
allows it and Abort where it does not, a full heap meeting a new file. The
heap log (DRIVERDISK_HEAPLOG) must hold one line for each way out through the
run-time, none after DOS's own end on Abort. NESTING.EXE (tests/dos_programs/nesting),
the vector entries' test build, nests an entry in the outer one's window
between the handler's return and the restore of its stack. BreakTest runs in
DOSBox-X (tests/dosboxx), which raises Ctrl-C as DOS does.

Usage: error_paths_test.py [unittest arguments]
  (DOS_BIN_DIR with the dos preset's executables; SOURCE_DIR, TMUX_PROGRAM as
   for dosbox_test.py)
Exits with status 77, CTest's skip, when the DOS executables were not built.
"""

import os
import re
import sys
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import cases  # noqa: E402
from harness import dos_build  # noqa: E402
from harness import dosbox  # noqa: E402
import dosbox_test  # noqa: E402
from harness import dosboxx  # noqa: E402
from harness import fat_image  # noqa: E402
from harness import steps, texts  # noqa: E402
from harness.steps import installation, keys, see  # noqa: E402
from harness.texts import PORT_MENU  # noqa: E402

DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", "")
TOOLS = ("PROBE.EXE", "PATHS.EXE", "CALIBRAT.EXE", "NESTING.EXE")
HEAP_LOG = "HEAP.LOG"
HEAP_LINE = re.compile(rb"^([A-Z0-9]{1,8}\.EXE) peak=(\d+) size=(\d+)\r\n$")


def case_batch(command, break_on=True):
    """CASE.BAT: the probe (setting BREAK on first), `command` with its
    standard output into OUT.TXT, its ERRORLEVEL into RUN.TXT ("status N";
    the shells have no %ERRORLEVEL%: of the tests in rising order the last
    that holds sets it, and a digit before a redirection would be taken for
    a handle), the probe again."""
    # RUNSTATUS is set at its longest before the first probe: a variable that
    # grows between the probes may take the shell a paragraph more.
    lines = ["@echo off", "set RUNSTATUS=255",
             "Y:\\PROBE.EXE %s > Y:\\BEFORE.TXT" % ("BREAK-ON" if break_on else "MACHINE"),
             command + " > Y:\\OUT.TXT"]
    lines += ["if errorlevel %d set RUNSTATUS=%d" % (n, n) for n in range(256)]
    lines += ["Y:\\PROBE.EXE MACHINE > Y:\\AFTER.TXT", "echo status %RUNSTATUS%> Y:\\RUN.TXT"]
    return "\r\n".join(lines) + "\r\n"


def case_results(read):
    """What CASE.BAT left, through `read(NAME)` (bytes or None)."""
    status = (read("RUN.TXT") or b"").split()
    return {"before": read("BEFORE.TXT"), "after": read("AFTER.TXT"),
            "status": int(status[1]) if len(status) == 2 and status[1].isdigit() else None,
            "output": read("OUT.TXT"), "heap": read(HEAP_LOG)}


def heap_programs(test, heap):
    """The programs of the heap log's lines, each line checked."""
    lines = [line + b"\r\n" for line in (heap or b"").split(b"\r\n")[:-1]]
    found = [HEAP_LINE.match(line) for line in lines]
    test.assertTrue(all(found), heap)
    for m in found:
        test.assertLessEqual(int(m.group(2)), int(m.group(3)), m.group(0))
    return [m.group(1).decode() for m in found]


# name: (the command, the key script, its status, its standard output, the
# program of the heap log's line or None)
WAYS_OUT = {
    "install_completed": ("A:\\INSTALL.EXE", installation("1", True), 0,
                          texts.READING + texts.CLOSING, "INSTALL.EXE"),
    "install_aborted": ("A:\\INSTALL.EXE", [see(PORT_MENU), keys("F3")], texts.ABORTED,
                        texts.READING, "INSTALL.EXE"),
    "mousetest_escape": ("A:\\MOUSETST.EXE", [keys("Escape")], 0,
                         b"Thanks for using this mouse testing program ....\n", "MOUSETST.EXE"),
    "fatal_end": ("Y:\\PATHS.EXE fatal", [], 255, b"", "PATHS.EXE"),
    # A stream the full heap has no room for is a failed create.
    "no_room_for_a_stream": ("Y:\\PATHS.EXE no-room", [], 0, b"stream-none=1\n", "PATHS.EXE"),
    # BREAK is off while a vector is hooked, the user's again after.
    "hooked_vector_and_break": ("Y:\\PATHS.EXE return", [], 0,
                                b"hooked-break=0\nunhooked-break=1\n", "PATHS.EXE"),
    "critical_error_failed": ("Y:\\PATHS.EXE critical-fail", [], 0, b"answer=3\n", "PATHS.EXE"),
    "critical_error_aborted": ("Y:\\PATHS.EXE critical-abort", [], 0, b"answer=2\n", None),
}


class ErrorPathsTest(dosbox_test.DosboxTestCase):
    def run_way_out(self, command, script):
        """`command` between two probes in one DOSBox run; the probes' lines,
        the command's ERRORLEVEL and standard output, and the heap log."""
        tools = {name: dos_build.program(DOS_BIN_DIR, name) for name in TOOLS}
        environment = {"PATH": "C:\\WINDOWS;C:\\DOS",
                       "DRIVERDISK_HEAPLOG": "Y:\\" + HEAP_LOG}
        with dosbox.DosBox(self.image, self.dos.c, environment=environment,
                                   tools=tools) as box:
            with open(os.path.join(box.drive_y, "CASE.BAT"), "w", newline="") as f:
                f.write(case_batch(command))
            box.start("call Y:\\CASE.BAT", redirect_output=False)
            for step in script:
                if step[0] == "keys":
                    box.keys(*step[1:])
                elif step[0] == "text":
                    box.literal(step[1])
            box.wait_ended()

            def read(name):
                path = os.path.join(box.drive_y, name)
                if not os.path.exists(path):
                    return None
                with open(path, "rb") as f:
                    return f.read()
            return case_results(read)

    def check_way_out(self, command, script, status, output, logged):
        run = self.run_way_out(command, script)
        self.assertNotIn("ROOM.TXT", os.listdir(self.dos.c), "a file made for no stream")
        self.assertIsNotNone(run["before"], "the first probe ran")
        self.assertIn(b"BREAK=1", run["before"])
        self.assertEqual(run["after"], run["before"], "the machine after the run against before")
        self.assertEqual((run["status"], run["output"]),
                         (status, steps.on_dos_console(output)))
        # The probes, programs of ours too, log their own lines.
        self.assertEqual(heap_programs(self, run["heap"]),
                         ["PROBE.EXE"] + ([logged] if logged else []) + ["PROBE.EXE"])


class NestingTest(dosbox_test.DosboxTestCase):
    """The vector entries' test build (NESTING.EXE): an outer entry come from
    a stack in another segment, and an entry nested in its window between
    the handler's return and the restore of its stack; vectors it only asks
    about first take none of the entries."""

    def test_an_entry_nested_in_the_restore_window_keeps_the_outer_frame(self):
        tools = {"NESTING.EXE": dos_build.program(DOS_BIN_DIR, "NESTING.EXE")}
        with dosbox.DosBox(self.image, self.dos.c, tools=tools) as box:
            box.start("Y:\\NESTING.EXE")
            self.assertEqual(box.wait_ended(), (0, b"outer=1 nested=1 stack=kept\r\n"))


# GLFW key codes, which DOSBox-X takes.
LEFT_CONTROL, PAUSE, LETTER_C = 341, 284, 67


@unittest.skipIf(dosboxx.available(), "DOSBox-X: %s" % dosboxx.available())
class BreakTest(dosbox_test.DosboxTestCase):
    """Ctrl-Break and Ctrl-C in DOSBox-X, which, unlike DOSBox 0.74, raises
    Ctrl-C (23h) as DOS does: at a call that checks for a break, which with
    BREAK=ON is any."""

    def run_case(self, command, break_on, script, during=None):
        tools = {name: dos_build.program(DOS_BIN_DIR, name) for name in TOOLS}
        case = os.path.join(self.dos.root, "CASE.BAT")
        with open(case, "w", newline="") as f:
            f.write(case_batch(command, break_on))
        tools["CASE.BAT"] = case
        # The calibration screen first, so that a script's checkpoints are
        # read off the screen before the keys after them go in.
        # C: as a FAT image, as the DOSBox-X suite gives it.
        c = fat_image.make(os.path.join(self.dos.root, "c.img"), self.dos.c)
        with dosboxx.DosBoxX(
                {"a": self.image, "c": c}, tools=tools,
                calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE")) as box:
            box.start("call Y:\\CASE.BAT", redirect_output=False)
            for step in script:
                if step[0] == "keys":
                    box.keys(*step[1:])
                elif step[0] == "text":
                    box.literal(step[1])
                elif step[0] == "see":
                    box.wait_for(step[1])
                elif step[0] == "call":
                    step[1](box)
            box.wait_program_ended()
            return case_results(lambda name: box.read_file("y/" + name))

    @staticmethod
    def press(*codes):
        def pressing(box):
            for code in codes:
                box.key_event(code, True)
            for code in reversed(codes):
                box.key_event(code, False)
        return ("call", pressing)

    def test_ctrl_break_ends_the_test_program_with_the_machine_put_back(self):
        # The break waits for the exit's message, the first DOS call that
        # checks; the program then ends there, through our way out, with the
        # cursor it hid and the pointer it showed put back.
        run = self.run_case("A:\\MOUSETST.EXE", True,
                            [see(">>>> Press ESC key to quit <<<<"),
                             self.press(LEFT_CONTROL, PAUSE), keys("Escape")])
        self.assertIn(b"BREAK=1", run["before"])
        self.assertEqual(run["after"], run["before"])
        self.assertEqual(run["output"], b"^C\r\n")
        self.assertEqual(heap_programs(self, run["heap"]),
                         ["CALIBRAT.EXE", "PROBE.EXE", "MOUSETST.EXE", "PROBE.EXE"])

    def test_with_break_off_the_test_program_ends_as_usual_after_a_ctrl_break(self):
        run = self.run_case("A:\\MOUSETST.EXE", False,
                            [see(">>>> Press ESC key to quit <<<<"),
                             self.press(LEFT_CONTROL, PAUSE), keys("Escape")])
        self.assertEqual(run["after"], run["before"])
        self.assertEqual((run["status"], run["output"]),
                         (0, b"Thanks for using this mouse testing program ....\r\n"))

    def test_ctrl_c_through_the_rewrites_copies_and_pause_with_break_on(self):
        # BREAK=ON, and Ctrl-C pressed again and again from the confirmation
        # through the rewrites, the copies and the closing pause: the
        # installation completes, with no "^C" in its output, and BREAK is
        # on again after it. (DOSBox-X looks for a break only through the
        # flag of DOS's own Ctrl-Break handler, which the installer's keeps
        # from being set, so the "^C" a real DOS writes for a typed Ctrl-C
        # with BREAK=ON does not arise here either way; that BREAK is off
        # while the vectors are hooked is the hooked_vector_and_break case.)
        def breaks(box):
            for _ in range(12):
                self.press(LEFT_CONTROL, LETTER_C)[1](box)
                time.sleep(0.25)
        run = self.run_case("A:\\INSTALL.EXE", True, installation("1", True) + [("call", breaks)])
        self.assertIn(b"BREAK=1", run["before"])
        self.assertEqual(run["after"], run["before"])
        self.assertEqual((run["status"], run["output"]),
                         (0, steps.on_dos_console(texts.READING
                                                        + texts.CLOSING)))


def add_generated_cases():
    """One test a way out, so that CTest runs them side by side."""
    for name, row in WAYS_OUT.items():
        def leaves_the_machine_as_found(self, row=row):
            self.check_way_out(*row)
        setattr(ErrorPathsTest, "test_" + name, leaves_the_machine_as_found)


add_generated_cases()


if __name__ == "__main__":
    wanted = ("INSTALL.EXE", "MOUSETST.EXE") + TOOLS
    cases.skip_unless_built(DOS_BIN_DIR, wanted)
    unittest.main()
