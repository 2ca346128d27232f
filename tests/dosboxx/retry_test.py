#!/usr/bin/env python3
"""The harness's retry after an emulator trap, with a stand-in for Node: a
script that dies as the emulator does when it traps (its RuntimeError on
standard error), or as a runner that fails on its own. No DOSBox-X runs.

Usage: retry_test.py [unittest arguments]
"""

import contextlib
import io
import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import dosboxx  # noqa: E402

TRAP = "RuntimeError: null function or function signature mismatch"


def runner(folder, name, log):
    """A stand-in for Node that writes `log` to standard error and exits."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\ncat > /dev/null &\nprintf '%%b' '%s' >&2\nexit 7\n" % log)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class RetryTest(unittest.TestCase):
    # This case itself sees traps: it runs once, whatever they did.
    run = dosboxx.plain_run

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-retry-")
        self.trapping = runner(self.dir, "trapping",
                               "\\n%s\\n    at wasm://wasm/0:wasm-function[496]:0x12573\\n" % TRAP)
        self.failing = runner(self.dir, "failing", "Error: the start request was refused\\n")
        self.retries = os.path.join(self.dir, "retries.txt")
        saved = dosboxx.NODE, dosboxx.PACKAGE, os.environ.get(dosboxx.RETRIES_VARIABLE)
        # available() asks for the package; any file stands in for it.
        dosboxx.PACKAGE = self.trapping
        os.environ[dosboxx.RETRIES_VARIABLE] = self.retries

        def restore():
            dosboxx.NODE, dosboxx.PACKAGE = saved[:2]
            if saved[2] is None:
                os.environ.pop(dosboxx.RETRIES_VARIABLE, None)
            else:
                os.environ[dosboxx.RETRIES_VARIABLE] = saved[2]
            shutil.rmtree(self.dir, ignore_errors=True)
        self.addCleanup(restore)

    def start(self, node):
        dosboxx.NODE = node
        with dosboxx.DosBoxX({}, heap_log=False) as box:
            box.start("A:\\X.EXE", timeout=30.0)

    def retry_lines(self):
        if not os.path.exists(self.retries):
            return []
        with open(self.retries) as f:
            return f.read().splitlines()

    def run_case(self, body):
        """Runs `body(run)` as a unittest case (run: 1, 2, ...); (the result,
        how many runs, what was said on standard error)."""
        runs = []

        class Case(unittest.TestCase):
            def test_it(self):
                runs.append(None)
                body(len(runs))

        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            result = unittest.TestResult()
            unittest.defaultTestLoader.loadTestsFromTestCase(Case).run(result)
        return result, len(runs), said.getvalue()

    def test_cases_and_how_often_they_run(self):
        def trap_until(good_run):
            def body(run):
                if run < good_run:
                    self.start(self.trapping)
            return body

        def caught_trap(run):
            with self.assertRaises(dosboxx.EmulatorCrash):
                self.start(self.trapping)

        def own_failure(run):
            self.start(self.failing)

        def wrong_result(run):
            self.assertEqual(run, 0)

        # (what, body, runs, passed, retries)
        table = [
            ("a trap, then a good run", trap_until(2), 2, True, 1),
            ("two traps, then a good run", trap_until(3), 3, True, 2),
            ("a trap the case expects, and it passes", caught_trap, 1, True, 0),
            ("the runner's own failure", own_failure, 1, False, 0),
            ("a wrong result", wrong_result, 1, False, 0),
        ]
        for what, body, runs, passed, retries in table:
            with self.subTest(what):
                before = len(self.retry_lines())
                result, ran, said = self.run_case(body)
                self.assertEqual(ran, runs)
                self.assertEqual(result.wasSuccessful(), passed,
                                 result.errors + result.failures)
                self.assertEqual(result.testsRun, 1)
                lines = self.retry_lines()[before:]
                self.assertEqual(len(lines), retries)
                for line in lines:
                    self.assertTrue(line.endswith(" " + TRAP), line)
                    self.assertIn("test_it", line)
                self.assertEqual(said.count("DOSBox-X trapped (%s)" % TRAP), retries)

    def test_three_traps_in_a_row_fail_the_case_naming_the_trap(self):
        result, ran, said = self.run_case(lambda run: self.start(self.trapping))
        self.assertEqual(ran, dosboxx.ATTEMPTS)
        self.assertEqual(len(result.errors), 1)
        self.assertEqual(result.failures, [])
        self.assertIn("DOSBox-X trapped in 3 runs in a row: " + TRAP, result.errors[0][1])
        self.assertEqual(len(self.retry_lines()), dosboxx.ATTEMPTS - 1)
        self.assertIn("run 3 of 3", said)

    def test_again_on_trap_outside_unittest(self):
        runs = []

        def trap_twice():
            runs.append(None)
            if len(runs) < 3:
                self.start(self.trapping)
            return "result"

        self.assertEqual(dosboxx.again_on_trap(trap_twice, "input 1"), "result")
        self.assertEqual(len(runs), 3)
        self.assertEqual(self.retry_lines(), ["input 1 " + TRAP] * 2)

        with self.assertRaisesRegex(dosboxx.EmulatorCrash, "3 runs in a row of input 2: " + TRAP):
            dosboxx.again_on_trap(lambda: self.start(self.trapping), "input 2")

        runs.clear()

        def own_failure():
            runs.append(None)
            self.start(self.failing)

        with self.assertRaises(dosboxx.Failure) as raised:
            dosboxx.again_on_trap(own_failure, "input 3")
        self.assertNotIsInstance(raised.exception, dosboxx.EmulatorCrash)
        self.assertEqual(len(runs), 1)


if __name__ == "__main__":
    unittest.main()
