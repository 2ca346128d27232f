"""What the end-to-end suites share: a program in a pane of a tmux server of
its own, keys sent to it, its screen read back (plain, or as cells with their
colours and attributes), waits that show the screen when they time out, and the
program's exit status.

Each Pane has a temporary folder of its own that holds the server's socket
(-S), so no two panes, suites or runs ever share a server, and closing the pane
kills the server and removes the folder, socket and all.

The program runs under a plain non-interactive sh that writes its exit status
to a file once it ends and then sleeps, so the pane and its last screen stay
for the test to read. (An interactive shell would put the tty settings back
itself after a program killed by a signal, and hide a program that does not.)
"""

import array
import dataclasses
import fcntl
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import termios
import time

TMUX = os.environ.get("TMUX_PROGRAM", "tmux")

# The terminal modes a program may switch on, as tmux names them for a pane.
MODE_FLAGS = ("alternate_on", "cursor_flag", "keypad_cursor_flag", "keypad_flag",
              "mouse_any_flag", "mouse_all_flag", "mouse_button_flag",
              "mouse_standard_flag", "mouse_sgr_flag", "mouse_utf8_flag",
              "insert_flag", "origin_flag")


def wait_until(condition, what, timeout=30.0, describe=None):
    """Polls `condition` until it holds; on time-out fails with `what` and,
    if given, what `describe()` says about the state at that moment."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.02)
    detail = ("\n" + describe()) if describe else ""
    raise AssertionError("timed out after %.1f s waiting for %s%s" % (timeout, what, detail))


def env_command(program, environment):
    """A shell command that runs `program` with `environment` added."""
    assignments = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in environment.items())
    return "env %s %s" % (assignments, shlex.quote(program))


def demo_machine(prefix, windows=True):
    """A fresh demo machine (scripts/make-demo-machine.sh) in a temporary
    folder of its own, whose path it gives: a/ is drive A:, c/ drive C:.
    With `windows` A: is the sample disk, whose INSTALL.INF lists Windows
    drivers, so that the suites can test the Windows rewrites; without, the
    driver disk itself."""
    root = tempfile.mkdtemp(prefix=prefix)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                          "make-demo-machine.sh")
    subprocess.run([script] + (["--windows"] if windows else []) + [root], check=True,
                   capture_output=True)
    return root


def tree_contents(root):
    """Every file and directory below `root`, by its path relative to it, with
    the file's bytes (None for a directory)."""
    entries = {}
    for base, dirs, names in os.walk(root):
        for name in dirs:
            entries[os.path.relpath(os.path.join(base, name), root)] = None
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                entries[os.path.relpath(path, root)] = f.read()
    return entries


@dataclasses.dataclass(frozen=True)
class Cell:
    """One screen cell as the terminal shows it. Colours are terminal colour
    numbers: 0-7 the normal ones, 8-15 the bright ones, 16-255 the rest of
    the 256; None is the terminal's default."""
    char: str
    fg: object = None
    bg: object = None
    bold: bool = False
    reverse: bool = False
    blink: bool = False


_SGR_OR_CHAR = re.compile(r"\x1b\[([0-9;]*)m|(.)", re.S)


def _apply_sgr(state, params):
    i = 0
    while i < len(params):
        p = params[i]
        if p == 0:
            state.clear()
        elif p == 1:
            state["bold"] = True
        elif p == 5:
            state["blink"] = True
        elif p == 7:
            state["reverse"] = True
        elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
            state["fg" if p == 38 else "bg"] = params[i + 2]
            i += 2
        elif 30 <= p <= 37:
            state["fg"] = p - 30
        elif 40 <= p <= 47:
            state["bg"] = p - 40
        elif 90 <= p <= 97:
            state["fg"] = p - 90 + 8
        elif 100 <= p <= 107:
            state["bg"] = p - 100 + 8
        elif p == 39:
            state.pop("fg", None)
        elif p == 49:
            state.pop("bg", None)
        i += 1


def parse_cells(capture):
    """A `capture-pane -e` dump as rows of Cells, indexed [row][column] from
    0. The SGR state runs on from one line to the next, as tmux writes it."""
    state = {}
    rows = []
    for line in capture.split("\n"):
        row = []
        for m in _SGR_OR_CHAR.finditer(line):
            if m.group(2) is None:
                _apply_sgr(state, [int(p) if p else 0 for p in m.group(1).split(";")])
            else:
                row.append(Cell(m.group(2), **state))
        rows.append(row)
    return rows


