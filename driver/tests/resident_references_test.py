#!/usr/bin/env python3
"""No resident part of TALVORN.COM refers to its transient part.

The driver's link script (driver/resident/talvorn_com.ld) puts an input
section in the resident part by the name of its object file; everything
after driver_resident_end is freed when the driver goes resident. A call, a
jump or a data reference from a resident section into the transient part
would run or read freed memory, long after the load, in whatever program
then owns it. This reads the dos preset's link map (bin/TALVORN.map, which
gives every input section its address) and the relocations of the objects it
names (readelf), and finds each reference from a section below
driver_resident_end to one at or above it.

Allowed: the entry `.text.start` (it runs once, at the load, before anything
is freed), and references to the link script's own symbols (values such as
driver_resident_end itself, not code or data of an object).

Usage: resident_references_test.py [unittest arguments]  (DOS_BIN_DIR)
Exits with status 77, CTest's skip, when TALVORN.COM was not built.
"""

import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR",
                             os.path.join(HERE, "..", "..", "build", "dos", "bin"))
SKIP = 77
MAP = os.path.join(DOS_BIN_DIR, "TALVORN.map")
# The link ran in the build's top folder; the map names objects from there.
LINK_DIR = os.path.dirname(os.path.normpath(DOS_BIN_DIR))
LOAD_ONLY = {".text.start"}


def read_map(path):
    """(sections, symbols): sections maps (object, section) to its address,
    for every input section the link kept; symbols maps the link script's own
    symbols (driver_resident_end...) to their values."""
    sections, symbols = {}, {}
    with open(path) as f:
        text = f.read()
    text = text[text.index("Linker script and memory map"):]
    pending = None
    for line in text.splitlines():
        both = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        name_only = re.match(r"^ (\.\S+)$", line)
        rest = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        assigned = re.match(r"^\s+0x([0-9a-f]+)\s+(\w+) = ", line)
        if both:
            sections[(both.group(4), both.group(1))] = int(both.group(2), 16)
            pending = None
        elif name_only:
            pending = name_only.group(1)
        elif rest and pending:
            sections[(rest.group(3), pending)] = int(rest.group(1), 16)
            pending = None
        else:
            pending = None
            if assigned:
                symbols[assigned.group(2)] = int(assigned.group(1), 16)
    return sections, symbols


def readelf(option, path):
    """readelf's wide output for one object or archive, by member: {object
    name as the map gives it: [lines]}."""
    out = subprocess.run(["readelf", "-W", option, path], cwd=LINK_DIR, check=True,
                         capture_output=True, text=True).stdout
    members, current = {}, path
    for line in out.splitlines():
        member = re.match(r"^File: (.*)$", line)
        if member:
            current = member.group(1)
            continue
        members.setdefault(current, []).append(line)
    return members


def object_files(sections):
    """Each object or archive file the map names, as a path readelf takes."""
    return sorted({re.sub(r"\(.*\)$", "", obj) for obj, _ in sections})


def section_names(lines):
    """{section index: name} from readelf -S."""
    names = {}
    for line in lines:
        m = re.match(r"^\s*\[\s*(\d+)\]\s+(\S+)", line)
        if m:
            names[int(m.group(1))] = m.group(2)
    return names


def symbol_tables(files):
    """(local, defined): local maps (object, symbol) to the section that
    defines it there; defined maps each global symbol to (object, section)."""
    local, defined = {}, {}
    for path in files:
        headers = readelf("-S", path)
        for obj, lines in readelf("-s", path).items():
            names = section_names(headers.get(obj, []))
            for line in lines:
                m = re.match(r"^\s*\d+:\s+[0-9a-f]+\s+\d+\s+(\w+)\s+(\w+)\s+\w+\s+(\w+)\s+(\S+)$",
                             line)
                if not m or not m.group(3).isdigit():
                    continue
                kind, bind, index, name = m.groups()
                section = names.get(int(index))
                if section is None:
                    continue
                local[(obj, name)] = section
                if kind == "SECTION":
                    local[(obj, section)] = section
                if bind in ("GLOBAL", "WEAK"):
                    defined.setdefault(name, (obj, section))
    return local, defined


def relocations(files):
    """Every relocation: (object, section it is in, symbol it names)."""
    found = []
    for path in files:
        for obj, lines in readelf("-r", path).items():
            section = None
            for line in lines:
                header = re.match(r"^Relocation section '\.rela?(\S+)'", line)
                if header:
                    section = header.group(1)
                    continue
                entry = re.match(r"^[0-9a-f]+\s+[0-9a-f]+\s+R_386_\w+\s+[0-9a-f]+\s+(\S+)", line)
                if entry and section:
                    found.append((obj, section, entry.group(1)))
    return found


def cross_references(sections, symbols, boundary):
    """Each reference from a kept section below `boundary` (other than the
    load-time entry) to a kept section at or above it, as text."""
    files = object_files(sections)
    local, defined = symbol_tables(files)
    faults = []
    for obj, section, symbol in relocations(files):
        source = sections.get((obj, section))
        if source is None or source >= boundary or section in LOAD_ONLY:
            continue  # not kept, or not resident, or run only at the load
        target_section = local.get((obj, symbol))
        target = (obj, target_section) if target_section else defined.get(symbol)
        if target is None:
            continue  # the link script's own symbol: a value
        address = sections.get(target)
        if address is not None and address >= boundary:
            faults.append("%s %s -> %s (%s %s at %#x)" % (obj, section, symbol, target[0],
                                                          target[1], address))
    return faults


class ResidentReferencesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sections, cls.symbols = read_map(MAP)

    def test_no_resident_section_refers_to_the_transient_part(self):
        boundary = self.symbols["driver_resident_end"]
        resident = [key for key, address in self.sections.items() if address < boundary]
        transient = [key for key, address in self.sections.items() if address >= boundary]
        self.assertTrue(resident and transient, "the map's sections on both sides")
        faults = cross_references(self.sections, self.symbols, boundary)
        self.assertEqual(faults, [], "resident code or data refers to the transient part:\n" +
                         "\n".join(faults))

    def test_a_reference_across_the_boundary_is_found(self):
        # With the boundary moved down to the resident C++ part's first code
        # section, the stub's calls into it (the mouse function entry calls
        # residentMouseCall) are references across it, and must be found.
        # (Its records kept in the PSP lie below the code.)
        resident_cpp = [address for (obj, section), address in self.sections.items()
                        if obj.endswith("resident.cpp.obj") and section.startswith(".text")]
        self.assertTrue(resident_cpp, "resident.cpp's sections in the map")
        faults = cross_references(self.sections, self.symbols, min(resident_cpp))
        self.assertTrue(any("stub.S" in f and "residentMouseCall" in f for f in faults),
                        "the stub's call of residentMouseCall, in:\n" + "\n".join(faults))


if __name__ == "__main__":
    if not os.path.exists(MAP):
        print("skipped: no %s (build the dos preset)" % MAP)
        sys.exit(SKIP)
    unittest.main()
