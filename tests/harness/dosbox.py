"""What the DOSBox suites share: a DOS program run in a real DOSBox on an X
display of its own, keys typed into its window, its exit status and standard
output read back, and its screen saved as a picture.

Each DosBox has a temporary folder of its own that holds everything of one
run: DOSBox's configuration, its home (so no user configuration is read or
written), its capture folder, and the folder mounted as the harness's own
drive Y:, where the batch lines of [autoexec] leave the program's standard
output (STDOUT.TXT), its ERRORLEVEL (STATUS.TXT) and the DOS programs' heap
log (HEAP.LOG, collected for scripts/measure-dos-heap.sh). Xvfb picks a free
display itself (-displayfd), so runs never share a display and any number run
side by side. close() ends DOSBox and Xvfb by their pids, whatever state they
are in, and removes the folder.

Keys go in through xdotool (XTEST) into the focused DOSBox window, in the
BIOS's own way: typed keys wait in its buffer of 15 key words and the
programs take one a timer tick (55 ms), so typing is paced in chunks (see
keys()). The batch holds the program at a gate until the first chunk is in
the buffer.

Usage:
    with DosBox(image, drive_c) as box:
        box.start("A:\\INSTALL.EXE")
        box.keys("Enter", "Down")
        box.literal("C:\\TALVORN")
        status, stdout = box.wait_ended()
With DosBox(image, drive_c, calibration_program=".../CALIBRAT.EXE") the run
first shows the calibration screen, and box.wait_for("text") then reads
DOSBox's screen (dosbox_screen.py).
"""

import glob
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

from harness import dosbox_screen, emulator_run, figures

DOSBOX = os.environ.get("DOSBOX_PROGRAM", "dosbox")
XVFB = os.environ.get("XVFB_PROGRAM", "Xvfb")
XDOTOOL = os.environ.get("XDOTOOL_PROGRAM", "xdotool")

# A fixed count rather than "max": the emulated PC then runs the same number
# of instructions per emulated millisecond on any host, DOSBox sleeps when
# ahead instead of taking a whole core (runs go side by side), and the count
# is small enough for a loaded CI machine to keep up with real time.
CYCLES = 30000

# The harness's drive: the run's results, out of sight of C:, which is
# compared with the host's.
HARNESS_DRIVE = "Y"

# The DOS programs append their heap figures to the file this variable names
# at every way out; a run's lines are left on Y: as HEAP_LOG.
HEAP_LOG_VARIABLE = "DRIVERDISK_HEAPLOG"
HEAP_LOG = "HEAP.LOG"

TICK = 0.055  # seconds between BIOS timer ticks
BIOS_BUFFER = 15  # key words the BIOS keyboard buffer holds
# Keys typed at once; fewer than the buffer holds, so that a key the program
# leaves in the buffer (a dialog that takes one more) never makes it overflow.
CHUNK = 12
# DOSBox's keyboard controller queues at most 32 scan code bytes, and keys
# typed while the batch waits at the gate all reach it at once when the
# program starts (DOSBox takes no window events while its shell runs a
# batch): 12 Down keys gave 8. A chunk therefore also stays within that.
SCANCODE_BUFFER = 32
EXTENDED_KEYSYMS = {"Up", "Down", "Left", "Right", "Home", "End", "Insert", "Delete",
                    "Prior", "Next", "KP_Enter", "KP_Divide"}
SHIFTED_KEYSYMS = {"colon", "underscore", "asciitilde", "exclam", "dollar"}
# How much slower than real time the emulated PC may run before a chunk of
# keys could overflow the buffer: DOSBox drops emulated time when the host
# falls behind, so the ticks that empty the buffer can come late.
SLOWDOWN = 3.0

# tmux key names, as the host suites use them, and the characters typed into
# fields, as X keysyms.
KEYSYMS = {"Enter": "Return", "BSpace": "BackSpace", "Space": "space", "Escape": "Escape",
           "Tab": "Tab", "Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right",
           "\\": "backslash", ":": "colon", ".": "period", " ": "space", "-": "minus",
           "_": "underscore", "~": "asciitilde", "!": "exclam", "$": "dollar", "/": "slash"}


