#!/usr/bin/env python3
"""Every way out of the DOS programs leaves the machine as it found it.

Each case runs, in one DOSBox, a batch on the harness's drive Y: that reads
the machine with PROBE.EXE (tests/dosbox/probe: vectors 08h, 09h, 1Bh, 1Ch,
23h, 24h, 33h, free memory, port 61h's speaker bits, the video mode, the
cursor shape and DOS's BREAK), runs one program to one way out, and reads the
machine again: both lines must be the same. The first probe sets BREAK on, as
a user's BREAK=ON does, so every way out must also put that back (INSTALL
turns it off while its vectors are hooked, so that DOS writes no "^C" over its
screen). The ways out: the installer completed and aborted with F3, the test
program ended with Esc, and PATHS.EXE (tests/dosbox/error_paths) for the
run-time's own: its fatal end, and a critical error answered Fail where DOS
allows it and Abort where it does not. The heap log (DRIVERDISK_HEAPLOG) must
hold one line for each way out through the run-time, none after DOS's own
end on Abort.

Usage: error_paths_test.py [unittest arguments]
  (DOS_BIN_DIR with the dos preset's executables; SOURCE_DIR, TMUX_PROGRAM as
   for dosbox_test.py)
Exits with status 77, CTest's skip, when the DOS executables were not built.
"""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "install"))
import dosbox_harness  # noqa: E402
import dosbox_test  # noqa: E402
import install_test  # noqa: E402
from dosbox_test import PORT_MENU, installation, keys, see  # noqa: E402

DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", "")
TOOLS = ("PROBE.EXE", "PATHS.EXE")
HEAP_LOG = "HEAP.LOG"
HEAP_LINE = re.compile(rb"^([A-Z0-9]{1,8}\.EXE) peak=(\d+) size=(\d+)\r\n$")


def statuses(variable):
    """Batch lines that leave the last ERRORLEVEL in `variable` (DOSBox's
    shell has no %ERRORLEVEL%; of the tests in rising order the last that
    holds sets it)."""
    return ["if errorlevel %d set %s=%d" % (n, variable, n) for n in range(256)]


# name: (the command, the key script, its status, its standard output, the
# program of the heap log's line or None)
WAYS_OUT = {
    "install_completed": ("A:\\INSTALL.EXE", installation("1", True), 0,
                          install_test.READING + install_test.CLOSING, "INSTALL.EXE"),
    "install_aborted": ("A:\\INSTALL.EXE", [see(PORT_MENU), keys("F3")], install_test.ABORTED,
                        install_test.READING, "INSTALL.EXE"),
    "mousetest_escape": ("A:\\MOUSETST.EXE", [keys("Escape")], 0,
                         b"Thanks for using this mouse testing program ....\n", "MOUSETST.EXE"),
    "fatal_end": ("Y:\\PATHS.EXE fatal", [], 255, b"", "PATHS.EXE"),
    "critical_error_failed": ("Y:\\PATHS.EXE critical-fail", [], 0, b"answer=3\n", "PATHS.EXE"),
    "critical_error_aborted": ("Y:\\PATHS.EXE critical-abort", [], 0, b"answer=2\n", None),
}


class ErrorPathsTest(dosbox_test.DosboxTestCase):
    def run_way_out(self, command, script):
        """`command` between two probes in one DOSBox run; the probes' lines,
        the command's ERRORLEVEL and standard output, and the heap log."""
        tools = {name: os.path.join(DOS_BIN_DIR, name) for name in TOOLS}
        environment = {"PATH": "C:\\WINDOWS;C:\\DOS",
                       "DRIVERDISK_HEAPLOG": "Y:\\" + HEAP_LOG}
        with dosbox_harness.DosBox(self.image, self.dos.c, environment=environment,
                                   tools=tools) as box:
            batch = (["@echo off", "Y:\\PROBE.EXE break-on > Y:\\BEFORE.TXT",
                      command + " > Y:\\OUT.TXT"] + statuses("RUNSTATUS")
                     + ["Y:\\PROBE.EXE > Y:\\AFTER.TXT", "echo %RUNSTATUS% > Y:\\RUN.TXT"])
            with open(os.path.join(box.drive_y, "CASE.BAT"), "w", newline="\r\n") as f:
                f.write("\n".join(batch) + "\n")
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
            return {"before": read("BEFORE.TXT"), "after": read("AFTER.TXT"),
                    "status": int(read("RUN.TXT").strip()), "output": read("OUT.TXT"),
                    "heap": read(HEAP_LOG)}

    def check_way_out(self, command, script, status, output, logged):
        run = self.run_way_out(command, script)
        self.assertIsNotNone(run["before"], "the first probe ran")
        self.assertIn(b"BREAK=1", run["before"])
        self.assertEqual(run["after"], run["before"], "the machine after the run against before")
        self.assertEqual((run["status"], run["output"]),
                         (status, dosbox_test.on_dos_console(output)))
        # The probes, programs of ours too, log their own lines.
        lines = [line + b"\r\n" for line in (run["heap"] or b"").split(b"\r\n")[:-1]]
        found = [HEAP_LINE.match(line) for line in lines]
        self.assertTrue(all(found), run["heap"])
        programs = [m.group(1).decode() for m in found]
        self.assertEqual(programs, ["PROBE.EXE"] + ([logged] if logged else []) + ["PROBE.EXE"])
        for m in found:
            self.assertLessEqual(int(m.group(2)), int(m.group(3)), m.group(0))


def add_generated_cases():
    """One test a way out, so that CTest runs them side by side."""
    for name, row in WAYS_OUT.items():
        def leaves_the_machine_as_found(self, row=row):
            self.check_way_out(*row)
        setattr(ErrorPathsTest, "test_" + name, leaves_the_machine_as_found)


add_generated_cases()


if __name__ == "__main__":
    wanted = ("INSTALL.EXE", "MOUSETST.EXE") + TOOLS
    missing = [exe for exe in wanted
               if not DOS_BIN_DIR or not os.path.isfile(os.path.join(DOS_BIN_DIR, exe))]
    if missing:
        print("skipped: the DOS executables were not built (no %s in %r); "
              "cmake --preset dos && cmake --build --preset dos builds them"
              % (" or ".join(missing), DOS_BIN_DIR))
        sys.exit(dosbox_test.SKIP)
    unittest.main()