class Pane:
    """A tmux server of its own with one pane, started by start()."""

    TARGET = "t"

    def __init__(self, prefix="driverdisk-"):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.status_file = os.path.join(self.dir, "status")
        self.pid_file = os.path.join(self.dir, "pid")

    def path(self, name):
        """A file in the pane's own folder."""
        return os.path.join(self.dir, name)

    def start(self, command, width=80, height=25, before="", after="", options=(),
              record_pid=False):
        """Runs `before`, `command` and `after` (shell text) in a fresh
        width x height pane, then sets the global `options` (name, value).
        With `record_pid`, `command` (one simple command) is run by a sh that
        writes its own pid down and then execs it, so that pid() is the
        program's own and not that of a helper the shell runs before it."""
        if record_pid:
            command = "sh -c %s" % shlex.quote(
                "echo $$ > %s; exec %s" % (shlex.quote(self.pid_file), command))
        status = shlex.quote(self.status_file)
        script = ("%s%s; echo $? > %s.tmp; %smv %s.tmp %s; exec sleep 600"
                  % (before, command, status, after, status, status))
        try:
            self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y",
                      str(height), "-s", self.TARGET, "sh", "-c", script)
            for name, value in options:
                self.tmux("set-option", "-g", name, value)
        except BaseException:
            self.close()  # the caller never gets a pane to close
            raise

    def tmux(self, *args):
        return subprocess.run([TMUX, "-S", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []), "-t", self.TARGET)

    def rows(self):
        return self.screen().split("\n")

    def cells(self):
        return parse_cells(self.screen(escapes=True))

    def display(self, text):
        """tmux's format `text` expanded for the pane ("#{cursor_x}")."""
        return self.tmux("display", "-p", "-t", self.TARGET, text)

    def modes(self):
        """The pane's MODE_FLAGS as a dict, each "0" or "1"."""
        text = self.display(" ".join("#{%s}" % f for f in MODE_FLAGS))
        return dict(zip(MODE_FLAGS, text.split()))

    def describe(self):
        """The screen for a failure message, or why there is none."""
        try:
            return "screen:\n" + self.screen()
        except subprocess.CalledProcessError as e:
            return "no screen: tmux says %r" % e.stderr.strip()

    def wait_until(self, condition, what, timeout=30.0):
        wait_until(condition, what, timeout, self.describe)

    def wait_for(self, text, timeout=30.0):
        self.wait_until(lambda: text in self.screen(), repr(text) + " on screen", timeout)

    def walk(self, steps):
        """For each (key, text) of `steps`: the key, then a wait for the text."""
        for key, text in steps:
            self.keys(key)
            self.wait_for(text)

    def keys(self, *keys):
        """tmux key names ("Enter", "F3", "C-c") or plain characters."""
        self.tmux("send-keys", "-t", self.TARGET, *keys)

    def literal(self, text):
        """`text` as typed, with no key names looked up."""
        self.tmux("send-keys", "-t", self.TARGET, "-l", text)

    def input_bytes(self, text):
        """Bytes as the terminal would send them to the program."""
        self.tmux("send-keys", "-t", self.TARGET, "-H", *("%02x" % b for b in text.encode()))

    def input_taken(self):
        """Whether the program has read every byte sent to it so far: the
        pane's terminal holds none unread (FIONREAD), after a round trip to
        the server, which has then written what it was given."""
        self.tmux("display-message", "-p", "-t", self.TARGET, "")
        tty = self.tmux("display-message", "-p", "-t", self.TARGET, "#{pane_tty}").strip()
        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            unread = array.array("i", [0])
            fcntl.ioctl(fd, termios.FIONREAD, unread)
        finally:
            os.close(fd)
        return unread[0] == 0

    def pid(self, timeout=30.0):
        """The program's pid, once it has started (needs start(record_pid=True))."""
        def written():
            with open(self.pid_file) as f:
                return f.read().strip()
        self.wait_until(lambda: os.path.exists(self.pid_file) and written(),
                        "the program to start", timeout)
        return int(written())

    def send_signal(self, sig=signal.SIGTERM):
        """Sends `sig` to the program itself."""
        os.kill(self.pid(), sig)

    def signal_pending(self, sig):
        """Whether `sig` waits to be delivered to the program (its process's
        pending masks in /proc): a second one sent now would merge with it."""
        bit = 1 << (sig - 1)
        try:
            with open("/proc/%d/status" % self.pid()) as f:
                masks = [line.split()[1] for line in f
                         if line.startswith(("SigPnd:", "ShdPnd:"))]
        except OSError:
            return False  # ended: nothing waits
        return any(int(mask, 16) & bit for mask in masks)

    def ended(self):
        return os.path.exists(self.status_file)

    def wait_ended(self, timeout=30.0):
        """Waits for the program to end; its exit status."""
        self.wait_until(self.ended, "the program to end", timeout)
        with open(self.status_file) as f:
            return int(f.read().strip())
