"""The figures the measuring scripts gather from the emulator runs: lines
appended to a file named by an environment variable."""

import os


def append(path, text):
    """Appends `text` to `path` in one write, so that runs side by side never
    mix their lines."""
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, text.encode())
    finally:
        os.close(fd)


def record_heap(lines):
    """A run's heap log lines, added to DRIVERDISK_HEAP_FIGURES when set
    (scripts/measure-dos-heap.sh)."""
    path = os.environ.get("DRIVERDISK_HEAP_FIGURES")
    if path and lines:
        append(path, "".join(line + "\n" for line in lines))
