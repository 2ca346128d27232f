#!/usr/bin/env python3
"""The real installer killed at every fsync, rename and unlink of a whole
installation, then run once more, on the demo machine in tmux.

strace counts the calls of a clean installation, then for each call K of each
kind a run is started under `strace -f -e inject=CALL:signal=SIGKILL:when=K`
and walked to its confirmation; the kill ends it at that call. The next run,
with nothing injected, must recover what the killed one left and install:
each boot file holds the text of one installation (every user line kept), its
backup the user's text or one installation's, every copy is whole, and no
temporary, new text or journal is left on C:. Both on a first installation
and on one over an earlier installation (backups to put aside, old copies).
Cases run in parallel, each on a machine and a tmux server of its own.

Usage: kill_sweep_test.py [unittest arguments]
  (INSTALL_BIN and TMUX_PROGRAM in the environment)
"""
import collections
import concurrent.futures
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import tmux  # noqa: E402
from harness.demo import DemoMachine, read_bytes  # noqa: E402
from harness.texts import (CONFIRMATION, DOS_DIALOG, DOS_FILES, PORT_MENU,  # noqa: E402
                           WINDOWS_DIALOG, WINDOWS_FILES, WINDOWS_QUESTION,
                           EXPECTED_SETUP_INF, expected_autoexec, expected_system_ini)

INSTALL_BIN = os.environ.get("INSTALL_BIN", "")
CALLS = ("fsync", "rename", "renameat", "renameat2", "unlink", "unlinkat")
WALK = [("Enter", DOS_DIALOG), ("Enter", WINDOWS_QUESTION), ("y", WINDOWS_DIALOG),
        ("Enter", CONFIRMATION)]


class StracedPane(tmux.Pane):
    """The installer from A: on `machine`, under strace with `strace_args`."""

    def __init__(self, machine, strace_args):
        super().__init__("driverdisk-kill-")
        self.stdout_file = self.path("stdout")
        command = tmux.env_command(INSTALL_BIN, machine.environment())
        if strace_args:
            command = "strace -f -qq " + " ".join(shlex.quote(a) for a in strace_args) + " " + command
        self.start(command + " > " + shlex.quote(self.stdout_file),
                   before="cd %s; " % shlex.quote(machine.a), options=[("status", "off")])

    def output(self):
        with open(self.stdout_file, "rb") as f:
            return f.read()


def install(machine, strace_args=(), until_end=True):
    """One installation walked to its confirmation and confirmed; the exit
    status and standard output once it ended."""
    pane = StracedPane(machine, list(strace_args))
    try:
        try:
            pane.wait_for(PORT_MENU, 20.0)
            pane.walk(WALK)
            pane.keys("y")
        except AssertionError:
            # A kill in a dialog (the DOS directory made and pushed to the
            # disk) ends the run before its confirmation.
            if not pane.ended():
                raise
        status = pane.wait_ended(30.0)
        return status, pane.output()
    finally:
        pane.close()


def strays_among(paths):
    """The temporaries, new texts and journal among relative paths."""
    found = []
    for rel in paths:
        upper = rel.replace("\\", "/").upper()
        name = upper.rsplit("/", 1)[-1]
        if name.endswith(".NEW") or ".$$" in name or upper == "INSTALL.JNL":
            found.append(rel)
    return sorted(found)


def strays(root):
    return strays_among(os.path.relpath(os.path.join(folder, name), root)
                        for folder, _, names in os.walk(root) for name in names)


EXPECTED = {"AUTOEXEC.BAT": expected_autoexec("1"),
            "WINDOWS/SYSTEM.INI": expected_system_ini("1"),
            "WINDOWS/SYSTEM/SETUP.INF": EXPECTED_SETUP_INF}


def backup_of(rel):
    return rel.rsplit(".", 1)[0] + ".BAK"


