#!/usr/bin/env bash
# Measures the installer beside whiptail showing the same port menu, both on a
# pseudo-terminal of 80x25 with the same TERM and LANG:
#   start-up   from exec to the last byte of the first dialog (the burst that
#              draws the menu, ended by 100 ms without output); median of 9
#   bytes      sent for that first screen, and for one Down in the port menu
#   idle       while the menu waits: CPU time (all threads) over 5 s, the
#              threads' wakeups a second (voluntary context switches), VmRSS
#   latency    from writing a Down or Up key to the last byte of the redraw,
#              40 keys at random phases against the timer tick; median, worst
# and the whole installation run of 20 files without its fixed 1.5 s pause
# (the benchmark install/flow/bench, whose headless machine lets the pause pass
# on a virtual clock), from the bench preset's build; and the two programs'
# sizes.
# Figures only; nothing here passes or fails.
# Usage: scripts/measure-install.sh [build-dir]   (default build/release, the
# demo's build; the packages it needs are installed as scripts/setup.sh does)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
scripts/measure-build.sh "$build" install
cmake --preset bench >/dev/null
cmake --build --preset bench --target installation_run_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/make-demo-machine.sh "$work/demo" >/dev/null

run_ms=$(build/bench/bin/installation_run_bench --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print("%.1f" % b["real_time"])')

python3 - "$(realpath "$build/bin/install")" "$work/demo" "$run_ms" <<'PY'
import fcntl, os, random, select, statistics, struct, subprocess, sys, termios, time

install_bin, demo, run_ms = sys.argv[1], sys.argv[2], float(sys.argv[3])
base_env = dict(os.environ, TERM="tmux-256color", LANG="C.UTF-8", ESCDELAY="25")
ours_env = dict(base_env, DOS_DRIVE_A=demo + "/a", DOS_DRIVE_C=demo + "/c", DOS_CWD="A:\\",
                DOS_ENV_PATH="C:\\WINDOWS;C:\\DOS", DOS_SPEAKER="off")
contenders = {
    "install": ([install_bin], ours_env, demo + "/a"),
    "whiptail": (["whiptail", "--title", " Mouse Port Selection ", "--menu", "Select the port",
                  "15", "50", "3", "1", "TALVORN install on COM 1", "2",
                  "TALVORN install on COM 2", "3", "TALVORN install on PS2 Port"], base_env, demo),
}
MARKER = b"Mouse Port Selection"
DOWN, UP = b"\x1b[B", b"\x1b[A"


class Program:
    def __init__(self, argv, env, cwd):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

        def child():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        self.start = time.monotonic()
        self.process = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                        cwd=cwd, preexec_fn=child)
        os.close(slave)

    def burst(self, quiet_s, until=None, timeout=10.0):
        """Reads until `until` has been seen (if given) and then quiet_s passes
        without output; gives (bytes, time of the last byte)."""
        data, last, end = b"", None, time.monotonic() + timeout
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], quiet_s)
            if not ready:
                if last is not None and (until is None or until in data):
                    break
                continue
            chunk = os.read(self.master, 65536)
            if not chunk:
                break
            data += chunk
            last = time.monotonic()
        return data, last

    def tasks(self, field):
        """`field` of /proc/<pid>/task/*/ summed over the program's threads."""
        total = 0
        for task in os.listdir(f"/proc/{self.process.pid}/task"):
            with open(f"/proc/{self.process.pid}/task/{task}/{field[0]}") as f:
                total += field[1](f.read())
        return total

    def cpu_s(self):
        return self.tasks(("schedstat", lambda text: int(text.split()[0]))) / 1e9

    def wakeups(self):
        def voluntary(text):
            for line in text.splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
            return 0
        return self.tasks(("status", voluntary))

    def rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], max(0.0, end - time.monotonic()))
            if ready:
                os.read(self.master, 65536)

    def stop(self):
        self.process.kill()
        self.process.wait()
        os.close(self.master)


results = {}
for name, (argv, env, cwd) in contenders.items():
    startups, first_bytes = [], None
    for _ in range(9):
        p = Program(argv, env, cwd)
        data, last = p.burst(0.1, MARKER)
        startups.append((last - p.start) * 1000)
        first_bytes = first_bytes or len(data)
        p.stop()
    p = Program(argv, env, cwd)
    p.burst(0.1, MARKER)
    p.drain(1.0)
    cpu0, wake0, t0 = p.cpu_s(), p.wakeups(), time.monotonic()
    p.drain(5.0)
    seconds = time.monotonic() - t0
    idle = 100 * (p.cpu_s() - cpu0) / seconds
    wakeups = (p.wakeups() - wake0) / seconds
    rss = p.rss_kib()
    latencies, down_bytes = [], None
    for i in range(40):
        p.drain(random.uniform(0.08, 0.2))
        key = DOWN if i % 2 == 0 else UP
        sent = time.monotonic()
        os.write(p.master, key)
        data, last = p.burst(0.04, timeout=2.0)
        if last is None:
            raise SystemExit(f"{name}: no redraw after a key")
        latencies.append((last - sent) * 1000)
        if down_bytes is None:
            down_bytes = len(data)
    p.stop()
    results[name] = (statistics.median(startups), first_bytes, idle, wakeups, rss,
                     statistics.median(latencies), max(latencies), down_bytes)

print(f"{'program':<9} {'start-up ms':>11} {'first bytes':>11} {'idle CPU %':>10} "
      f"{'wakeups/s':>9} {'RSS KiB':>8} {'key median ms':>13} {'key worst ms':>12} "
      f"{'Down bytes':>10}")
for name, (start, first, idle, wakeups, rss, median, worst, down) in results.items():
    print(f"{name:<9} {start:>11.1f} {first:>11} {idle:>10.3f} {wakeups:>9.1f} {rss:>8} "
          f"{median:>13.1f} {worst:>12.1f} {down:>10}")
print(f"installation run of 20 files without the 1.5 s pause: {run_ms:.1f} ms")
bin_dir = os.path.dirname(install_bin)
print("program sizes: " + ", ".join(
    f"{name} {os.path.getsize(os.path.join(bin_dir, name)):,} bytes"
    for name in ("install", "mousetest")))
PY
