"""Prints the cases of a unittest file, one "Class.test" a line, as unittest's
loader finds them: the build registers each as a test of its own, so that the
list lives in the Python file alone.

usage: cases.py SCRIPT [CLASS ...]   (only the cases of those classes if given)

skip_unless_built() is the emulator suites' start: a suite whose DOS
executables were not built skips as a whole, with CTest's skip status.
"""

import importlib
import os
import sys
import unittest

SKIP = 77  # CTest's skip (SKIP_RETURN_CODE)


def skip_unless_built(bin_dir, programs):
    """Ends the suite with SKIP, saying which, when any of the DOS executables
    `programs` of the build whose bin folder is `bin_dir` is missing."""
    from harness import dos_build
    missing = [exe for exe in programs
               if not bin_dir or not os.path.isfile(dos_build.program(bin_dir, exe))]
    if missing:
        print("skipped: the DOS executables were not built (no %s in %r); "
              "cmake --preset dos && cmake --build --preset dos builds them"
              % (" or ".join(missing), bin_dir))
        sys.exit(SKIP)


def cases(script, classes=()):
    folder, name = os.path.split(os.path.abspath(script))
    sys.path.insert(0, folder)
    module = importlib.import_module(os.path.splitext(name)[0])
    found = []

    def walk(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                walk(test)
                continue
            kind = type(test)
            # Cases of the file itself, not of a suite it imports its base from.
            if kind.__module__ != module.__name__ or (classes and kind.__name__ not in classes):
                continue
            found.append("%s.%s" % (kind.__name__, test._testMethodName))

    walk(unittest.TestLoader().loadTestsFromModule(module))
    return found


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    names = cases(sys.argv[1], sys.argv[2:])
    if not names:
        sys.exit("no cases in %s" % sys.argv[1])
    print("\n".join(names))
