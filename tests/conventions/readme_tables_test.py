#!/usr/bin/env python3
"""Each folder's README.md table is true to what git tracks there.

A README whose table starts with a "file" column names every file git tracks
in its folder (a file by its path from the folder, a subfolder as "name/",
which then stands for everything under it; "a.h/.cpp" and "`a.h`, `.cpp`"
name both; a table under a heading that names a subfolder, "## harness/",
names that folder's files), and every name in it exists. The folder's
CMakeLists.txt, whose own comments say what it builds, may go unnamed. A table that starts with a "folder" column names every
subfolder of its folder that git tracks (hidden ones aside), and each of its
names exists. The first cell of a row names its files in backquotes, or, in
a row without backquotes, as it stands; a word in backquotes that is no file
there and has no dot (a class, an option) is left alone. A subfolder's own
README.md speaks for itself.

Usage: readme_tables_test.py [unittest arguments]  (SOURCE_DIR)
Exits with status 77, CTest's skip, when the source tree is no git checkout.
"""

import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
SKIP = 77


def tracked_files(root):
    """Every file git tracks under `root`, as paths from it."""
    out = subprocess.run(["git", "ls-files", "-z"], cwd=root, check=True,
                         capture_output=True).stdout.decode()
    return [name for name in out.split("\0") if name]


def tables(text):
    """Each table of a README as (its first header cell, lowercased, the
    first cells of its rows, and the subfolder its heading names or "")."""
    found, header, rows, under = [], None, [], ""
    for line in text.splitlines() + [""]:
        heading = re.match(r"^#+ `?([\w./-]+/)`?\s*$", line)
        if heading:
            under = heading.group(1)
        elif line.startswith("#"):
            under = ""
        if line.startswith("|"):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if header is None:
                header = cells[0].lower()
            elif not re.fullmatch(r"[-: ]+", cells[0] or "-"):
                rows.append(cells[0])
            continue
        if header is not None:
            found.append((header, [under + name for row in rows
                                   for name in names_in_cell(row)]))
        header, rows = None, []
    return found


def names_in_cell(cell):
    """The paths a table's first cell names: "a.h/.cpp" as a.h and a.cpp."""
    quoted = re.findall(r"`([^`]+)`", cell)
    tokens = quoted if quoted else [cell]
    names = []
    for token in tokens:
        token = token.strip()
        if not re.fullmatch(r"[\w./-]+", token):
            continue  # words, not a path
        if re.fullmatch(r"\.\w+", token) and names:
            names.append(re.sub(r"\.\w+$", "", names[-1]) + token)  # `a.h`, `.cpp`
            continue
        shorthand = re.fullmatch(r"(.+?)\.(\w+)((?:/\.\w+)+)", token)
        if shorthand:
            stem = shorthand.group(1)
            names.append("%s.%s" % (stem, shorthand.group(2)))
            names += [stem + ext for ext in shorthand.group(3).split("/") if ext]
        else:
            names.append(token)
    return names


def check_readme(folder, files, everything=()):
    """The faults of one folder's README against `files` (its tracked files,
    as paths from the folder); a name that leads out of the folder ("../")
    is looked for in `everything`, the tree's tracked files."""
    with open(os.path.join(SOURCE_DIR, folder, "README.md"), encoding="utf-8") as f:
        text = f.read()
    faults = []
    directories = {os.path.dirname(name) for name in files}
    directories |= {d for name in directories for d in _parents(name)}
    subfolders = {name.split("/")[0] for name in files
                  if "/" in name and not name.startswith(".")}
    file_names = []
    for header, named in tables(text):
        if header not in ("file", "files", "folder"):
            continue
        for name in named:
            bare = name.rstrip("/")
            if "." not in bare and "/" not in bare and bare not in set(files) | directories:
                continue  # a class, an option: no path
            if bare.startswith("../"):
                outside = os.path.normpath(os.path.join(folder, bare))
                if outside in everything or any(f.startswith(outside + "/") for f in everything):
                    continue
            if bare not in files and bare not in directories:
                faults.append("%s/README.md names %s, which is not there" % (folder, name))
        if header == "folder":
            listed = {name.rstrip("/").split("/")[0] for name in named}
            faults += ["%s/README.md does not name the folder %s/" % (folder, sub)
                       for sub in sorted(subfolders - listed)]
        else:
            file_names += named
    if not file_names:
        return faults
    prefixes = tuple(name if name.endswith("/") else name + "/" for name in file_names
                     if name.rstrip("/") in directories)
    unnamed = set()
    for name in files:
        if os.path.basename(name) == "README.md" or name == "CMakeLists.txt":
            continue  # a subfolder's README speaks for itself
        if name in file_names:
            continue
        if name.startswith(prefixes):
            continue
        sub = name.split("/")[0] + "/"
        # A subfolder the table says nothing of counts once, as the folder.
        if "/" in name and not any(n.startswith(sub) for n in file_names):
            unnamed.add(sub)
        else:
            unnamed.add(name)
    faults += ["%s/README.md does not name %s" % (folder, name) for name in sorted(unnamed)]
    return faults


def _parents(path):
    while path:
        yield path
        path = os.path.dirname(path)


class ReadmeTablesTest(unittest.TestCase):
    def test_every_table_names_what_git_tracks_and_only_that(self):
        files = tracked_files(SOURCE_DIR)
        readmes = sorted(name for name in files if os.path.basename(name) == "README.md")
        self.assertIn("README.md", readmes)
        faults = []
        for readme in readmes:
            folder = os.path.dirname(readme)
            inside = [name[len(folder) + 1:] if folder else name for name in files
                      if not folder or name.startswith(folder + "/")]
            faults += check_readme(folder or ".", inside, set(files))
        self.assertEqual(faults, [], "\n" + "\n".join(faults))

    def test_a_missing_row_and_a_stale_row_are_both_found(self):
        files = tracked_files(SOURCE_DIR)
        folder = "tests/conventions"
        inside = [name[len(folder) + 1:] for name in files if name.startswith(folder + "/")]
        self.assertIn("conventions_test.py", inside)
        # The folder as if one of its files were gone and another one new.
        changed = [name for name in inside if name != "conventions_test.py"] + ["stray.py"]
        faults = check_readme(folder, changed)
        self.assertIn("tests/conventions/README.md names conventions_test.py, which is not there",
                      faults)
        self.assertIn("tests/conventions/README.md does not name stray.py", faults)

    def test_the_cells_names(self):
        cases = [
            ("`dos_files.h/.cpp`", ["dos_files.h", "dos_files.cpp"]),
            ("`event_ring.h`, `event_ring.cpp`", ["event_ring.h", "event_ring.cpp"]),
            ("`dosbox_test.py` (`ScreenTest`)", ["dosbox_test.py", "ScreenTest"]),
            ("testing/temp_drives.h/.cpp", ["testing/temp_drives.h", "testing/temp_drives.cpp"]),
            ("`probe/`", ["probe/"]),
            ("`scratch_dos.h`, `.cpp`", ["scratch_dos.h", "scratch_dos.cpp"]),
            ("`copyright`", ["copyright"]),
            ("the `dos` preset's programs", ["dos"]),
        ]
        for cell, names in cases:
            with self.subTest(cell=cell):
                self.assertEqual(names_in_cell(cell), names)


if __name__ == "__main__":
    if subprocess.run(["git", "rev-parse", "--is-inside-work-tree"], cwd=SOURCE_DIR,
                      capture_output=True).returncode != 0:
        print("skipped: %s is no git checkout" % SOURCE_DIR)
        sys.exit(SKIP)
    unittest.main()
