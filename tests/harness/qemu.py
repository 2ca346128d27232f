"""A real DOS kernel on an emulated PC: FreeDOS (its kernel and shell, test
material found at ../shared/freedos or $DRIVERDISK_FREEDOS) booted from C:
by QEMU (TCG, no KVM), with SeaBIOS, the i8042's PS/2 mouse and, on COM1 or
COM2, a 16550 UART with QEMU's Microsoft serial mouse.

A run is one Qemu: drive C: a partitioned FAT16 image made from a host
folder (the kernel, the shell and the boot loader added, syslinux's
chain.c32 starting the kernel), floppy images in A: and B:, and the
harness's own drive D:, a second hard disk whose batches run a command and
leave its standard output (OUTn.TXT), its ERRORLEVEL and the DOS heap log.
The boot is a real one: the kernel reads FDCONFIG.SYS (the machine's; the
case's CONFIG.SYS stays the user's file) and the shell runs C:\\AUTOEXEC.BAT,
then waits at its prompt, where the harness types its commands.

Everything goes through QEMU's monitor: keys (sendkey), the text screen
read from B800h as cells, floppies changed and ejected, mouse motion and
buttons, a reset. A command's end is the batch's closing line on the
screen, with the ERRORLEVEL in it; the batch first has DOS write its
buffers (INT 21h 0Dh), so that the images then hold what the command left.
power_off() waits for that and quits QEMU; close() ends QEMU by its own pid
whatever state it is in. Files and dates are read back from the images
(fat_image.py, which finds the partition).

Usage:
    with Qemu(c_folder, floppies={"a": image}, mouse="com1") as pc:
        pc.boot()
        n = pc.command("A:\\INSTALL.EXE")
        pc.walk(steps.installation("1", False))
        status = pc.wait_command(n)
        pc.power_off()
        tree = pc.drive_tree("c")
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from harness import dosbox_screen, fat_image, figures

QEMU = os.environ.get("QEMU_PROGRAM", "qemu-system-i386")
SYSLINUX = os.environ.get("SYSLINUX_PROGRAM", "syslinux")
SYSLINUX_MODULES = "/usr/lib/syslinux/modules/bios"
SYSLINUX_MBR = "/usr/lib/syslinux/mbr/mbr.bin"
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FREEDOS_FILES = ("KERNEL.SYS", "COMMAND.COM")
MODULES = ("chain.c32", "libcom32.c32", "libutil.c32")

# The files the machine itself puts on C: for its boot, left out of the
# trees the harness gives back (drive_tree), so that C: compares with the
# host's folder.
SYSTEM_FILES = frozenset(("KERNEL.SYS", "COMMAND.COM", "FDCONFIG.SYS", "SYSLINUX.CFG",
                          "LDLINUX.SYS", "LDLINUX.C32") + tuple(m.upper() for m in MODULES))

PARTITION_SECTOR = 2048
HARNESS_DRIVE = "D"
HEAP_LOG_VARIABLE = "DRIVERDISK_HEAPLOG"

# Each key is held this long (QEMU queues the presses and releases in
# order); the next one follows after the gap, so that a program that takes
# one key a timer tick never finds more than a few waiting.
KEY_HOLD_MS = 40
KEY_GAP = float(os.environ.get("DRIVERDISK_QEMU_KEY_GAP", "0.08"))
# At the prompt the shell echoes what it takes: keys go in a few at a time,
# held briefly, the next few once the echo shows them taken.
PROMPT_CHUNK = 10
PROMPT_HOLD_MS = 10
# QEMU 7.2's serial mouse wraps a move to 8 bits: larger ones go in steps.
MOUSE_STEP = 100

# tmux key names and typed characters, as sendkey names them.
KEYS = {"Enter": "ret", "Escape": "esc", "Tab": "tab", "BSpace": "backspace",
        "Space": "spc", " ": "spc", "Up": "up", "Down": "down", "Left": "left",
        "Right": "right", "Home": "home", "End": "end", "Insert": "insert",
        "Delete": "delete", "PPage": "pgup", "NPage": "pgdn", "\\": "backslash",
        ":": "shift-semicolon", ";": "semicolon", ".": "dot", ",": "comma", "/": "slash",
        "-": "minus", "_": "shift-minus", "=": "equal", "+": "shift-equal",
        ">": "shift-dot", "<": "shift-comma", "%": "shift-5", "*": "shift-8",
        "'": "apostrophe", "[": "bracket_left", "]": "bracket_right", "!": "shift-1",
        "$": "shift-4", "?": "shift-slash", "~": "shift-grave_accent", "`": "grave_accent"}


def sendkey_name(key):
    """QEMU's name for a tmux key name ("Enter", "F3"), a letter, a digit or
    a character of KEYS."""
    if key in KEYS:
        return KEYS[key]
    if len(key) == 1 and key.isascii() and key.isalpha():
        return "shift-" + key.lower() if key.isupper() else key
    if len(key) == 1 and key.isdigit():
        return key
    if key[0] == "F" and key[1:].isdigit() and 1 <= int(key[1:]) <= 12:
        return "f" + key[1:]
    raise ValueError("no sendkey name for %r" % key)


class Failure(AssertionError):
    """A run that did not go as it should; the message says what was seen."""


def freedos_folder():
    """Where the kernel and the shell are: $DRIVERDISK_FREEDOS, else
    ../shared/freedos from the project's root."""
    return os.environ.get("DRIVERDISK_FREEDOS") or os.path.normpath(
        os.path.join(SOURCE_DIR, "..", "shared", "freedos"))


