#!/usr/bin/env python3
"""The DOSBox-X differential suite's hostile class (tests/dosboxx/
differential_test.py) on FreeDOS in QEMU: the same machines and keys through
the host build and through INSTALL.EXE booted from C:, the same comparison
(status, standard output, every file on C: byte for byte, the copies'
dates).

Usage: hostile_test.py [unittest arguments]
Exits with status 77, CTest's skip, and says why, without the FreeDOS
kernel and shell, QEMU or the DOS executables.
"""

import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "dosboxx"))
import differential  # noqa: E402
import differential_test as on_dosboxx  # noqa: E402
import freedos_test  # noqa: E402


class FreeDosHostileTest(on_dosboxx.HostileTest):
    """Boot files and machines made to break a reader, on FreeDOS."""

    def setUp(self):
        self.machine = differential.Machine("freedos")




if __name__ == "__main__":
    why = freedos_test.skip_reason()
    if why:
        print("skipped: " + why)
        sys.exit(freedos_test.SKIP)
    unittest.main()
