#!/usr/bin/env bash
# What it costs that the screen follows the installer's work: the whole
# installation run of two builds of install, one that shows the screen at its
# file operations while it works and one that shows it only when it sleeps
# (a build of the tree without that), each on an 80x25 pseudo-terminal:
#   run      from the confirming Y to the installer's end, its fixed 1.5 s
#            closing pause included; median and spread of RUNS runs, each on
#            a fresh demo machine
#   writes   how many writes reached the terminal during the run, their
#            bytes, and how long after the Y the first one came (the screen
#            standing still on the confirmation)
# on the demo machine, and on the demo machine whose README.TXT on A: is a
# 400 MB file (hard links of one file, made once).
# Figures only; nothing here passes or fails.
# Usage: scripts/measure-screen-follows.sh WITH WITHOUT [RUNS]
#   WITH, WITHOUT  the two install programs; RUNS (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { sed -n '2,16p' "$0"; exit 2; }
with=$(realpath "$1")
without=$(realpath "$2")
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((400 * 1024 * 1024)) /dev/urandom >"$work/large"

python3 - "$with" "$without" "$runs" "$work" <<'PY'
import fcntl, os, select, statistics, struct, subprocess, sys, termios, time

with_bin, without_bin, runs, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
KEYS = [(b"Mouse Port Selection", b"\r"), (b"Path to install", b"\r"),
        (b"for Windows", b"y"), (b"Where is your Windows", b"\r"),
        (b"Are the above settings correct", b"y")]


def machine(number, large):
    root = os.path.join(work, "m%d" % number)
    subprocess.run(["scripts/make-demo-machine.sh", root], check=True, capture_output=True)
    if large:
        target = os.path.join(root, "a", "README.TXT")
        os.remove(target)
        os.link(os.path.join(work, "large"), target)
    return root


def one_run(program, root):
    env = dict(os.environ, TERM="tmux-256color", LANG="C.UTF-8", ESCDELAY="25",
               DOS_DRIVE_A=root + "/a", DOS_DRIVE_C=root + "/c", DOS_CWD="A:\\",
               DOS_ENV_PATH="C:\\WINDOWS;C:\\DOS", DOS_SPEAKER="off")
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave, env=env,
                               cwd=root + "/a", preexec_fn=child)
    os.close(slave)
    seen = b""
    for marker, key in KEYS:
        while marker not in seen:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                raise SystemExit("no %r on the screen" % marker)
            seen += os.read(master, 65536)
        seen = b""
        if key == b"y" and marker.startswith(b"Are"):
            break
        os.write(master, key)
    start = time.monotonic()
    os.write(master, b"y")
    writes, size, first = 0, 0, None
    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            if first is None:
                first = time.monotonic() - start
            writes, size = writes + 1, size + len(chunk)
        elif process.poll() is not None:
            break
    process.wait()
    end = time.monotonic()
    os.close(master)
    if process.returncode != 0:
        raise SystemExit("the installation ended with %d" % process.returncode)
    return end - start, writes, size, first


number = 0
print("%-22s %-8s %9s %9s %8s %10s %14s" % ("machine", "build", "median s", "spread s",
                                            "writes", "bytes", "first write s"))
builds = (("with", with_bin), ("without", without_bin))
for large in (False, True):
    # The builds take turns, so that the disk's own ups and downs (the copies
    # are pushed to it) fall on both alike.
    results = {name: [] for name, _ in builds}
    for _ in range(runs):
        for name, program in builds:
            number += 1
            root = machine(number, large)
            results[name].append(one_run(program, root))
            subprocess.run(["rm", "-rf", root])
    for name, _ in builds:
        times = [r[0] for r in results[name]]
        print("%-22s %-8s %9.3f %9.3f %8d %10d %14.3f" % (
            "demo + 400 MB file" if large else "demo", name, statistics.median(times),
            max(times) - min(times), statistics.median(r[1] for r in results[name]),
            statistics.median(r[2] for r in results[name]),
            statistics.median(r[3] for r in results[name])))
PY
