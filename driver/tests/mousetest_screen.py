"""MOUSETST's screen as the driver suites read it, in either emulator: a box
whose screen() gives cells (tests/harness/dosbox_screen.py)."""

import time

from harness.dosbox_screen import ScreenError

PICTURE = 0x3F  # the device picture's attribute on the colour screen
BUTTON_ROWS = range(9, 13)
SHADE, FULL = 177, 219
TIMEOUT = 30.0


def readout(screen):
    """The position readout, "[xxx, yyy]"."""
    return screen.text().split("\n")[21][47:57]


def position(screen):
    """The readout's numbers."""
    return tuple(int(v) for v in readout(screen).strip("[]").split(","))


def block_is(columns, char):
    """Whether the button block at `columns` is drawn with `char`."""
    return lambda screen: all(screen.cells[r - 1][c - 1].matches(char, PICTURE)
                              for r in BUTTON_ROWS for c in columns)


def wait_screen(test, box, what, condition):
    """The first screen of `box` for which `condition` holds; else the case
    fails, showing the last. A picture taken while MOUSETST redraws can be
    torn (the emulator builds the frame line by line), so one that does not
    read is taken again, as the harness's wait_for does."""
    end = time.monotonic() + TIMEOUT
    while True:
        try:
            screen = box.screen()
        except ScreenError:
            if time.monotonic() > end:
                raise
            continue
        if condition(screen):
            return screen
        if time.monotonic() > end:
            test.fail("timed out waiting for %s; the screen shows:\n%s" % (what, screen.text()))
