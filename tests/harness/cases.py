"""Prints the cases of a unittest file, one "Class.test" a line, as unittest's
loader finds them: the build registers each as a test of its own, so that the
list lives in the Python file alone.

usage: cases.py SCRIPT [CLASS ...]   (only the cases of those classes if given)
"""

import importlib
import os
import sys
import unittest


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
