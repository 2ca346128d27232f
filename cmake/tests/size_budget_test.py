#!/usr/bin/env python3
"""The size budget's check after a DOS program's link (cmake/CheckSizeBudget.cmake),
on ELF files of its own: a part at, under and over its budget, and a part the
ELF file does not give. Over the budget, or unmeasurable, the check fails and
says so with the figures; otherwise it passes and says nothing.

Usage: size_budget_test.py [unittest arguments]
  (CMAKE_COMMAND, CC and NM in the environment)
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "CheckSizeBudget.cmake")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
CC = os.environ.get("CC", "cc")
NM = os.environ.get("NM", "nm")


def elf_with(folder, symbols):
    """An object file whose symbols have the given values, as the link script's
    do (absolute, the size of a part)."""
    source = os.path.join(folder, "part.s")
    with open(source, "w") as f:
        for name, value in symbols.items():
            f.write("\t.globl %s\n\t.set %s, %d\n" % (name, name, value))
    elf = os.path.join(folder, "PART.EXE.elf")
    subprocess.run([CC, "-c", "-x", "assembler", source, "-o", elf], check=True)
    return elf


def check(elf, budget, symbol="dos_code_bytes"):
    return subprocess.run(
        [CMAKE, "-DNM=" + NM, "-DELF=" + elf, "-DPROGRAM=PART.EXE", "-DPART=code",
         "-DSYMBOL=" + symbol, "-DBUDGET=%d" % budget, "-P", CHECK],
        capture_output=True, text=True)


class SizeBudget(unittest.TestCase):
    def test_the_figure_against_the_budget(self):
        # (bytes the part takes, budget, fails, what the failure says)
        cases = [
            (57344, 57344, False, None),
            (54496, 57344, False, None),
            (57345, 57344, True, "PART.EXE: code 57345 bytes, over its budget of 57344 by 1"),
            (5504, 5248, True, "PART.EXE: code 5504 bytes, over its budget of 5248 by 256"),
        ]
        for size, budget, fails, said in cases:
            with self.subTest(size=size, budget=budget), tempfile.TemporaryDirectory() as folder:
                # A neighbour whose name ends like the part's, listed before it, is not it.
                elf = elf_with(folder, {"dos_code_bytes": size, "all_dos_code_bytes": 1})
                result = check(elf, budget)
                output = " ".join((result.stdout + result.stderr).split())
                if fails:
                    self.assertNotEqual(result.returncode, 0, output)
                    self.assertIn(said, output)
                else:
                    self.assertEqual(result.returncode, 0, output)
                    self.assertEqual(output, "")

    def test_a_part_that_cannot_be_measured_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            elf = elf_with(folder, {"other_symbol": 10})
            result = check(elf, 57344)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("no dos_code_bytes in", " ".join(result.stderr.split()))
            missing = check(os.path.join(folder, "ABSENT.EXE.elf"), 57344)
            self.assertNotEqual(missing.returncode, 0)
            self.assertIn("cannot read", " ".join(missing.stderr.split()))


if __name__ == "__main__":
    unittest.main()
