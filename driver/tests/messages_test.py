#!/usr/bin/env python3
"""Every message TALVORN.COM can print, from one table, against the dos
preset's TALVORN.COM itself: each line fits an 80-column screen (at most 79
characters, so that the cursor never wraps onto a line of its own), each is
made of texts the program holds, and the program holds no text that the
table lacks, so that a new message cannot go unchecked.

Usage: messages_test.py [unittest arguments]  (DOS_BIN_DIR)
Exits with status 77, CTest's skip, when TALVORN.COM was not built.
"""

import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR",
                             os.path.join(HERE, "..", "..", "build", "dos", "bin"))
SKIP = 77
VERSION = os.environ.get("DRIVERDISK_VERSION", "")
COLUMNS = 80

LOADED = ["TALVORN driver loaded: %s%s" % (port, mode)
          for port, mode in (("COM1", ", Microsoft mode."), ("COM2", ", Microsoft mode."),
                             ("COM1", ", Mouse Systems mode."),
                             ("COM2", ", Mouse Systems mode."), ("the PS/2 port", "."))]
# Each line TALVORN.COM prints, by when it prints it.
MESSAGES = {
    "loaded": LOADED,
    "a second load": ["TALVORN is already loaded."],
    "no PS/2 mouse": ["No PS/2 mouse found; TALVORN not loaded."],
    "no UART": ["No serial port at COM1; TALVORN not loaded.",
                "No serial port at COM2; TALVORN not loaded."],
    "no answer on COM1": ["No mouse answers on COM1; TALVORN not loaded.",
                          "A Mouse Systems mouse: TALVORN /1 /S. A PS/2 mouse: TALVORN alone."],
    "no answer on COM2": ["No mouse answers on COM2; TALVORN not loaded.",
                          "A Mouse Systems mouse: TALVORN /2 /S. A PS/2 mouse: TALVORN alone."],
    "an unknown option": ["TALVORN: unknown option."],
    "/? and after an unknown option": [
        "TALVORN mouse driver %s" % VERSION,
        "Usage: TALVORN [/1 | /2] [/M | /S] | /U",
        "  /1, /2  the mouse on COM1 or COM2 (without: the PS/2 port)",
        "  /M, /S  the Microsoft or the Mouse Systems protocol, whatever the mouse says",
        "  /U      unload the driver"],
    "/U, not loaded": ["TALVORN is not loaded."],
    "/U, INT 33h taken": [
        "TALVORN not unloaded: another program has taken interrupt 33h over since."],
    "/U, INT 10h taken": [
        "TALVORN not unloaded: another program has taken interrupt 10h over since."],
    "/U, the IRQ taken": [
        "TALVORN not unloaded: another program has taken the serial IRQ over since."],
    "/U": ["TALVORN unloaded."],
}
# Texts the program holds that it never prints: the signature of a loaded copy.
NOT_PRINTED = {"TALVORN"}


def held_texts(program):
    """The program's texts: each run of printable characters and line ends
    ended by a NUL (four characters at least, or a line end), cut at its line
    ends; and the tails of the lines among them, which the link may have
    shared with a shorter text of the same ending (".\r\n")."""
    pieces, tails = set(), set()
    for found in re.finditer(rb"[\x20-\x7e\r\n]{4,}\x00|[\x20-\x7e]*\r\n\x00", program):
        for line in found.group()[:-1].decode("ascii").split("\r\n")[:-1]:
            tails |= {line[i:] for i in range(len(line))}
        for piece in found.group()[:-1].decode("ascii").split("\r\n"):
            if piece:
                pieces.add(piece)
    return pieces, tails


def made_of(line, pieces, tails):
    """Whether `line` is one or more of `pieces` one after the other, the
    last of them possibly one of `tails`."""
    ends = {0}
    for at in range(len(line) + 1):
        if at in ends:
            ends |= {at + len(p) for p in pieces if line.startswith(p, at)}
    return any(at in ends and (line[at:] in tails or at == len(line) and at > 0)
               for at in range(len(line) + 1))


class Messages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(DOS_BIN_DIR, "TALVORN.COM"), "rb") as f:
            cls.pieces, cls.tails = held_texts(f.read())

    def test_every_line_fits_an_80_column_screen(self):
        for when, lines in MESSAGES.items():
            for line in lines:
                with self.subTest(when=when, line=line):
                    self.assertLess(len(line), COLUMNS)

    def test_every_line_is_one_the_program_holds(self):
        self.assertTrue(VERSION, "DRIVERDISK_VERSION is not set")
        for when, lines in MESSAGES.items():
            for line in lines:
                with self.subTest(when=when, line=line):
                    self.assertTrue(made_of(line, self.pieces, self.tails), line)

    def test_the_program_holds_no_text_the_table_lacks(self):
        lines = [line for lines in MESSAGES.values() for line in lines]
        unknown = sorted(p for p in self.pieces - NOT_PRINTED
                         if not any(p in line for line in lines))
        self.assertEqual(unknown, [])


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    if not os.path.isfile(os.path.join(DOS_BIN_DIR, "TALVORN.COM")):
        print("skipped: no TALVORN.COM in %r; cmake --preset dos && cmake --build --preset dos "
              "builds it" % DOS_BIN_DIR)
        sys.exit(SKIP)
    unittest.main(verbosity=2)
