#!/usr/bin/env python3
"""The real installer given an I/O error at a call, alone or followed by a
kill at a later call, then run once more, on the demo machine in tmux.

strace counts the calls of a clean installation; a case starts a run under
`strace -f -e inject=CALL:error=EIO:when=K` (and, for an error followed by a
kill, `-e inject=CALL2:signal=SIGKILL:when=J` as well). The disturbed run
must not lie: status 0 only with every boot file and copy in place, and
never "Install successfully !" with status 4. The next run, with nothing
injected, must find the machine whole and install, as after a plain kill
(kill_sweep_test.py): an error is never taken for a missing file, so no
user's file is deleted or put under another name on its account.

The calls: openat (every name the installer looks for goes through it),
fsync, renameat2, unlinkat and utimensat (the copies' dates). CI runs a
sample (ERROR_SWEEP unset): a stride through each kind, and a few errors
each followed by a kill at some later calls; scripts/error-sweep.sh sets
ERROR_SWEEP=all for every point and every later kill of the sample's kinds,
and prints the counts.

Usage: error_sweep_test.py [unittest arguments]
  (INSTALL_BIN and TMUX_PROGRAM in the environment; ERROR_SWEEP=all)
"""
import concurrent.futures
import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kill_sweep_test as sweep  # noqa: E402
from harness.demo import read_bytes  # noqa: E402
from harness.texts import DOS_FILES, WINDOWS_FILES  # noqa: E402

ERROR_CALLS = ("openat", "fsync", "renameat2", "unlinkat", "utimensat")
KILL_CALLS = ("fsync", "renameat2", "unlinkat")
FULL = os.environ.get("ERROR_SWEEP", "") == "all"


def install_disturbed(machine, strace_args):
    """One installation walked as far as it goes: a disturbance may end it, or
    stop it at a warning, before the confirmation; a stopped one is dismissed
    and aborted with F3. The exit status and standard output."""
    pane = sweep.StracedPane(machine, list(strace_args))
    try:
        try:
            pane.wait_for(sweep.PORT_MENU, 20.0)
            pane.walk(sweep.WALK)
            pane.keys("y")
        except AssertionError:
            for key in ("Enter", "F3", "Enter", "F3"):
                if pane.ended():
                    break
                pane.keys(key)
        status = pane.wait_ended(60.0)
        return status, pane.output()
    finally:
        pane.close()


def lies_of(machine, status, output, killed_may_end):
    """What the disturbed run said that is not so. It ends installed, aborted
    (a warning it could not get past), failed, or killed when a kill was
    injected."""
    wrong = []
    if status not in (0, 3, 4) and not (killed_may_end and status == 128 + 9):
        wrong.append("ended with status %s: %r" % (status, output))
    if status == 0:
        for rel, text in sweep.EXPECTED.items():
            path = os.path.join(machine.c, rel)
            if not os.path.exists(path) or read_bytes(path) != text:
                wrong.append("status 0, but " + rel + " is not the installation's")
        for folder, names in (("TALVORN", DOS_FILES), ("WINDOWS/SYSTEM", WINDOWS_FILES)):
            for name in names:
                path = os.path.join(machine.c, folder, name)
                if not os.path.exists(path) or read_bytes(path) != read_bytes(
                        os.path.join(machine.a, name)):
                    wrong.append("status 0, but " + folder + "/" + name + " is not a whole copy")
    elif b"Install successfully !" in output:
        wrong.append("status %s after \"Install successfully !\"" % status)
    return wrong


def error_case(over_earlier, call, k, kill=None):
    """An EIO at the k-th `call`; with `kill` (call, j) a SIGKILL at the j-th
    call of that kind as well."""
    machine, users = sweep.machine_for(over_earlier)
    try:
        args = ["-o", "/dev/null", "-e", "inject=%s:error=EIO:when=%d" % (call, k)]
        if kill:
            args += ["-e", "inject=%s:signal=SIGKILL:when=%d" % kill]
        status, output = install_disturbed(machine, args)
        wrong = lies_of(machine, status, output, kill is not None)
        rerun, _ = sweep.problems_after_rerun(machine, users)
        wrong += rerun
        where = "over an earlier installation, " if over_earlier else ""
        what = "%s EIO %d" % (call, k) + (", then %s kill %d" % kill if kill else "")
        return ["%s%s: %s" % (where, what, problem) for problem in wrong]
    finally:
        machine.remove()


def counted(over_earlier):
    sweep.CALLS = tuple(sorted(set(sweep.CALLS) | set(ERROR_CALLS)))
    return sweep.count_calls(over_earlier)


def sample(total, count):
    """All of 1..total for the whole sweep; else `count` points spread over it."""
    if FULL or total <= count:
        return list(range(1, total + 1))
    return sorted({1 + i * (total - 1) // (count - 1) for i in range(count)})


class ErrorSweep(unittest.TestCase):
    def setUp(self):
        sweep.KillSweep.setUp(self)

    def test_an_error_alone_and_an_error_then_a_kill_leave_the_machine_whole(self):
        cases = []
        for over_earlier in (False, True):
            status, counts = counted(over_earlier)
            self.assertEqual(status, 0)
            self.assertGreater(counts["openat"], 0, counts)
            # Errors alone: every point of the whole sweep, or some of each kind.
            for call in ERROR_CALLS:
                cases += [(over_earlier, call, k, None) for k in sample(counts[call], 6)]
            # An error, then a kill at a later call: the error's undo, or the
            # abort mark after it, interrupted.
            for call in ("fsync", "unlinkat"):
                errors = range(1, counts[call] + 1) if FULL else [max(1, counts[call] // 2)]
                for k in errors:
                    for kill_call in KILL_CALLS:
                        cases += [(over_earlier, call, k, (kill_call, j))
                                  for j in sample(counts[kill_call], 2)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(lambda c: error_case(*c), cases))
        found = [problem for problems in results for problem in problems]
        alone = sum(1 for c in cases if c[3] is None)
        print("%d error points, %d error-then-kill points, %d broken" %
              (alone, len(cases) - alone, len(found)))
        self.assertEqual(found, [], "%d points" % len(cases))


if __name__ == "__main__":
    unittest.main(verbosity=2)