def problems_after_rerun(machine, users):
    """What is wrong with the machine after one more, undisturbed run, and
    whether that run said it recovered something. `users`: the boot files'
    texts before any installation."""
    status, output = install(machine)
    wrong = []
    if status != 0 or b"Install successfully !" not in output:
        wrong.append("the run after the kill ended with %s: %r" % (status, output))
    for rel, text in EXPECTED.items():
        path = os.path.join(machine.c, rel)
        if not os.path.exists(path) or read_bytes(path) != text:
            wrong.append(rel + " is not one installation's text")
        # The backup: the user's own text, or that of one installation.
        backup = os.path.join(machine.c, backup_of(rel))
        if not os.path.exists(backup) or read_bytes(backup) not in (users[rel], text):
            wrong.append(backup_of(rel) + " holds neither the user's text nor one installation's")
    for folder, names in (("TALVORN", DOS_FILES), ("WINDOWS/SYSTEM", WINDOWS_FILES)):
        for name in names:
            path = os.path.join(machine.c, folder, name)
            if not os.path.exists(path) or read_bytes(path) != read_bytes(
                    os.path.join(machine.a, name)):
                wrong.append(folder + "/" + name + " is not a whole copy")
    left = strays(machine.c)
    if left:
        wrong.append("left on C: " + ", ".join(left))
    return wrong, output.startswith(b"An interrupted installation was")


def machine_for(over_earlier):
    """A fresh demo machine, with one clean installation on it when asked;
    and its boot files' texts before any."""
    machine = DemoMachine()
    users = {rel: read_bytes(os.path.join(machine.c, rel)) for rel in EXPECTED}
    if over_earlier:
        status, output = install(machine)
        assert status == 0, output
    return machine, users


def count_calls(over_earlier):
    """The calls of each kind that a clean installation makes."""
    machine, _ = machine_for(over_earlier)
    log = tempfile.NamedTemporaryFile(prefix="driverdisk-strace-", delete=False)
    log.close()
    try:
        status, _ = install(machine, ["-o", log.name, "-e", "trace=" + ",".join(CALLS)])
        counts = collections.Counter()
        with open(log.name) as f:
            for line in f:
                match = re.match(r"(?:\d+\s+)?(\w+)\(", line)
                if match and match.group(1) in CALLS:
                    counts[match.group(1)] += 1
        return status, counts
    finally:
        os.unlink(log.name)
        machine.remove()


def kill_case(over_earlier, call, k):
    machine, users = machine_for(over_earlier)
    try:
        status, _ = install(machine,
                            ["-o", "/dev/null", "-e", "inject=%s:signal=SIGKILL:when=%d" % (call, k)])
        wrong, recovered = problems_after_rerun(machine, users)
        if status == 0:
            wrong.append("the killed run ended as if installed")
        where = "over an earlier installation, " if over_earlier else ""
        return ["%s%s %d: %s" % (where, call, k, problem) for problem in wrong], recovered
    finally:
        machine.remove()


class KillSweep(unittest.TestCase):
    def setUp(self):
        if not INSTALL_BIN:
            self.skipTest("INSTALL_BIN is not set")
        if not shutil.which("strace"):
            self.skipTest("strace is not installed (scripts/setup.sh test installs it)")
        probe = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "true"],
                               capture_output=True)
        if probe.returncode != 0:
            self.skipTest("strace cannot trace here: " + probe.stderr.decode(errors="replace"))

    def test_a_kill_at_every_fsync_rename_and_unlink_then_one_more_run(self):
        cases = []
        for over_earlier in (False, True):
            status, counts = count_calls(over_earlier)
            self.assertEqual(status, 0)
            # A whole installation pushes each new file to the disk and renames it.
            self.assertGreater(counts["fsync"], 0, counts)
            print("a clean installation%s: %s" % (" over an earlier one" if over_earlier else "",
                                                  dict(counts)))
            cases += [(over_earlier, call, k) for call in CALLS
                      for k in range(1, counts[call] + 1)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(lambda c: kill_case(*c), cases))
        found = [problem for problems, _ in results for problem in problems]
        self.assertEqual(found, [], "%d kill points" % len(cases))
        # The kills left work for the recovery: most points do.
        recovered = sum(1 for _, did in results if did)
        self.assertGreater(recovered, 0)
        print("%d kill points, %d recovered by the next run" % (len(cases), recovered))


if __name__ == "__main__":
    unittest.main(verbosity=2)