def keysym(key):
    """The X keysym of a tmux key name ("Enter", "F3"), a letter or digit, or
    one of the characters in KEYSYMS."""
    if key in KEYSYMS:
        return KEYSYMS[key]
    if len(key) == 1 and key.isalnum() or key[0] == "F" and key[1:].isdigit():
        return key
    raise ValueError("no keysym for %r" % key)


def scancode_bytes(sym):
    """The scan code bytes of a keysym pressed and let go: an extended key's
    codes have an E0h prefix each, a shifted one brings Shift's two."""
    if sym in EXTENDED_KEYSYMS:
        return 4
    if sym in SHIFTED_KEYSYMS or len(sym) == 1 and sym.isupper():
        return 6
    return 2


def chunks(syms):
    """`syms` in chunks of at most CHUNK keys and SCANCODE_BUFFER bytes."""
    chunk, size = [], 0
    for sym in syms:
        if chunk and (len(chunk) == CHUNK or size + scancode_bytes(sym) > SCANCODE_BUFFER):
            yield chunk
            chunk, size = [], 0
        chunk.append(sym)
        size += scancode_bytes(sym)
    if chunk:
        yield chunk


Failure = emulator_run.Failure


def _kill(process, grace=2.0):
    """Ends `process` by its pid: SIGTERM, then SIGKILL after `grace` seconds."""
    if process is None or process.poll() is not None:
        return
    try:
        process.send_signal(signal.SIGTERM)
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    """An Xvfb server on a display number it chose itself.

    -noreset: otherwise Xvfb resets itself whenever its last client leaves,
    and SDL, which opens the display twice in a row, then often finds none
    ("Couldn't open X11 display", seen in 2 of 10 starts)."""

    def __init__(self, log_path, timeout=60.0):
        read_end, write_end = os.pipe()
        try:
            with open(log_path, "wb") as log:
                self.process = subprocess.Popen(
                    [XVFB, "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                     "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            os.close(write_end)
            write_end = -1
            # Xvfb writes the number once it takes connections.
            text = b""
            end = time.monotonic() + timeout
            while not text.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    with open(log_path, "rb") as f:
                        raise Failure("Xvfb gave no display number: %r"
                                      % f.read().decode(errors="replace")[-400:])
                text += chunk
            self.name = ":" + text.decode().strip()
        except BaseException:
            self.close()
            raise
        finally:
            if write_end >= 0:
                os.close(write_end)
            os.close(read_end)

    def close(self):
        _kill(getattr(self, "process", None))


class DosBox(emulator_run.EmulatorRun):
    """One DOSBox run: C: on the folder `drive_c` (mounted, so its files are
    host files), A: on the floppy image `image`, the harness's drive Y:.
    `settings` adds to or replaces the generated configuration, by section
    ({"dosbox": {"machine": "hercules"}}). `tools` are host files put on Y:
    under the DOS names given ({"CALIBRAT.EXE": path}). With
    `calibration_program` (the dos preset's CALIBRAT.EXE) the run first
    shows its calibration screen, which screen() and wait_for() read the
    screen by. With `hold_program` (the dos preset's HOLD.EXE) DOSBox keeps
    the screen the program leaves, for screen(), until release() (see
    wait_program_ended()). `mounts`, DOSBox commands, replace the mounting
    of C: and A: (a user's own lines; DOSBox resolves ~ in them to the run's
    home folder, home())."""

    TIMES_VARIABLE = "DRIVERDISK_DOSBOX_TIMES"  # scripts/measure-dosbox.sh
    SCREEN_TIMEOUT = 60.0
    SCREEN_PAUSE = 0.0  # a screenshot takes its own time

    def __init__(self, image, drive_c, settings=None, environment=None, tools=None,
                 calibration_program=None, hold_program=None, mounts=None):
        super().__init__("driverdisk-dosbox-", settings, environment, tools, calibration_program)
        self.image = os.path.abspath(image)
        self.drive_c = os.path.abspath(drive_c) if drive_c else None
        self.drive_y = self.path("y")
        self.captures = self.path("captures")
        self.mounts = mounts
        self.display = None
        self.window = None
        self._buffer_empty_at = 0.0
        self.gate_open = True
        os.makedirs(self.drive_y)
        if hold_program:
            self.tools["HOLD.EXE"] = hold_program
        self.holding, self.released = bool(hold_program), False
        for name, source in self.tools.items():
            shutil.copy(source, os.path.join(self.drive_y, name))
        os.makedirs(self.captures)
        os.makedirs(self.path("home"))

    def home(self):
        """The run's home folder, DOSBox's HOME."""
        return self.path("home")

    # --- start -------------------------------------------------------------

    def configuration(self, program, redirect_output=True):
        """The DOSBox configuration that runs `program` (a DOS command line,
        run with A:\\ as the current directory) and leaves its results on Y:;
        writes the batch it calls there."""
        sections = {
            "sdl": {"fullscreen": "false", "output": "surface", "autolock": "false",
                    "waitonerror": "false"},
            "dosbox": {"machine": "svga_s3", "memsize": "16", "captures": self.captures},
            "render": {"frameskip": "0", "aspect": "false", "scaler": "none"},
            "cpu": {"core": "normal", "cputype": "auto", "cycles": "fixed %d" % CYCLES},
            "mixer": {"nosound": "true"},
            "midi": {"mpu401": "none", "mididevice": "none"},
            "sblaster": {"sbtype": "none"},
            "dos": {"xms": "true", "ems": "true", "umb": "true", "keyboardlayout": "none"},
            "ipx": {"ipx": "false"},
        }
        # [autoexec] only mounts the drives and calls the batch on Y:
        # (Debian's 0.74 aborts at start on an [autoexec] of some 4 KB).
        y = HARNESS_DRIVE + ":\\"
        autoexec = self.mounts or ['mount c "%s"' % self.drive_c,
                                   'imgmount a "%s" -t floppy' % self.image]
        autoexec = autoexec + ['mount %s "%s"' % (HARNESS_DRIVE.lower(), self.drive_y),
                    "call %sRUN.BAT" % y,
                    "exit"]
        batch = ["@echo off"]
        batch += ["set %s=%s" % item for item in self.environment.items()]
        # The DOS programs' heap figures (HEAP_LOG), unless the run names
        # its own log.
        if HEAP_LOG_VARIABLE not in self.environment:
            batch.append("set %s=%s:\\%s" % (HEAP_LOG_VARIABLE, HARNESS_DRIVE, HEAP_LOG))
        batch += ["a:", "cd \\",
                  # Typing waits for this: before it, DOSBox may still be
                  # setting up its BIOS, which empties the key buffer.
                  "echo started > %sSTARTED.TXT" % y]
        if self.calibrating:
            batch.append("%sCALIBRAT.EXE" % y)
        # The gate: the program starts once the harness deletes GATE.TXT
        # (see open_gate()). DOSBox caches a mounted folder's names, so a
        # file that appears is not seen; one that goes is.
        batch += [":gate", "if exist %sGATE.TXT goto gate" % y,
                  program + (" > %sSTDOUT.TXT" % y if redirect_output else "")]
        # DOSBox's shell has no %ERRORLEVEL%: of 256 tests in rising order,
        # the last that holds sets the status. (An IF with a redirection
        # would open the file, and empty it, even when it does not hold.)
        batch += ["if errorlevel %d set STATUS=%d" % (n, n) for n in range(256)]
        batch.append("echo %%STATUS%% > %sSTATUS.TXT" % y)
        if self.holding:
            # The screen the program leaves stays until release(): the shell
            # writes nothing on it (echo is off), and HOLD.EXE, unlike a batch
            # loop, lets DOSBox take keys (Ctrl+F5) meanwhile.
            batch.append("%sHOLD.EXE" % y)
        with open(os.path.join(self.drive_y, "RUN.BAT"), "w", newline="\r\n") as f:
            f.write("\n".join(batch) + "\n")
        return self.configuration_text(sections, autoexec)

    def start(self, program, redirect_output=True, timeout=60.0):
        """Starts DOSBox, and returns once its window has the keyboard and the
        batch waits at the gate before `program`: the first keys typed then
        wait for the program in the BIOS buffer."""
        config = self.path("dosbox.conf")
        with open(config, "w") as f:
            f.write(self.configuration(program, redirect_output))
        with open(os.path.join(self.drive_y, "GATE.TXT"), "w") as f:
            f.write("the program starts when this file is deleted\n")
        self.gate_open = False
        self.display = Display(self.path("xvfb.log"))
        # The pointer off the window (800x600 screen, 640x400 window at the
        # top left), so that no mouse movement reaches the program unasked.
        self.xdotool("mousemove", "799", "599")
        env = dict(os.environ, HOME=self.path("home"), DISPLAY=self.display.name,
                   SDL_AUDIODRIVER="dummy")
        with open(self.path("dosbox.log"), "wb") as log:
            self.started_at = time.monotonic()
            self.process = subprocess.Popen([DOSBOX, "-conf", config], env=env,
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        end = time.monotonic() + timeout
        self.window = self._wait_for_window(end)
        self._focus(end)
        self._wait(lambda: os.path.exists(os.path.join(self.drive_y, "STARTED.TXT")),
                   "the batch to start the program", end)
        if self.calibrating:
            self._calibrate(end)
        self.ready_at = time.monotonic()
        self.program = program
        return self

    def xdotool(self, *args, timeout=30.0):
        return subprocess.run([XDOTOOL, *args], env=dict(os.environ, DISPLAY=self.display.name),
                              capture_output=True, text=True, timeout=timeout)

    def _wait(self, condition, what, end):
        while not condition():
            if self.process.poll() is not None:
                raise Failure("DOSBox ended (status %d) before %s\n%s"
                              % (self.process.returncode, what, self.describe()))
            if time.monotonic() > end:
                raise Failure("timed out waiting for %s\n%s" % (what, self.describe()))
            time.sleep(0.02)

    def _wait_for_window(self, end):
        found = []

        def mapped():
            result = self.xdotool("search", "--onlyvisible", "--name", "^DOSBox")
            found[:] = result.stdout.split()
            return bool(found)
        self._wait(mapped, "the DOSBox window to be mapped", end)
        return found[0]

    def _focus(self, end):
        # With no window manager on the display nobody gives the window the
        # keyboard; XTEST keys go to the focus. Setting it can fail while SDL
        # is still setting the window up (BadMatch until it is viewable), so
        # it is tried again until the focus is seen to be there.
        def focused():
            self.xdotool("windowfocus", "--sync", self.window, timeout=5.0)
            return self.xdotool("getwindowfocus").stdout.strip() == self.window
        self._wait(focused, "the DOSBox window to take the keyboard focus", end)

    def _calibration_shot(self, end):
        try:
            return self.screenshot(max(1.0, end - time.monotonic()))
        except Failure as e:
            raise Failure("no calibration screen: %s\n%s" % (e, self.describe())) from None

    def _end_calibration(self):
        self._type(["space"])  # ends the calibration program; the gate stays shut

    # --- keys --------------------------------------------------------------

    def keys(self, *keys):
        """Types tmux key names ("Enter", "F3", "BSpace"), letters and digits.

        Keys typed at once wait in the BIOS buffer and the program takes one
        a tick; at most CHUNK go in at a time (and no more than DOSBox's
        keyboard controller queues), and the next chunk waits until
        the buffer has room again at SLOWDOWN times the tick. That wait is the
        one real race of typing: it is long enough for an emulated PC running
        at a third of real speed.

        The first chunk goes in before the program starts, and then the gate
        opens: a key that arrives while the program sets its video mode can
        be lost (DOSBox's window is set up again; seen in about 1 run of 60,
        the program's second key gone), and a program sets its mode as it
        starts."""
        for chunk in chunks([keysym(k) for k in keys]):
            self._type(chunk)
            self.open_gate()

    def _type(self, chunk):
        delay = self._buffer_empty_at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        result = self.xdotool("key", "--delay", "12", *chunk)
        if result.returncode != 0:
            raise Failure("xdotool key %s: %s" % (" ".join(chunk), result.stderr.strip()))
        self._buffer_empty_at = time.monotonic() + len(chunk) * TICK * SLOWDOWN

    def open_gate(self):
        """Lets the batch start the program (keys() and wait_ended() do it
        themselves)."""
        if not self.gate_open:
            os.remove(os.path.join(self.drive_y, "GATE.TXT"))
            self.gate_open = True

    def literal(self, text):
        """`text` as typed, one key a character."""
        self.keys(*text)

    def wait_keys_taken(self):
        """Waits until the keys typed so far have left the BIOS buffer (by the
        same estimate keys() paces itself with)."""
        delay = self._buffer_empty_at - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    # --- results -----------------------------------------------------------

    def wait_program_ended(self, timeout=60.0):
        """Waits until the program has ended and its ERRORLEVEL is written,
        DOSBox still showing the screen it left (a run started with hold)."""
        self.open_gate()
        status_file = os.path.join(self.drive_y, "STATUS.TXT")

        def written():
            try:
                with open(status_file, "rb") as f:
                    return f.read().strip().isdigit()
            except OSError:
                return False
        self._wait(written, "the program to end", time.monotonic() + timeout)

    def release(self):
        """Lets a held run end (wait_ended() does it itself): a key for
        HOLD.EXE, once the program has ended, so that the program never
        takes it."""
        if self.holding and not self.released:
            self.wait_program_ended()
            self._type(["space"])
            self.released = True

    def wait_ended(self, timeout=60.0):
        """Waits for DOSBox to end; the program's ERRORLEVEL and its standard
        output (bytes, None if not redirected)."""
        self.open_gate()
        self.release()
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("DOSBox still runs after %.0f s\n%s" % (timeout, self.describe())) \
                from None
        self.ended_at = time.monotonic()
        self._record_times()
        status_file = os.path.join(self.drive_y, "STATUS.TXT")
        if not os.path.exists(status_file):
            raise Failure("DOSBox ended (status %d) with no ERRORLEVEL written\n%s"
                          % (self.process.returncode, self.describe()))
        with open(status_file, "rb") as f:
            status = int(f.read().strip())
        figures.record_heap(self.heap_lines())
        stdout = None
        stdout_file = os.path.join(self.drive_y, "STDOUT.TXT")
        if os.path.exists(stdout_file):
            with open(stdout_file, "rb") as f:
                stdout = f.read()
        return status, stdout

    def heap_lines(self):
        """The lines the DOS programs of the run appended to the heap log
        ("NAME peak=P size=S"), as text."""
        try:
            with open(os.path.join(self.drive_y, HEAP_LOG), "rb") as f:
                return [line for line in f.read().decode("ascii", "replace").split("\r\n") if line]
        except OSError:
            return []

    def screenshot(self, timeout=30.0):
        """Saves DOSBox's screen as a PNG (Ctrl+F5: DOSBox's own capture, of
        the emulated picture, 640x400 in the 80x25 text modes); its path.

        The keys are pressed again when no picture comes within a second and
        a half: like any key, they can be lost while the program sets its
        video mode."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and self.process.poll() is None:
            before = set(glob.glob(os.path.join(self.captures, "*.png")))
            self.xdotool("key", "ctrl+F5")
            again = min(end, time.monotonic() + 1.5)
            while time.monotonic() < again:
                new = set(glob.glob(os.path.join(self.captures, "*.png"))) - before
                # Whole once it ends with its IEND chunk.
                if new and self._ends_whole(next(iter(new))):
                    return new.pop()
                time.sleep(0.02)
        raise Failure("no screenshot came")

    @staticmethod
    def _ends_whole(path):
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            if f.tell() < 12:
                return False
            f.seek(-12, os.SEEK_END)
            return f.read() == b"\0\0\0\0IEND\xaeB`\x82"

    def _shot_to_read(self):
        return self.screenshot()

    def describe(self):
        """What a failure message shows: DOSBox's last log lines and, while
        it runs, a screenshot kept in a folder of its own."""
        text = self._log_tail("dosbox.log", "DOSBox log")
        if self.process is not None and self.process.poll() is None and self.window:
            try:
                shot = self.screenshot(5.0)
                kept = tempfile.mkdtemp(prefix="driverdisk-dosbox-failure-")
                text.append("screen: " + shutil.copy(shot, kept))
            except (Failure, OSError, subprocess.SubprocessError) as e:
                text.append("no screenshot: %s" % e)
        return "\n".join(text)

    def close(self):
        _kill(self.process)
        if self.display:
            self.display.close()
        shutil.rmtree(self.dir, ignore_errors=True)
