"""The demo machine the tmux suites run the programs on, and the host
environment that gives a program its DOS drives and settings."""

import os
import shutil

from harness import tmux

TERM = "tmux-256color"


def host_environment(a, c, term=TERM, **extra):
    """The variables that make A: and C: of the host folders `a` and `c`,
    with the demo machine's DOS PATH, the speaker off, a UTF-8 locale and a
    short Esc delay; the terminal type `term` unless None; `extra` on top."""
    env = {"DOS_DRIVE_A": a, "DOS_DRIVE_C": c, "DOS_CWD": "A:\\",
           "DOS_ENV_PATH": "C:\\WINDOWS;C:\\DOS", "DOS_SPEAKER": "off"}
    if term:
        env["TERM"] = term
    env.update({"LANG": "C.UTF-8", "ESCDELAY": "25"})
    env.update(extra)
    return env


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class DemoMachine:
    """A fresh demo machine (scripts/make-demo-machine.sh) in a temporary
    folder: a/ is drive A:, c/ drive C:. `before` records every file and
    directory on C: (on the whole machine if `whole`) with its bytes (None
    for a directory); `settings` are added to every environment. A: is the
    sample disk with Windows drivers, or with `windows` False the driver
    disk itself (tmux.demo_machine)."""

    def __init__(self, prefix="driverdisk-install-", whole=False, term=TERM, windows=True):
        self.root = tmux.demo_machine(prefix, windows)
        self.a = os.path.join(self.root, "a")
        self.c = os.path.join(self.root, "c")
        self.whole = whole
        self.term = term
        self.settings = {}
        self.before = self.snapshot()

    def snapshot(self):
        return tmux.tree_contents(self.root if self.whole else self.c)

    def unchanged(self):
        return self.snapshot() == self.before

    def read_c(self, rel):
        with open(os.path.join(self.c, rel), "rb") as f:
            return f.read()

    def environment(self, **extra):
        return host_environment(self.a, self.c, self.term, **dict(self.settings, **extra))

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)