def available():
    """Why FreeDOS in QEMU cannot run here, or None."""
    folder = freedos_folder()
    missing = [n for n in FREEDOS_FILES if not os.path.isfile(os.path.join(folder, n))]
    if missing:
        return ("no FreeDOS kernel and shell (%s) in %s; set DRIVERDISK_FREEDOS to a folder "
                "that holds them" % (" and ".join(missing), folder))
    for program in (QEMU, SYSLINUX, "sfdisk", "mkfs.fat", "mcopy"):
        if shutil.which(program, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin") is None:
            return "no %s program (scripts/setup.sh test installs it)" % program
    for path in [os.path.join(SYSLINUX_MODULES, m) for m in MODULES] + [SYSLINUX_MBR]:
        if not os.path.isfile(path):
            return "no %s (the syslinux-common package)" % path
    return None


def flush_program():
    """A .COM of our own that has DOS write its buffers: INT 21h 0Dh, then
    back to the shell."""
    return bytes([0xB4, 0x0D, 0xCD, 0x21, 0xC3])


def status_batch_lines(redirect, hold=False):
    """The lines of D:\\R.BAT (redirected) or D:\\S.BAT: %1 numbers the
    command, the rest is its command line. FreeCOM's %ERRORLEVEL% is taken
    at once; DOS writes its buffers, then the closing line shows the number
    and the ERRORLEVEL on the screen. D:\\H.BAT, with `hold`, is R.BAT that
    holds the screen the program left until Space (HOLD.EXE of the tools)."""
    d = HARNESS_DRIVE + ":\\"
    lines = ["@echo off",
             "%2 %3 %4 %5 %6 %7 %8 %9" + (" > %sOUT%%1.TXT" % d if redirect else ""),
             "set ST=%ERRORLEVEL%"]
    if hold:
        lines += ["%sHOLD.EXE" % d]
    lines += ["%sFLUSH.COM" % d, "echo.", "echo @@END %1 %ST%@@"]
    return lines


class ExactCell:
    """A cell read from video memory: its character and attribute, as
    dosbox_screen's Cell answers for a picture."""

    def __init__(self, char, attribute):
        self.char_code, self.attribute = char, attribute

    def matches(self, char, attribute):
        return self.char_code == char and self.attribute == attribute

    def char(self):
        return self.char_code

    def cursor(self):
        return False


def make_hard_disk(image, megabytes, cluster_sectors, label, folder=None, files=(),
                   bootable=False):
    """A partitioned image of `megabytes`: one FAT16 partition from sector
    2048 of clusters of `cluster_sectors`, 16 heads of 63 sectors (the
    geometry the kernel takes its boot drive with), `folder`'s tree and
    `files` on it with their dates; with `bootable`, syslinux in the
    partition and its master boot record."""
    with open(image, "wb") as f:
        f.truncate(megabytes * 1024 * 1024)
    subprocess.run(["sfdisk", "-q", image], input=b"start=%d, type=6, bootable\n"
                   % PARTITION_SECTOR, check=True, capture_output=True)
    kilobytes = (megabytes * 1024 * 1024 - PARTITION_SECTOR * 512) // 1024
    subprocess.run(["mkfs.fat", "-F", "16", "-n", label, "-s", str(cluster_sectors), "-h",
                    str(PARTITION_SECTOR), "-g", "16/63", "-i", "19940312", "--offset",
                    str(PARTITION_SECTOR), image, str(kilobytes)],
                   check=True, capture_output=True)
    target = "%s@@%d" % (image, PARTITION_SECTOR * 512)
    names = [os.path.join(folder, n) for n in sorted(os.listdir(folder))] if folder else []
    names += list(files)
    if names:
        subprocess.run(["mcopy", "-s", "-m", "-Q", "-i", target] + names + ["::/"],
                       check=True, capture_output=True, env=fat_image.mtools_env())
    if bootable:
        subprocess.run([SYSLINUX, "--offset", str(PARTITION_SECTOR * 512), "--install", image],
                       check=True, capture_output=True)
        with open(SYSLINUX_MBR, "rb") as f:
            code = f.read(440)
        with open(image, "r+b") as f:
            f.write(code)
    return image


def make_c_image(image, folder=None, megabytes=32, cluster_sectors=4):
    """A bootable C: of `megabytes` at `image`: `folder`'s tree (dates
    kept), the kernel, the shell, the machine's FDCONFIG.SYS and the boot
    loader (SYSTEM_FILES); clusters of `cluster_sectors`."""
    boot = tempfile.mkdtemp(prefix="driverdisk-qemu-boot-")
    try:
        for name in FREEDOS_FILES:
            shutil.copy(os.path.join(freedos_folder(), name), os.path.join(boot, name))
        with open(os.path.join(boot, "FDCONFIG.SYS"), "w", newline="\r\n") as f:
            # The kernel reads FDCONFIG.SYS before CONFIG.SYS: the user's
            # CONFIG.SYS stays as the case has it.
            f.write("FILES=30\nBUFFERS=20\nLASTDRIVE=Z\nSHELL=C:\\COMMAND.COM C:\\ /E:1024 /P\n")
        with open(os.path.join(boot, "SYSLINUX.CFG"), "w") as f:
            f.write("DEFAULT fd\nPROMPT 0\nTIMEOUT 0\nLABEL fd\n  COM32 chain.c32\n"
                    "  APPEND boot freedos=KERNEL.SYS\n")
        files = [os.path.join(boot, n) for n in sorted(os.listdir(boot))]
        files += [os.path.join(SYSLINUX_MODULES, m) for m in MODULES]
        return make_hard_disk(image, megabytes, cluster_sectors, "DOSC", folder, files,
                              bootable=True)
    finally:
        shutil.rmtree(boot, ignore_errors=True)


class Qemu:
    """One QEMU run of FreeDOS.

    `c_folder`: the host folder laid out as C: (it is copied; the folder is
    left as it was). `c_image`: a C: image of an earlier run to boot again
    instead (a copy is taken). `floppies`: {"a": image, "b": image}, each
    copied unless `shared_floppies`. `read_only`: the floppy letters
    inserted write-protected. `mouse`: "ps2", "com1" or "com2" (the serial
    mouse on that port; PS/2's is always there). `cluster_sectors` of C:
    (4: 2 KB). `tools`: host files put on D: under the DOS names given.
    `environment`: lines "NAME=value" the harness's FDCONFIG.SYS does not
    set but a command may: given to each command through SET in its batch
    (DRIVERDISK_HEAPLOG by default)."""

    def __init__(self, c_folder=None, c_image=None, floppies=None, read_only=(), mouse="ps2",
                 c_megabytes=32, cluster_sectors=4, tools=None, heap_log=True, memory=16):
        why = available()
        if why:
            raise Failure("FreeDOS in QEMU cannot run: " + why)
        self.dir = tempfile.mkdtemp(prefix="driverdisk-qemu-")
        self.c_folder, self.c_source = c_folder, c_image
        self.floppies = {}
        for letter, image in (floppies or {}).items():
            copy = self.path("%s.img" % letter.lower())
            shutil.copy(image, copy)
            self.floppies[letter.lower()] = copy
        self.read_only = {letter.lower() for letter in read_only}
        if mouse not in ("ps2", "com1", "com2"):
            raise ValueError("mouse: ps2, com1 or com2, not %r" % mouse)
        self.mouse = mouse
        self.c_megabytes, self.cluster_sectors = c_megabytes, cluster_sectors
        self.tools = dict(tools or {})
        self.heap_log = heap_log
        self.memory = memory
        self.process = None
        self.monitor = None
        self.commands = 0
        self.seen_end = None
        self.started_at = self.booted_at = self.ended_at = None
        self.drive_c = self.path("c.img")
        self.drive_d = self.path("d.img")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def path(self, name):
        return os.path.join(self.dir, name)

    # --- the drives --------------------------------------------------------

    def _harness_files(self):
        folder = self.path("harness")
        os.makedirs(folder, exist_ok=True)
        for name, redirect, hold in (("R.BAT", True, False), ("S.BAT", False, False),
                                     ("H.BAT", True, True)):
            lines = status_batch_lines(redirect, hold)
            if self.heap_log:
                lines.insert(1, "set %s=%s:\\HEAP.LOG" % (HEAP_LOG_VARIABLE, HARNESS_DRIVE))
            with open(os.path.join(folder, name), "w", newline="") as f:
                f.write("".join(line + "\r\n" for line in lines))
        with open(os.path.join(folder, "FLUSH.COM"), "wb") as f:
            f.write(flush_program())
        for name, source in self.tools.items():
            shutil.copy(source, os.path.join(folder, name))
        return folder

    def _make_drives(self):
        if self.c_source:
            shutil.copy(self.c_source, self.drive_c)
        else:
            make_c_image(self.drive_c, self.c_folder, self.c_megabytes, self.cluster_sectors)
        make_hard_disk(self.drive_d, 8, 1, "HARNESS", self._harness_files())

    # --- start -------------------------------------------------------------

    def arguments(self):
        socket_path = self.path("monitor.sock")
        args = [QEMU, "-accel", "tcg", "-m", str(self.memory), "-display", "none",
                "-monitor", "unix:%s,server,nowait" % socket_path, "-serial", "none",
                "-parallel", "none", "-net", "none", "-boot", "c",
                "-drive", "file=%s,format=raw,if=ide,index=0" % self.drive_c,
                "-drive", "file=%s,format=raw,if=ide,index=1" % self.drive_d]
        for index, letter in enumerate("ab"):
            if letter in self.floppies:
                args += ["-drive", "file=%s,format=raw,if=floppy,index=%d%s"
                         % (self.floppies[letter], index,
                            ",readonly=on" if letter in self.read_only else "")]
        if self.mouse != "ps2":
            base, irq = {"com1": ("0x3f8", 4), "com2": ("0x2f8", 3)}[self.mouse]
            args += ["-chardev", "msmouse,id=serialmouse",
                     "-device", "isa-serial,chardev=serialmouse,iobase=%s,irq=%d" % (base, irq)]
        return args

    def boot(self, timeout=120.0):
        """Makes the drives, starts QEMU and waits for the shell's prompt
        after AUTOEXEC.BAT; returns self."""
        self._make_drives()
        self.started_at = time.monotonic()
        self._log = open(self.path("qemu.log"), "wb")
        self.process = subprocess.Popen(self.arguments(), stdin=subprocess.DEVNULL,
                                        stdout=self._log, stderr=subprocess.STDOUT,
                                        cwd=self.dir, start_new_session=True)
        end = time.monotonic() + timeout
        self._connect(end)
        self._choose_mouse()
        self.wait_prompt(timeout=max(1.0, end - time.monotonic()))
        self.booted_at = time.monotonic()
        return self

    def _connect(self, end):
        path = self.path("monitor.sock")
        while True:
            if self.process.poll() is not None:
                raise Failure("QEMU ended at its start\n" + self.describe())
            try:
                sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sock.connect(path)
                break
            except OSError:
                sock.close()
                if time.monotonic() > end:
                    raise Failure("no QEMU monitor\n" + self.describe()) from None
                time.sleep(0.05)
        self.monitor = sock
        self._buffer = b""
        self._read_prompt(end)

    def _read_prompt(self, end):
        while not self._buffer.endswith(b"(qemu) "):
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("the QEMU monitor did not answer\n" + self.describe())
            self.monitor.settimeout(left)
            try:
                chunk = self.monitor.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                raise Failure("QEMU closed its monitor\n" + self.describe())
            self._buffer += chunk
        text, self._buffer = self._buffer, b""
        return text.decode("ascii", "replace")

    def monitor_command(self, line, timeout=30.0):
        """One monitor command; what it printed (its echo left out)."""
        self.monitor.sendall(line.encode("ascii") + b"\n")
        text = self._read_prompt(time.monotonic() + timeout)
        # The monitor echoes the line (with terminal escapes) before its answer.
        body = text[:-len("(qemu) ")]
        return body.split("\r\n", 1)[1] if "\r\n" in body else ""

    def _choose_mouse(self):
        wanted = "Microsoft" if self.mouse != "ps2" else "PS/2"
        for line in self.monitor_command("info mice").splitlines():
            found = re.search(r"Mouse #(\d+): (.*)", line)
            if found and wanted in found.group(2):
                self.monitor_command("mouse_set " + found.group(1))
                return
        raise Failure("QEMU has no %s mouse: %s" % (wanted, self.monitor_command("info mice")))

    # --- input -------------------------------------------------------------

    def keys(self, *keys, gap=None):
        """Presses each key (tmux key names, letters, digits, KEYS) and lets
        it go, `gap` seconds apart."""
        for key in keys:
            self.monitor_command("sendkey %s %d" % (sendkey_name(key), KEY_HOLD_MS))
            time.sleep(KEY_GAP if gap is None else gap)

    def literal(self, text):
        self.keys(*text)

    def walk(self, script, timeout=30.0):
        """A key script of harness.steps; a checkpoint waits for its text
        (or the command's end, which ends the script there)."""
        for step in script:
            if step[0] == "keys":
                self.keys(*step[1:])
            elif step[0] == "text":
                self.literal(step[1])
            elif self.wait_for_or_end(step[1], timeout):
                return False
        return True

    def mouse_move_by(self, dx, dy):
        """The mouse moved by (dx, dy) in steps of at most MOUSE_STEP."""
        while dx or dy:
            sx = max(-MOUSE_STEP, min(MOUSE_STEP, dx))
            sy = max(-MOUSE_STEP, min(MOUSE_STEP, dy))
            self.monitor_command("mouse_move %d %d" % (sx, sy))
            dx, dy = dx - sx, dy - sy

    def mouse_buttons(self, mask):
        """The buttons held: 1 left, 2 right, 4 middle."""
        self.monitor_command("mouse_button %d" % mask)

    def change_floppy(self, letter, image, read_only=False):
        """Another image in floppy drive `letter` (a copy of `image`)."""
        copy = self.path("%s-%d.img" % (letter.lower(), int(time.monotonic() * 1000)))
        shutil.copy(image, copy)
        self.floppies[letter.lower()] = copy
        answer = self.monitor_command("change floppy%d %s raw %s" % (
            "ab".index(letter.lower()), copy, "read-only" if read_only else "read-write"))
        if answer.strip():
            raise Failure("change floppy: " + answer)

    def eject_floppy(self, letter):
        answer = self.monitor_command("eject -f floppy%d" % "ab".index(letter.lower()))
        if answer.strip():
            raise Failure("eject: " + answer)

    def reset(self, timeout=120.0):
        """The reset button: the machine boots again from C:, AUTOEXEC.BAT
        runs; waits for the prompt."""
        self.monitor_command("system_reset")
        end = time.monotonic() + timeout
        # SeaBIOS clears the screen first: the last batch line goes.
        marker = self.seen_end
        while marker and marker in self.screen().text():
            if time.monotonic() > end:
                raise Failure("the reset did not clear the screen\n" + self.describe())
            time.sleep(0.1)
        self.seen_end = None
        self.wait_for("FreeCom version", max(1.0, end - time.monotonic()))
        self.wait_prompt(max(1.0, end - time.monotonic()))

    # --- commands ----------------------------------------------------------

    def command(self, line, redirect_output=True, hold=False):
        """Types `line` (a DOS command line, at most eight words; a batch
        file's with CALL, so that the harness's batch goes on after it; no
        redirection, which would be the harness batch's own) at the prompt
        through the harness's batch; returns the command's number
        for wait_command(). With `hold` (HOLD.EXE among the tools) the
        screen the program leaves stays until release()."""
        self.commands += 1
        batch = "H" if hold else "R" if redirect_output else "S"
        self.type_at_prompt("%s:\\%s %d %s" % (HARNESS_DRIVE, batch, self.commands, line))
        self.keys("Enter")
        return self.commands

    def type_at_prompt(self, text, timeout=30.0):
        """Types `text` at the shell's prompt a few keys at a time, each
        few once the shell has echoed them: the BIOS buffer never holds
        more than PROMPT_CHUNK."""
        # The batch's last line shows before the shell writes its prompt.
        self.wait_prompt(timeout)
        row, column = self.cursor()
        start = self.screen().text().split("\n")[row][:column]
        for at in range(0, len(text), PROMPT_CHUNK):
            for key in text[at:at + PROMPT_CHUNK]:
                self.monitor_command("sendkey %s %d" % (sendkey_name(key), PROMPT_HOLD_MS))
            typed = start + text[:at + PROMPT_CHUNK]

            def echoed(screen, typed=typed):
                r, c = self.cursor()
                return r == row and screen.text().split("\n")[r][:c] == typed
            self.wait_until(echoed, "the shell to echo %r" % typed, timeout)

    def change_drive(self, drive, timeout=30.0):
        """Makes `drive` ("A:") the shell's current drive."""
        self.literal(drive)
        self.keys("Enter")

        def prompt_there(screen):
            row, column = self.cursor()
            return row < 25 and screen.text().split("\n")[row][:column] == drive + "\\>"
        self.wait_until(prompt_there, "the prompt on " + drive, timeout)

    def release(self):
        """Ends HOLD.EXE's hold."""
        self.keys("Space")

    def command_ended(self, number):
        """The command's ERRORLEVEL once its batch has closed, else None."""
        found = re.search(r"@@END %d (\d+)@@" % number, self.screen().text())
        return int(found.group(1)) if found else None

    def wait_command(self, number, timeout=90.0):
        """Waits for the command's batch to close (DOS has written its
        buffers then); its ERRORLEVEL."""
        end = time.monotonic() + timeout
        while True:
            status = self.command_ended(number)
            if status is not None:
                self.seen_end = "@@END %d %d@@" % (number, status)
                return status
            if self.process.poll() is not None:
                raise Failure("QEMU ended during command %d\n%s" % (number, self.describe()))
            if time.monotonic() > end:
                raise Failure("timed out waiting for command %d to end; the screen shows:\n%s"
                              % (number, self.screen().text()))
            time.sleep(0.1)

    def run(self, line, redirect_output=True, timeout=90.0):
        """One command run to its end: (ERRORLEVEL, its number)."""
        number = self.command(line, redirect_output)
        return self.wait_command(number, timeout), number

    # --- the screen --------------------------------------------------------

    def cells(self):
        """25 rows of 80 (character, attribute) from B800h."""
        words = []
        text = self.monitor_command("xp /2000hx 0xb8000")
        for line in text.splitlines():
            if ":" in line:
                words += [int(w, 16) for w in line.split(":", 1)[1].split()]
        if len(words) != 2000:
            raise Failure("read %d words of the screen" % len(words))
        return [[(w & 0xFF, w >> 8) for w in words[r * 80:(r + 1) * 80]] for r in range(25)]

    def screen(self):
        """The screen now as dosbox_screen.Screen of exact cells."""
        return dosbox_screen.Screen([[ExactCell(c, a) for c, a in row] for row in self.cells()])

    def cursor(self):
        """(row, column) of the BIOS cursor of page 0, 0-based."""
        text = self.monitor_command("xp /1hx 0x450")
        word = int(text.split(":", 1)[1].split()[0], 16)
        return word >> 8, word & 0xFF

    def wait_until(self, condition, what, timeout=30.0):
        end = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if condition(screen):
                return screen
            if self.process.poll() is not None:
                raise Failure("QEMU ended waiting for %s\n%s" % (what, self.describe()))
            if time.monotonic() > end:
                raise Failure("timed out waiting for %s; the screen shows:\n%s"
                              % (what, screen.text()))
            time.sleep(0.1)

    def wait_for(self, text, timeout=30.0):
        """Waits until `text` stands on the screen; the screen."""
        return self.wait_until(lambda s: text in s.text(), repr(text) + " on the screen",
                               timeout)

    def wait_for_or_end(self, text, timeout=30.0):
        """Waits until `text` stands on the screen (False) or the running
        command's batch has closed (True)."""
        number = self.commands
        screen = self.wait_until(
            lambda s: text in s.text() or re.search(r"@@END %d \d+@@" % number, s.text()),
            repr(text) + " on the screen or the command's end", timeout)
        return text not in screen.text()

    def wait_prompt(self, timeout=60.0):
        """Waits for the shell's prompt: the cursor after a ">" that ends
        its row's text."""
        def at_prompt(screen):
            row, column = self.cursor()
            if row > 24 or column < 1:
                return False
            line = screen.text().split("\n")[row]
            return line[:column].endswith(">") and not line[column:].strip()
        return self.wait_until(at_prompt, "the shell's prompt", timeout)

    # --- the end -----------------------------------------------------------

    def power_off(self, timeout=30.0):
        """After a command's end (DOS has written its buffers): QEMU quits;
        the images are then whole."""
        if self.seen_end is None and self.commands:
            raise Failure("power_off before the last command's end was seen")
        try:
            self.monitor.sendall(b"quit\n")
        except OSError:
            pass
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("QEMU did not quit\n" + self.describe()) from None
        self.ended_at = time.monotonic()
        self._record_times()

    def drive_image(self, letter):
        """The path of drive `letter`'s image (c, d, a, b)."""
        letter = letter.lower()
        if letter == "c":
            return self.drive_c
        if letter == "d":
            return self.drive_d
        return self.floppies[letter]

    def drive_tree(self, letter, system_files=False):
        """{"DIR/NAME.EXT": fat_image.Entry} of the drive, the machine's own
        boot files left out of C: unless `system_files`."""
        tree = fat_image.read(self.drive_image(letter)).tree()
        if letter.lower() == "c" and not system_files:
            tree = {p: e for p, e in tree.items() if p not in SYSTEM_FILES}
        return tree

    def harness_file(self, name):
        """A file of D: (after power_off), None when there is none."""
        entry = fat_image.read(self.drive_d).tree().get(name.upper())
        return None if entry is None else entry.data

    def output(self, number):
        """The standard output of a redirected command."""
        return self.harness_file("OUT%d.TXT" % number)

    def heap_lines(self):
        log = self.harness_file("HEAP.LOG")
        return [] if not log else log.decode("ascii", "replace").splitlines()

    def _record_times(self):
        # For the measuring script (scripts/run-times.awk): the boot and the
        # whole run, one line.
        path = os.environ.get("DRIVERDISK_QEMU_TIMES")
        if path and self.booted_at:
            figures.append(path, "FreeDOS %.3f %.3f\n" % (self.booted_at - self.started_at,
                                                          self.ended_at - self.started_at))

    def describe(self):
        text = []
        try:
            with open(self.path("qemu.log"), "rb") as f:
                text.append("QEMU's output:\n" + f.read().decode(errors="replace")[-800:])
        except OSError:
            pass
        return "\n".join(text)

    def close(self):
        if self.monitor is not None:
            self.monitor.close()
        if self.process is not None:
            if self.process.poll() is None:
                try:
                    os.kill(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self.process.wait()
            self._log.close()
        shutil.rmtree(self.dir, ignore_errors=True)
