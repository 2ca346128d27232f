#!/usr/bin/env bash
# Measures the terminal side of the host machine beside whiptail and dialog, in
# the same tmux, TERM and LANG:
#   start-up  from exec to the last byte of the first screen on a pty of the same
#             size (the first burst, ended by 150 ms without output), less the
#             time a bare /bin/echo takes the same way; fastest of 15 each
#   key       from a key's bytes written to the pty to the first byte of the
#             screen change it causes, median of 20 (ours: a and b alternately,
#             logged on the screen; the dialogs: Down and Up)
#   memory    resident set (VmRSS) while waiting for a key
# Figures only; nothing here passes or fails.
# Usage: scripts/measure-terminal.sh [build-dir]   (default build/release, the
# demo's build; the packages it needs are installed as scripts/setup.sh does)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
scripts/measure-build.sh "$build" terminal_demo
demo=$(realpath "$build/bin/terminal_demo")
work=$(mktemp -d)
trap 'tmux -S "$work/sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export TERM=tmux-256color LANG=C.UTF-8
items=(a "Serial port COM1           " b "Serial port COM2           ")

tm() { tmux -S "$work/sock" "$@"; }

# The command of each contender: a two-item menu (ours: the demo's screen).
declare -A command=(
  [ours]="$demo"
  [whiptail]="whiptail --menu Port 12 40 2 a 'Serial port COM1           ' b 'Serial port COM2           '"
  [dialog]="dialog --menu Port 12 40 2 a 'Serial port COM1           ' b 'Serial port COM2           '"
)
# The key that moves the highlight (ours: r recolours the two items).
declare -A move=([ours]=r [whiptail]=Down [dialog]=Down)

start_pane() {  # name command
  tm -f /dev/null new-session -d -x 100 -y 30 -s "$1" "sh -c \"$2\"; sleep 600"
}

pid_of() {  # session, program name: that program's process in the session's pane,
  # found among the pane's own descendants, never another process of that name
  local queue next p found=""
  queue=$(tm display -p -t "$1" '#{pane_pid}')
  while [ -n "$queue" ]; do
    next=""
    for p in $queue; do
      [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$2" ] && found=$p
      next="$next $(pgrep -P "$p" | tr '\n' ' ')"
    done
    queue=$(echo $next)
  done
  [ -n "$found" ] || { echo "measure-terminal: no $2 under session $1" >&2; return 1; }
  echo "$found"
}

startup_ms() {  # command...: exec to the last byte of the first screen, less a bare exec
  python3 - "$@" <<'PY'
import fcntl, os, select, struct, subprocess, sys, termios, time

def run(argv):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    start = time.monotonic()
    p = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, preexec_fn=child)
    os.close(slave)
    last = None
    while True:  # the first screen ends when nothing more comes for 150 ms
        ready, _, _ = select.select([master], [], [], 0.15)
        if not ready:
            if last is not None:
                break
            continue
        try:
            os.read(master, 65536)
        except OSError:
            break
        last = time.monotonic()
    p.kill()
    p.wait()
    os.close(master)
    return (last - start) * 1000

def fastest(argv):  # the least disturbed of 15 runs on a busy machine
    return min(run(argv) for _ in range(15))

print(f"{fastest(sys.argv[1:]) - fastest(['/bin/echo', '.']):.1f}")
PY
}

key_ms() {  # key list, command...: key to screen change
  python3 - "$@" <<'PY'
import fcntl, os, select, struct, subprocess, sys, termios, time

keys = [k.encode().decode("unicode_escape").encode() for k in sys.argv[1].split(",")]
master, slave = os.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
def child():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
p = subprocess.Popen(sys.argv[2:], stdin=slave, stdout=slave, stderr=slave, preexec_fn=child)
os.close(slave)

def drain(quiet):
    while select.select([master], [], [], quiet)[0]:
        os.read(master, 65536)

times = []
try:
    drain(0.5)
    for i in range(20):
        sent = time.monotonic()
        os.write(master, keys[i % len(keys)])
        if select.select([master], [], [], 1.0)[0]:
            times.append((time.monotonic() - sent) * 1000)
        drain(0.1)
except OSError:
    pass  # the program ended
p.kill()
p.wait()
print(f"{sorted(times)[len(times) // 2]:.2f}" if times else "-")
PY
}

declare -A keys=([ours]="a,b" [whiptail]="\\x1b[B,\\x1b[A" [dialog]="\\x1b[B,\\x1b[A")

printf '%-9s %12s %10s %14s %12s\n' program "start-up ms" "key ms" "recolour bytes" "RSS kB"
for name in ours whiptail dialog; do
  eval "argv=(${command[$name]})"
  times=$(startup_ms "${argv[@]}")
  key=$(key_ms "${keys[$name]}" "${argv[@]}")
  start_pane "$name" "${command[$name]}"
  sleep 1
  tm pipe-pane -o -t "$name" "cat > $work/$name.bytes"
  sleep 0.2
  tm send-keys -t "$name" "${move[$name]}"
  sleep 0.5
  tm pipe-pane -t "$name"
  bytes=$(stat -c %s "$work/$name.bytes")
  program=$(basename "${command[$name]%% *}")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$(pid_of "$name" "${program:0:15}")/status")
  [ -n "${KEEP_BYTES:-}" ] && cp "$work/$name.bytes" "$KEEP_BYTES.$name"
  printf '%-9s %12s %10s %14s %12s\n' "$name" "$times" "$key" "$bytes" "$rss"
  tm kill-session -t "$name"
done
