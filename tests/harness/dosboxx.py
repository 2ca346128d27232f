"""A DOS program run in DOSBox-X, headless: the npm package `emulators`
(DOSBox-X compiled to WebAssembly) under Node (runner.js beside this file),
no X server, no window.

A run is one DosBoxX: its drives (A: and C: as FAT images, or any letter as
a host folder), a dosbox.conf of the case's own on top of the harness's,
the DOS environment, the program's command line. The harness's own drive Y:
holds the batch that runs the program and receives its standard output
(STDOUT.TXT), its ERRORLEVEL (STATUS.TXT) and the DOS heap log (HEAP.LOG,
DRIVERDISK_HEAPLOG). Keys, mouse motion and buttons go in as the emulator's
own input events; the screen comes back as an RGBA frame, saved as a PNG and,
after a calibration screen, read back as cells (harness/dosbox_screen.py);
files and images come back from the emulator's memory; the sound as float
samples. close() ends Node by its pid whatever state it is in.

Usage:
    with DosBoxX({"a": floppy_image, "c": c_image}) as box:
        box.start("A:\\INSTALL.EXE")
        box.keys("Enter", "Down")
        box.literal("C:\\TALVORN")
        status, stdout = box.wait_ended()
        tree = box.drive_tree("c")     # {path: fat_image.Entry}
"""

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from harness import dosbox_screen, emulator_run, fat_image, figures

# The DOSBox-X suite's folder: the runner and its npm package.
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dosboxx")

NODE = os.environ.get("NODE_PROGRAM", "node")
RUNNER = os.path.join(HERE, "runner.js")
PACKAGE = os.path.join(HERE, "node_modules", "emulators", "dist", "emulators.js")

HARNESS_DRIVE = "Y"
HEAP_LOG_VARIABLE = "DRIVERDISK_HEAPLOG"

# A fixed count, as for DOSBox: the emulated PC runs the same number of
# instructions per emulated millisecond on any host.
CYCLES = 30000

TICK = 0.055  # seconds between BIOS timer ticks
# The pause after each key. The emulator takes its input events on its own
# time line; a key that comes less than a few ticks after the one before can
# be lost to a program that takes one key a tick (seen below 0.3 s).
KEY_GAP = float(os.environ.get("DRIVERDISK_DOSBOXX_KEY_GAP", "0.6"))

# GLFW key codes, which the emulator takes, by tmux key name.
SHIFT = 340
KEYCODES = {"Enter": 257, "Escape": 256, "Tab": 258, "BSpace": 259, "Insert": 260,
            "Delete": 261, "Right": 262, "Left": 263, "Down": 264, "Up": 265, "PPage": 266,
            "NPage": 267, "Home": 268, "End": 269, "Space": 32, " ": 32, "'": 39, ",": 44,
            "-": 45, ".": 46, "/": 47, ";": 59, "=": 61, "[": 91, "\\": 92, "]": 93, "`": 96}
SHIFTED = {":": 59, "_": 45, "~": 96, "!": 49, "$": 52, "?": 47, "*": 56, "+": 61}


def keycodes(key):
    """The GLFW codes pressed together for a tmux key name ("Enter", "F3"),
    a letter, a digit or a character of KEYCODES or SHIFTED."""
    if key in KEYCODES:
        return [KEYCODES[key]]
    if key in SHIFTED:
        return [SHIFT, SHIFTED[key]]
    if len(key) == 1 and key.isascii() and key.isalpha():
        return [SHIFT, ord(key)] if key.isupper() else [ord(key.upper())]
    if len(key) == 1 and key.isdigit():
        return [ord(key)]
    if key[0] == "F" and key[1:].isdigit() and 1 <= int(key[1:]) <= 12:
        return [289 + int(key[1:])]
    raise ValueError("no key code for %r" % key)


Failure = emulator_run.Failure


