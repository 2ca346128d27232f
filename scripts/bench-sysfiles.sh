#!/usr/bin/env bash
# Times the installation's file work against the host's own tools on the same
# files, in one run: a 10 MB copy beside cp, and the SYSTEM.INI and SETUP.INF
# rewrites of 2,000-line files beside sed (with and without a flush of sed's
# output, since the rewrite flushes its new text before renaming it in place).
#
#   scripts/bench-sysfiles.sh [build-dir]     (default build/bench-sysfiles)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build/bench-sysfiles}"
"$repo/scripts/setup.sh" measure

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DDRIVERDISK_BENCHMARKS=ON -DDRIVERDISK_TESTS=OFF >/dev/null
cmake --build "$build" --target sysfiles_bench >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/bench-sysfiles-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/c/TALVORN" "$work/c/WINDOWS/SYSTEM" "$work/host"
copy_bytes=$((10 * 1024 * 1024))
head -c "$copy_bytes" /dev/urandom >"$work/a/BIG.BIN"

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
ini = ["[boot]", "shell=progman.exe", "mouse.drv=mouse.drv", "network.drv="]
ini += [f"key{i}=value number {i} of the boot section" for i in range(600)]
ini += ["[boot.description]", "mouse.drv=Microsoft or IBM PS/2"]
ini += [f"desc{i}=description {i}" for i in range(400)]
ini += ["[386Enh]"] + [f"device{i}=*vdev{i}" for i in range(2000 - len(ini) - 1)]
inf = [f"; setup comment {i}" for i in range(20)] + ["[display]"]
inf += [f"vga{i} = 1:vga{i}.drv, \"VGA {i}\", \"100,96,96\", 2:vgacolor.gr2" for i in range(900)]
inf += ["[pointing.device]", "; the pointing devices", 'ps2mouse = 1:mouse.drv, "PS/2", x:*vmd']
inf += [f"mouse{i} = 1:m{i}.drv, \"Mouse {i}\", x:*vmd" for i in range(100)]
inf += ["[next]"] + [f"entry{i} = {i}" for i in range(2000 - len(inf))]
for name, lines in (("c/WINDOWS/SYSTEM.INI", ini), ("c/WINDOWS/SYSTEM/SETUP.INF", inf)):
    with open(f"{work}/{name}", "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode())
    with open(f"{work}/host/{name.split('/')[-1]}", "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode())
PY

SYSFILES_BENCH_DIR="$work" SYSFILES_BENCH_COPY_BYTES="$copy_bytes" \
  "$build/install/sysfiles/bench/sysfiles_bench" --benchmark_format=json \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json >/dev/null

python3 - "$work" <<'PY'
import json, subprocess, sys, time
work = sys.argv[1]
h = f"{work}/host"

def timed(command, runs):
    subprocess.run(command, shell=True, check=True)  # warm the cache
    start = time.perf_counter()
    for _ in range(runs):
        subprocess.run(command, shell=True, check=True)
    return (time.perf_counter() - start) / runs

ini_sed = (r"sed -e '/mouse\.drv/{/^;/!d;}' -e '/\[boot\]/a mouse.drv=TALV1.DRV' "
           r"-e '/\[boot\.description\]/a mouse.drv=TALVORN install on COM1' "
           f"{h}/SYSTEM.INI > {h}/SYSTEM.NEW")
inf_sed = (r"sed -e '/TALVORN install on \(COM\|PS2 Port\)/{/^;/!d;}' "
           r"-e '/\[pointing\.device\]/a TALVDEV1 = 1:TALV1.DRV\nTALVDEV2 = 1:TALV2.DRV\nTALVDEVP = 1:TALVP.DRV' "
           f"{h}/SETUP.INF > {h}/SETUP.NEW")
host = {
    "copyFileKeepingTime": ("cp --preserve=timestamps", timed(f"cp --preserve=timestamps {work}/a/BIG.BIN {h}/BIG.BIN", 20)),
    "rewriteSystemIni": ("sed", timed(ini_sed, 50)),
    "rewriteSetupInf": ("sed", timed(inf_sed, 50)),
}
synced = {
    "rewriteSystemIni": timed(ini_sed + f" && sync {h}/SYSTEM.NEW", 50),
    "rewriteSetupInf": timed(inf_sed + f" && sync {h}/SETUP.NEW", 50),
}
ours = {}
for b in json.load(open(f"{work}/bench.json"))["benchmarks"]:
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    ours[b["name"].split("/")[0]] = b["real_time"] * unit

print(f"{'operation':22} {'ours (ms)':>10} {'tool':>26} {'tool (ms)':>10} {'ratio':>7}")
for name, (tool, seconds) in host.items():
    print(f"{name:22} {ours[name]*1e3:10.3f} {tool:>26} {seconds*1e3:10.3f} {ours[name]/seconds:7.2f}")
for name, seconds in synced.items():
    print(f"{name:22} {ours[name]*1e3:10.3f} {'sed + sync of its output':>26} {seconds*1e3:10.3f} {ours[name]/seconds:7.2f}")
PY
