"""Where the dos preset puts its executables: the disk's programs in its
bin folder (DOS_BIN_DIR, build/dos/bin), the suites' own test programs
(the calibration screen, the hold, the probes, the error paths, the nesting
test) in test-bin beside it (DOS_TEST_BIN_DIR, if set)."""

import os

DISK_PROGRAMS = ("INSTALL.EXE", "MOUSETST.EXE", "TALVORN.COM")


def test_bin_dir(bin_dir):
    """The test programs' folder of the build whose bin folder is `bin_dir`."""
    return os.environ.get("DOS_TEST_BIN_DIR") or os.path.join(
        os.path.dirname(os.path.normpath(bin_dir)), "test-bin")


def program(bin_dir, name):
    """The path of the DOS executable `name` of the build whose bin folder is
    `bin_dir`."""
    if name in DISK_PROGRAMS:
        return os.path.join(bin_dir, name)
    return os.path.join(test_bin_dir(bin_dir), name)