class EmulatorCrash(Failure):
    """DOSBox-X itself died (a WebAssembly trap in the emulator, "RuntimeError:
    unreachable" or "null function or function signature mismatch"): the
    program under test is not to blame. A unittest case that fails after one
    is taken again (see below)."""


# --- the emulator's own traps, and cases taken again after one --------------
#
# The trap is the emulator's, not the program's: a case in which DOSBox-X
# trapped and that then failed is run again, whole (setUp, the test,
# tearDown), up to ATTEMPTS runs in all. Every unittest case of a process
# that imported this module gets it, whatever its suite: importing the module
# wraps unittest.TestCase.run. A case that fails with no trap, the program's
# own failure, runs once. Each retry is said on standard error and, with
# DRIVERDISK_EMULATOR_RETRIES set (scripts/test.sh sets it), appended to that
# file as a line "CASE TRAP", which the test command counts.

ATTEMPTS = 3
RETRIES_VARIABLE = "DRIVERDISK_EMULATOR_RETRIES"

_traps = []  # every trap seen in this process, in order
_traps_lock = threading.Lock()


def trap_in(log):
    """The trap's line ("RuntimeError: unreachable") of a runner's log (bytes),
    or None."""
    for line in log.decode(errors="replace").splitlines():
        if line.startswith("RuntimeError"):
            return line.strip()
    return None


def _trapped(trap):
    with _traps_lock:
        _traps.append(trap)


def traps_seen():
    """How many traps this process has seen so far."""
    with _traps_lock:
        return len(_traps)


def _traps_since(count):
    with _traps_lock:
        return _traps[count:]


def _say_retry(what, trap, attempt):
    sys.stderr.write("DOSBox-X trapped (%s) in %s; taking it again, run %d of %d\n"
                     % (trap, what, attempt + 1, ATTEMPTS))
    sys.stderr.flush()
    path = os.environ.get(RETRIES_VARIABLE)
    if path:
        figures.append(path, "%s %s\n" % (what, trap))


def again_on_trap(run, what):
    """run() once, or again (up to ATTEMPTS runs) while it raises after a
    DOSBox-X trap; outside unittest (the differential fuzzer's inputs).
    After ATTEMPTS trapped runs, EmulatorCrash names the trap."""
    for attempt in range(ATTEMPTS):
        before = traps_seen()
        try:
            return run()
        except Exception as e:
            traps = _traps_since(before)
            if not traps and not isinstance(e, EmulatorCrash):
                raise
            trap = traps[-1] if traps else str(e).splitlines()[0]
            if attempt + 1 == ATTEMPTS:
                raise EmulatorCrash("DOSBox-X trapped in %d runs in a row of %s: %s"
                                    % (ATTEMPTS, what, trap)) from e
            _say_retry(what, trap, attempt + 1)
    raise AssertionError("not reached")


class _HeldResult:
    """A unittest result that holds a case's reports until its run is known
    to count, then gives them to the real result."""

    def __init__(self, result):
        self._result = result
        self.calls = []

    def __getattr__(self, name):
        value = getattr(self._result, name)
        if name.startswith("add") or name in ("startTest", "stopTest"):
            def held(*args, **kwargs):
                self.calls.append([name, list(args), kwargs])
            return held
        return value

    def failed(self):
        for name, args, _ in self.calls:
            if name in ("addError", "addFailure", "addUnexpectedSuccess"):
                return True
            if name == "addSubTest" and len(args) > 2 and args[2] is not None:
                return True
        return False

    def name_trap(self, trap):
        """The first error or failure becomes an EmulatorCrash naming the
        trap, caused by what was reported."""
        for call in self.calls:
            name, args, _ = call
            if name in ("addError", "addFailure") and len(args) > 1:
                try:
                    raise EmulatorCrash("DOSBox-X trapped in %d runs in a row: %s"
                                        % (ATTEMPTS, trap)) from args[1][1]
                except EmulatorCrash:
                    call[0], args[1] = "addError", sys.exc_info()
                return

    def give(self):
        for name, args, kwargs in self.calls:
            getattr(self._result, name)(*args, **kwargs)


