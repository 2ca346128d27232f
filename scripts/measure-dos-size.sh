#!/usr/bin/env bash
# What takes the room in each DOS program: its file size, its code segment
# and the data segment's parts (constants and data in the file; zeroed data,
# stack and heap in memory only) from the ELF file beside it; each part with a
# size budget against it (the budgets the build checks, from its
# size-budgets.txt); the C++ library's template code in it (std::string,
# std::function, the other std:: and __gnu_cxx:: functions, from the ELF
# file's symbols, each address once); and its largest functions. The link-time
# optimized link gives no object files of the program's own to count, so the
# functions stand in for them.
#   BINDIR  the dos preset's bin folder (default build/dos/bin)
#   TOP     how many functions to list per program (default 12)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/dos/bin}
top=${2:-12}
budgets=$bin/../size-budgets.txt
for program in INSTALL.EXE MOUSETST.EXE TALVORN.COM; do
  if [ ! -f "$bin/$program" ]; then
    echo "$program: not built (cmake --preset dos && cmake --build --preset dos)"
    continue
  fi
  python3 - "$bin/$program" "$budgets" "$top" <<'PY'
import collections, os, re, subprocess, sys
exe, budgets, top = sys.argv[1], sys.argv[2], int(sys.argv[3])
program = os.path.basename(exe)
def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout
symbols = {}
for line in run("nm", exe + ".elf").splitlines():
    fields = line.split()
    if len(fields) == 3:
        symbols[fields[2]] = int(fields[0], 16)
headers = run("objdump", "-h", exe + ".elf")
sections = {m.group(1): int(m.group(2), 16)
            for m in re.finditer(r"^\s+\d+\s+(\.\w+)\s+([0-9a-f]+)", headers, re.M)}
if program.endswith(".EXE"):
    stack = symbols.get("dos_stack_bytes", 0)
    heap = symbols.get("dos_heap_bytes", 0)
    print("%s: %d bytes; code %d; data segment %d: constants and data %d, zeroed %d, "
          "stack %d, heap %d" % (program, os.path.getsize(exe), sections[".text"],
                                  sections[".data"] + sections[".bss"], sections[".data"],
                                  sections[".bss"] - stack - heap, stack, heap))
else:
    print("%s: %d bytes; resident %d (PSP and stack included), transient %d"
          % (program, os.path.getsize(exe), symbols["driver_resident_end"],
             symbols["driver_file_end"] - symbols["driver_resident_end"]))
if os.path.exists(budgets):
    for line in open(budgets):
        fields = line.split(maxsplit=3)
        if line.startswith("#") or len(fields) < 4 or fields[0] != program:
            continue
        symbol, budget, part = fields[1], int(fields[2]), fields[3].strip()
        size = symbols[symbol]
        print("  %s %d bytes of its budget %d: %d %s" % (
            part, size, budget, abs(budget - size), "left" if size <= budget else "OVER"))
else:
    print("  no %s: budgets not known" % budgets)
if not program.endswith(".EXE"):
    sys.exit(0)

def qualified_name(name):
    """The function's own name: before its parameters, after a return type."""
    depth, start = 0, 0
    for i, c in enumerate(name):
        if c in "<(":
            if c == "(" and depth == 0 and i > 0 and name[start:i].strip():
                return name[start:i].strip()
            depth += 1
        elif c in ">)":
            depth -= 1
        elif c == " " and depth == 0 and not name[i + 1:].startswith(("[", "const")):
            start = i + 1
    return name

functions = {}
for line in run("nm", "-C", "-S", "--size-sort", exe + ".elf").splitlines():
    m = re.match(r"^([0-9a-f]+) ([0-9a-f]+) [tTwW] (.*)$", line)
    if m:
        functions.setdefault(int(m.group(1), 16), (int(m.group(2), 16), m.group(3)))
library = collections.Counter()
for size, name in functions.values():
    owner = qualified_name(name)
    if not owner.startswith(("std::", "__gnu_cxx::")):
        continue
    if "basic_string<" in owner.split("::<")[0].split("(")[0] or owner.startswith("std::operator+"):
        library["std::string"] += size
    elif owner.startswith(("std::function<", "std::_Function_")):
        part = "std::function (handlers' calls, the lambdas' bodies inside)" \
            if owner.endswith("_M_invoke") else "std::function (its managers)"
        library[part] += size
    elif owner.startswith("std::vector<"):
        library["std::vector"] += size
    else:
        library["other std::"] += size
print("  library template code %d bytes: %s" % (
    sum(library.values()),
    ", ".join("%s %d" % (name, size) for name, size in library.most_common())))
for size, name in sorted(functions.values(), reverse=True)[:top]:
    print("  %6d  %s" % (size, name if len(name) <= 100 else name[:97] + "..."))
PY
done
