#!/usr/bin/env bash
# What takes the room in each DOS program: its file size, its code segment
# and the data segment's parts (constants and data in the file; zeroed data,
# stack and heap in memory only) from the ELF file beside it, then from its
# link map (NAME.map) the bytes each object file gives, largest first (the
# map counts merged strings before merging, so these add up to a little more).
#   BINDIR  the dos preset's bin folder (default build/dos/bin)
#   TOP     how many objects to list per program (default 12)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/dos/bin}
top=${2:-12}
for exe in INSTALL MOUSETST; do
  if [ ! -f "$bin/$exe.EXE" ]; then
    echo "$exe.EXE: not built (cmake --preset dos && cmake --build --preset dos)"
    continue
  fi
  python3 - "$bin/$exe.map" "$bin/$exe.EXE" "$top" <<'PY'
import collections, os, re, subprocess, sys
path, exe, top = sys.argv[1], sys.argv[2], int(sys.argv[3])
headers = subprocess.run(["objdump", "-h", exe + ".elf"], capture_output=True, text=True,
                         check=True).stdout
sections = {m.group(1): int(m.group(2), 16)
            for m in re.finditer(r"^\s+\d+\s+(\.\w+)\s+([0-9a-f]+)", headers, re.M)}
text = open(path).read()
text = text[text.index("Linker script and memory map"):]
lines = text.split("\n")
objects = collections.Counter()
symbols = {}
for i, line in enumerate(lines):
    m = re.match(r"^ (\.[\w.$]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
    if not m and re.match(r"^ (\.[\w.$]+)\s*$", line) and i + 1 < len(lines):
        m2 = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", lines[i + 1])
        if m2:
            m = (line.strip(),) + m2.groups()
            section, size, source = m[0], int(m[2], 16), m[3]
        else:
            continue
    elif m:
        section, size, source = m.group(1), int(m.group(3), 16), m.group(4)
    else:
        continue
    if size == 0:
        continue
    name = re.sub(r"^.*/", "", source)
    objects[name] += size
stack_heap = {name: int(value, 16) for value, name in
              re.findall(r"^\s+0x([0-9a-f]+)\s+(dos_stack_bytes|dos_heap_bytes)\b", text, re.M)}
stack = stack_heap.get("dos_stack_bytes", 0)
heap = stack_heap.get("dos_heap_bytes", 0)
print("%s: %d bytes; code %d; data segment %d: constants and data %d, zeroed %d, "
      "stack %d, heap %d" % (os.path.basename(exe), os.path.getsize(exe), sections[".text"],
                              sections[".data"] + sections[".bss"], sections[".data"],
                              sections[".bss"] - stack - heap, stack, heap))
for name, size in objects.most_common(top):
    print("  %6d  %s" % (size, name))
PY
done