# unittest's own run, for a case that must run once whatever traps it sees.
plain_run = unittest.TestCase.run


def _run_again_on_trap(self, result=None):
    if result is None:
        return plain_run(self, result)
    for attempt in range(ATTEMPTS):
        before = traps_seen()
        held = _HeldResult(result)
        plain_run(self, held)
        traps = _traps_since(before)
        if not traps or not held.failed():
            break
        if attempt + 1 == ATTEMPTS:
            held.name_trap(traps[-1])
            break
        _say_retry("%s %s" % (os.path.basename(sys.argv[0]), self.id()), traps[-1], attempt + 1)
    held.give()
    return result


unittest.TestCase.run = _run_again_on_trap


def available():
    """Why DOSBox-X cannot run here, or None: Node and the installed package
    (npm ci in tests/dosboxx)."""
    if shutil.which(NODE) is None:
        return "no node program"
    if not os.path.exists(PACKAGE):
        return "the emulators package is not installed (npm ci in %s)" % HERE
    return None


class DosBoxX(emulator_run.EmulatorRun):
    """One DOSBox-X run.

    `drives`: {"a": path, "c": path, ...}; a path ending in .img is a FAT
    image mounted with imgmount (-t floppy), any other a host folder whose
    files are copied in and mounted. Images come back with drive_image()
    and drive_tree(), after the run too. `settings` adds to or replaces the
    generated configuration by section ({"dos": {"int33": "false"}},
    {"serial": {"serial1": "serialmouse"}}). `environment` is the DOS
    environment (PATH by default). `tools` are host files put on Y: under
    the DOS names given. `calibration_program` (CALIBRAT.EXE of the dos
    preset) first shows the calibration screen, which screen() and
    wait_for() read by. `sound`: the emulator's samples are kept for
    sound(). `heap_log`: DRIVERDISK_HEAPLOG names Y:\\HEAP.LOG."""

    TIMES_VARIABLE = "DRIVERDISK_DOSBOXX_TIMES"  # scripts/measure-dosboxx.sh
    SCREEN_TIMEOUT = 60.0
    SCREEN_PAUSE = 0.1
    CALIBRATION_PAUSE = 0.2
    # Its screenshot is the frame as it stands, also half drawn.
    STEADY_CALIBRATION = True

    def __init__(self, drives, settings=None, environment=None, tools=None,
                 calibration_program=None, sound=False, heap_log=True):
        why = available()
        if why:
            raise Failure("DOSBox-X cannot run: " + why)
        super().__init__("driverdisk-dosboxx-", settings, environment, tools, calibration_program)
        self.drives = {letter.lower(): os.path.abspath(p) for letter, p in drives.items()}
        if heap_log:
            self.environment[HEAP_LOG_VARIABLE] = HARNESS_DRIVE + ":\\HEAP.LOG"
        self.sound_kept = sound
        self.next_id = 0
        self.exited = False
        self.ended_images = {}
        self._stdout_buffer = b""
        self._shots = 0
        self.trap = None  # the emulator's trap, once seen

    # --- start -------------------------------------------------------------

    def configuration(self):
        sections = {
            "sdl": {"autolock": "false"},
            "dosbox": {"machine": "svga_s3", "memsize": "16"},
            "cpu": {"core": "normal", "cputype": "auto", "cycles": "fixed %d" % CYCLES},
            "dos": {"xms": "true", "ems": "true", "umb": "true", "keyboardlayout": "none"},
            "ipx": {"ipx": "false"},
        }
        autoexec = []
        for letter, source in sorted(self.drives.items()):
            if source.endswith(".img"):
                kind = "hdd" if os.path.getsize(source) > 2880 * 1024 else "floppy"
                autoexec.append("imgmount %s %s.img -t %s" % (letter, letter, kind))
            else:
                autoexec.append("mount %s %s" % (letter, letter))
        # No exit after the batch: the files and images are read back from
        # the running emulator.
        autoexec += ["mount %s y" % HARNESS_DRIVE.lower(), "call %s:\\RUN.BAT" % HARNESS_DRIVE]
        return self.configuration_text(sections, autoexec)

    def batch(self, program, redirect_output, current):
        y = HARNESS_DRIVE + ":\\"
        lines = ["@echo off"]
        lines += ["set %s=%s" % item for item in self.environment.items()]
        lines += [current[:2], "cd " + (current[2:] or "\\")]
        if self.calibrating:
            lines.append(y + "CALIBRAT.EXE")
        lines.append(program + (" > %sSTDOUT.TXT" % y if redirect_output else ""))
        # Of 256 tests in rising order the last that holds sets the status.
        lines += ["if errorlevel %d set STATUS=%d" % (n, n) for n in range(256)]
        # DOSBox-X writes an image through a buffered stream: what a program
        # wrote last (a delete, a rename) may not be in the image file until
        # it is unmounted. The ERRORLEVEL is written after that, so that a
        # run that has ended has its images whole.
        lines.append(y[:2])
        lines += ["Z:\\SYSTEM\\IMGMOUNT.COM -u %s > NUL" % letter for letter, source in sorted(self.drives.items())
                  if source.endswith(".img")]
        # "echo 0 > FILE" writes to the screen here (a digit before the
        # redirection is taken as a handle), hence the word first.
        lines.append("echo status %%STATUS%%> %sSTATUS.TXT" % y)
        # The screen stays as the program left it, with no prompt on it,
        # until the harness ends the emulator.
        lines.append("pause > NUL")
        return "\r\n".join(lines) + "\r\n"

    def start(self, program, redirect_output=True, current="A:\\", timeout=60.0):
        """Starts DOSBox-X running `program` (a DOS command line) from the
        folder `current`, and returns once the program runs (after the
        calibration screen, if any)."""
        self.program = program
        files = []
        run = self.path("RUN.BAT")
        with open(run, "w", newline="") as f:
            f.write(self.batch(program, redirect_output, current))
        files.append({"path": "y/RUN.BAT", "host": run})
        for name, source in self.tools.items():
            files.append({"path": "y/" + name, "host": os.path.abspath(source)})
        for letter, source in sorted(self.drives.items()):
            if source.endswith(".img"):
                files.append({"path": letter + ".img", "host": source})
            else:
                for root, _, names in os.walk(source):
                    for name in names:
                        host = os.path.join(root, name)
                        files.append({"path": letter + "/" + os.path.relpath(host, source),
                                      "host": host})
        request = {"conf": self.configuration(), "files": files,
                   "sound": self.path("sound.f32") if self.sound_kept else None}
        self.started_at = time.monotonic()
        self._log = open(self.path("node.log"), "wb")
        self.process = subprocess.Popen([NODE, RUNNER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self._log,
                                        cwd=self.dir, start_new_session=True)
        self._send(request)
        end = time.monotonic() + timeout
        self._read_until(lambda m: m.get("event") == "started", "DOSBox-X to start", end)
        if self.calibrating:
            self._calibrate(end)
        self.ready_at = time.monotonic()
        return self

    def _send(self, message):
        try:
            self.process.stdin.write((json.dumps(message) + "\n").encode())
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            kind = EmulatorCrash if self._crashed() else Failure
            raise kind("the runner has ended\n" + self.describe()) from None

    def _read_until(self, wanted, what, end):
        fd = self.process.stdout.fileno()
        while True:
            while b"\n" in self._stdout_buffer:
                line, self._stdout_buffer = self._stdout_buffer.split(b"\n", 1)
                message = json.loads(line)
                if message.get("event") == "exit":
                    self.exited = True
                if wanted(message):
                    return message
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("timed out waiting for %s\n%s" % (what, self.describe()))
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    kind = EmulatorCrash if self._crashed() else Failure
                    raise kind("the runner ended before %s\n%s" % (what, self.describe()))
                self._stdout_buffer += chunk

    def request(self, op, timeout=60.0, **fields):
        """Sends one request to the runner; its reply."""
        self.next_id += 1
        ident = self.next_id
        self._send(dict(fields, id=ident, op=op))
        message = self._read_until(lambda m: m.get("id") == ident, op,
                                   time.monotonic() + timeout)
        if not message["ok"]:
            raise Failure("%s: %s" % (op, message["error"]))
        return message

    def _crashed(self):
        """Whether the runner died of a trap; the first time it is seen, the
        trap counts for again_on_trap() and the unittest cases."""
        if self.trap is None:
            try:
                with open(self.path("node.log"), "rb") as f:
                    self.trap = trap_in(f.read())
            except OSError:
                return False
            if self.trap is not None:
                _trapped(self.trap)
        return self.trap is not None

    def _calibration_shot(self, end):
        return self.screenshot(narrow=True)

    def _end_calibration(self):
        self.keys("Space")  # ends the calibration program

    # --- input -------------------------------------------------------------

    def keys(self, *keys, gap=None):
        """Presses each key (tmux key names, letters, digits, KEYCODES and
        SHIFTED characters) and lets it go, `gap` seconds apart."""
        for key in keys:
            self.request("key", codes=keycodes(key))
            time.sleep(KEY_GAP if gap is None else gap)

    def literal(self, text):
        """`text` as typed, one key a character."""
        self.keys(*text)

    def key_event(self, code, pressed):
        """One GLFW key code pressed or let go."""
        self.request("keyEvent", code=code, pressed=pressed)

    def mouse_move(self, x, y):
        """The pointer to (x, y), each a fraction 0-1 of the screen."""
        self.request("mouseMotion", x=x, y=y)

    def mouse_move_by(self, dx, dy):
        """The pointer moved by (dx, dy) mickeys."""
        self.request("mouseRelative", dx=dx, dy=dy)

    def mouse_button(self, button, pressed):
        """Button 0 (left), 1 (middle) or 2 (right) pressed or let go."""
        self.request("mouseButton", button=button, pressed=pressed)

    # --- results -----------------------------------------------------------

    def read_file(self, name):
        """A file of the emulator's folder ("y/STDOUT.TXT", "c.img") as bytes,
        None when there is none."""
        out = self.path("read-" + name.replace("/", "_"))
        if not self.request("read", path=name, out=out)["found"]:
            return None
        with open(out, "rb") as f:
            return f.read()

    def program_ended(self):
        """Whether the program has ended (its ERRORLEVEL is written)."""
        return self._status() is not None

    def _status(self):
        words = (self.read_file("y/STATUS.TXT") or b"").split()
        if len(words) == 2 and words[0] == b"status" and words[1].isdigit():
            return int(words[1])
        return None

    def wait_program_ended(self, timeout=60.0):
        """Waits until the program has ended and its ERRORLEVEL is written;
        the ERRORLEVEL."""
        end = time.monotonic() + timeout
        while True:
            text = self.read_file("y/STATUS.TXT")
            words = (text or b"").split()
            if len(words) == 2 and words[0] == b"status" and words[1].isdigit():
                return int(words[1])
            if self.exited:
                raise Failure("DOSBox-X ended with no ERRORLEVEL written\n" + self.describe())
            if time.monotonic() > end:
                raise Failure("timed out waiting for %s to end\n%s"
                              % (self.program, self.describe()))
            time.sleep(0.1)

    def wait_ended(self, timeout=60.0):
        """Waits for the program to end, keeps the drives' images, ends
        DOSBox-X; the program's ERRORLEVEL and standard output (bytes, None
        if not redirected)."""
        status = self.wait_program_ended(timeout)
        stdout = self.read_file("y/STDOUT.TXT")
        self.heap = self.read_file("y/HEAP.LOG")
        figures.record_heap(heap_lines(self.heap))
        for letter, source in self.drives.items():
            if source.endswith(".img"):
                data = self.read_file(letter + ".img")
                kept = self.path("ended-%s.img" % letter)
                with open(kept, "wb") as f:
                    f.write(data)
                self.ended_images[letter] = kept
        if self.sound_kept:
            self._sound = self.request("sound", out=self.path("sound.f32"))
        self.request("exit")
        self.ended_at = time.monotonic()
        self._record_times()
        return status, stdout

    def drive_image(self, letter):
        """The path of drive `letter`'s image as the run left it."""
        return self.ended_images[letter.lower()]

    def drive_tree(self, letter):
        """{"DIR/NAME.EXT": fat_image.Entry} of drive `letter` as the run left it."""
        return fat_image.read(self.drive_image(letter)).tree()

    def heap_lines(self):
        """The lines of the DOS heap log, as text."""
        return heap_lines(self.heap)

    def sound(self):
        """(samples a second, [float samples]) of the whole run: the
        emulator's mixed output, mono."""
        import array
        samples = array.array("f")
        with open(self.path("sound.f32"), "rb") as f:
            samples.frombytes(f.read())
        return self._sound["rate"], samples

    def recording(self, since=0):
        """(samples a second, samples so far, [float samples from `since`
        on]) of what the emulator has mixed while it runs (`sound`): its own
        clock, for waits on what it has played."""
        import array
        out = self.path("recording.f32")
        reply = self.request("sound", out=out, **{"from": since})
        samples = array.array("f")
        with open(out, "rb") as f:
            samples.frombytes(f.read())
        return reply["rate"], reply["samples"], samples

    def console(self):
        """What DOSBox-X wrote to its console (the DOS screen's text stream)."""
        return self.request("console")["text"]

    def screenshot(self, narrow=False):
        """The frame now as a PNG in the run's folder; its path. `narrow`
        drops the 9th pixel column of each text cell (720 wide frames), for
        dosbox_screen's 8-pixel cells."""
        self._shots += 1
        shot = self.path("screen-%03d.png" % self._shots)
        self.request("screenshot", path=shot, narrow=narrow)
        return shot

    def _shot_to_read(self):
        return self.screenshot(narrow=True)

    def wait_for_or_end(self, text, timeout=60.0):
        """Waits until `text` stands on the screen (False) or the program has
        ended (True)."""
        return self._wait_for(text, timeout, True) is None

    def describe(self):
        """What a failure message shows: the runner's log and DOSBox-X's
        console."""
        text = self._log_tail("node.log", "runner log")
        if self.process is not None and self.process.poll() is None and not self.exited:
            try:
                self.next_id += 1
                ident = self.next_id
                self._send({"id": ident, "op": "console"})
                message = self._read_until(lambda m: m.get("id") == ident, "console",
                                           time.monotonic() + 5.0)
                text.append("console:\n" + message.get("text", "")[-800:])
                shot = self.path("failure.png")
                self._send({"id": ident + 1, "op": "screenshot", "path": shot})
                self.next_id += 1
                self._read_until(lambda m: m.get("id") == ident + 1, "screenshot",
                                 time.monotonic() + 5.0)
                kept = tempfile.mkdtemp(prefix="driverdisk-dosboxx-failure-")
                text.append("screen: " + shutil.copy(shot, kept))
            except (Failure, OSError, ValueError) as e:
                text.append("no console or screen: %s" % e)
        return "\n".join(text)

    def close(self):
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        if self.process is not None:
            # A trap the case caught or never asked about counts too.
            self._crashed()
            try:
                self.process.stdin.close()
            except OSError:
                pass  # a pipe the dead runner broke
            self.process.stdout.close()
            self._log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def heap_lines(log):
    return [] if not log else log.decode("ascii", "replace").splitlines()
