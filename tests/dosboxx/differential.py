"""The same machine and keys through the host build (the reference, in tmux)
and through the DOS executable in DOSBox-X, or on FreeDOS in QEMU for a
Machine("freedos") (harness/qemu.py, booted from a C: made from c/), and
what differs between the two.

A Machine is a pair of host folders, a/ (the floppy: the driver disk's
files, INSTALL.EXE and MOUSETST.EXE of the DOS build among them, so that A:
is the same on both) and c/ (the hard disk), with optionally read-only
files and a filler that leaves C: nearly full. The host build gets the
folders as its drives (C:'s free space capped at what the DOS image has
left, in clusters of the image's size); the DOS machine gets FAT images
made from them (dates kept). The host and
the DOS run go side by side.

After both runs compare(): the ERRORLEVEL against the exit status, the
standard output (DOS's line ends), every file and directory on C: by name,
every file byte for byte, and the date and time, to DOS's two seconds, of
every file the host shows with a date from before the case's first run (the
copies carry their source's, a .BAK file its old file's; a file written by a
run gets each machine's own clock, which differ).
"""

import concurrent.futures
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import dos_build  # noqa: E402
from harness import dosboxx, figures  # noqa: E402
from harness import fat_image  # noqa: E402
from harness import qemu  # noqa: E402
from harness import tmux  # noqa: E402
from harness.steps import on_dos_console  # noqa: E402

SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", os.path.join(SOURCE_DIR, "build", "dos", "bin"))
PROGRAMS = {"install": ("INSTALL_BIN", "INSTALL.EXE"),
            "mousetest": ("MOUSETEST_BIN", "MOUSETST.EXE")}
FILLER = "FILLER.DAT"
C_KILOBYTES = 2880
NOT_ENOUGH_MEMORY = b"Not enough memory"




class Machine:
    """A fresh demo machine (scripts/make-demo-machine.sh) in a folder of its
    own, with the DOS executables on A:. `read_only`: C: paths ("DIR/NAME")
    made read-only on both machines. `free_c`: the free bytes C: is left
    with (a filler file takes the rest), None for all the image has."""

    def __init__(self, dos="dosboxx"):
        # The DOS machine: "dosboxx" (DOSBox-X) or "freedos" (FreeDOS in
        # QEMU, harness/qemu.py), whose C: is a bootable hard disk.
        self.dos = dos
        self.c_cluster_sectors = None  # the image's own choice
        # FreeDOS's: the mouse QEMU gives ("ps2", "com1", "com2"), A:
        # write-protected, the files put on the harness's drive.
        self.mouse, self.a_read_only, self.tools = "ps2", False, {}
        # The drive the driver disk is in (FreeDOS's "a" or "b"), on both.
        self.floppy_drive = "a"
        self.root = tmux.demo_machine("driverdisk-differential-")
        self.a = os.path.join(self.root, "a")
        self.c = os.path.join(self.root, "c")
        for _, exe in PROGRAMS.values():
            shutil.copy2(dos_build.program(DOS_BIN_DIR, exe), os.path.join(self.a, exe))
        self.read_only = []
        self.free_c = None
        self.dos_path = "C:\\WINDOWS;C:\\DOS"
        self.images = {}

    def write(self, drive, path, data, stamp="1995-06-01 12:00:00"):
        """Puts `data` at `path` ("DIR/NAME") on drive "a" or "c", dated `stamp`."""
        full = os.path.join(self.root, drive, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        subprocess.run(["touch", "-d", stamp, full], check=True)

    def remove_file(self, drive, path):
        os.remove(os.path.join(self.root, drive, path))

    def prepare(self):
        """Lays out what both runs need, once: the filler that leaves
        `free_c` on the image, then the images of A: and C:. A later run
        goes on from what the one before left, on each machine."""
        if self.images:
            return
        # Files dated from before this moment were not written by any run
        # of the case: their dates are compared.
        now = time.localtime()
        self.first_started = (now.tm_year, now.tm_mon, now.tm_mday, now.tm_hour, now.tm_min,
                              now.tm_sec // 2 * 2)
        image_dir = os.path.join(self.root, "images")
        os.makedirs(image_dir, exist_ok=True)
        a_bytes = sum(os.path.getsize(os.path.join(b, n))
                      for b, _, names in os.walk(self.a) for n in names)
        self.images["a"] = fat_image.make(os.path.join(image_dir, "a.img"), self.a,
                                          1440 if a_bytes < 1300 * 1024 else 2880, "TALVORN")
        c = os.path.join(image_dir, "c.img")
        self.make_c(c)
        if self.free_c is not None:
            fat = fat_image.read(c)
            free = fat.free_clusters * fat.cluster_bytes
            if free - self.free_c < fat.cluster_bytes:
                raise ValueError("C: has only %d bytes free" % free)
            # The filler ends on a cluster's end, so that free_c is exact.
            size = (free - self.free_c) // fat.cluster_bytes * fat.cluster_bytes
            self.write("c", FILLER, b"\xf6" * size)
            self.make_c(c)
            self.host_free_c = fat_image.free_bytes(c)
        self.c_cluster_bytes = fat_image.read(c).cluster_bytes
        for path in self.read_only:
            os.chmod(os.path.join(self.c, path), 0o444)
            fat_image.set_attributes(c, path, "+r")
        self.images["c"] = c

    def make_c(self, image):
        if self.dos == "freedos":
            qemu.make_c_image(image, self.c, cluster_sectors=self.c_cluster_sectors or 4)
        else:
            fat_image.make(image, self.c, C_KILOBYTES, cluster_sectors=self.c_cluster_sectors)

    def host_environment(self):
        floppy = self.floppy_drive.upper()
        env = {"DOS_DRIVE_" + floppy: self.a, "DOS_DRIVE_C": self.c, "DOS_CWD": floppy + ":\\",
               "DOS_ENV_PATH": self.dos_path, "DOS_SPEAKER": "off",
               "TERM": "tmux-256color", "LANG": "C.UTF-8", "ESCDELAY": "25",
               "DOS_CLUSTER_C": str(self.c_cluster_bytes)}
        if self.free_c is not None:
            env["DOS_FREE_C"] = str(self.host_free_c)
        return env

    def remove(self):
        for base, dirs, names in os.walk(self.root):
            for name in dirs + names:
                try:
                    os.chmod(os.path.join(base, name), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.root, ignore_errors=True)


class Run:
    """What one machine left: the status, the standard output, C:'s tree as
    {path: (bytes or None, stamp)}, and (DOS) the heap log's lines."""

    def __init__(self, status, stdout, tree, heap=(), started=None):
        self.status, self.stdout, self.tree, self.heap = status, stdout, tree, list(heap)
        self.started = started


def shows_with_pointer(screen_text, wanted):
    """Whether a row of `screen_text` shows `wanted`, one of its cells
    perhaps under the mouse pointer."""
    for row in screen_text.split("\n"):
        for start in range(len(row) - len(wanted) + 1):
            if sum(a != b for a, b in zip(row[start:], wanted)) <= 1:
                return True
    return False


def host_tree(root):
    tree = {}
    for path, data in tmux.tree_contents(root).items():
        tree[path] = (data, fat_image.host_stamp(os.path.join(root, path)))
    return tree


def run_host(machine, program, script, timeout=60.0):
    """The host build in an 80x25 tmux pane from A:."""
    pane = tmux.Pane("driverdisk-differential-host-")
    try:
        stdout_file = pane.path("stdout")
        pane.start(tmux.env_command(os.environ[PROGRAMS[program][0]],
                                            machine.host_environment())
                   + " > " + shlex.quote(stdout_file),
                   before="cd %s; " % shlex.quote(machine.a), options=[("status", "off")])
        for step in script:
            if step[0] == "keys":
                pane.keys(*step[1:])
            elif step[0] == "text":
                pane.literal(step[1])
            else:
                pane.wait_until(lambda: pane.ended() or step[1] in pane.screen(),
                                repr(step[1]) + " on screen", 60.0)
                if pane.ended():
                    break
        status = pane.wait_ended(timeout)
        with open(stdout_file, "rb") as f:
            stdout = f.read()
    finally:
        pane.close()
    return Run(status, stdout, host_tree(machine.c), started=machine.first_started)


def run_dos(machine, program, script, settings=None, timeout=90.0):
    """The DOS executable on the machine's DOS (run_freedos for FreeDOS),
    else in DOSBox-X, from A:, the checkpoints read on its screen. (A run in
    which DOSBox-X itself traps is taken again by the harness: the whole case
    under unittest, again_on_trap() elsewhere.)"""
    if machine.dos == "freedos":
        return run_freedos(machine, program, script, timeout=timeout)
    with dosboxx.DosBoxX(
            {"a": machine.images["a"], "c": machine.images["c"]}, settings=settings,
            environment={"PATH": machine.dos_path},
            calibration_program=dos_build.program(DOS_BIN_DIR, "CALIBRAT.EXE")) as box:
        box.start("A:\\" + PROGRAMS[program][1])
        for step in script:
            if step[0] == "keys":
                box.keys(*step[1:])
            elif step[0] == "text":
                box.literal(step[1])
            elif box.wait_for_or_end(step[1]):
                break
        box.wait_program_ended(timeout)
        # The run-time's fatal message goes to the screen, not to STDOUT.TXT.
        try:
            shown = box.screen().text()
        except dosboxx.dosbox_screen.ScreenError:
            shown = ""
        out_of_memory = shows_with_pointer(shown, NOT_ENOUGH_MEMORY.decode())
        status, stdout = box.wait_ended(timeout)
        shutil.copy(box.drive_image("c"), machine.images["c"])
        tree = {path: (entry.data, entry.stamp()) for path, entry in box.drive_tree("c").items()}
        run = Run(status, stdout, tree, box.heap_lines())
        run.out_of_memory = out_of_memory
        return run


def run_freedos(machine, program, script, before=None, after=None, timeout=90.0):
    """The DOS executable on FreeDOS in QEMU, booted from the machine's C:,
    started from the floppy's root, A:\\ or B:\\ (after `before(pc)`, if
    given), the checkpoints read on its screen. C: is taken as the program
    left it; `after(pc)` then goes on in the same machine (a reboot, more
    commands) before the power-off."""
    floppy = machine.floppy_drive
    with qemu.Qemu(c_image=machine.images["c"], floppies={floppy: machine.images["a"]},
                   read_only=floppy if machine.a_read_only else "", mouse=machine.mouse,
                   tools=machine.tools) as pc:
        pc.boot()
        if before:
            before(pc)
        pc.change_drive(floppy.upper() + ":")
        number = pc.command(floppy.upper() + ":\\" + PROGRAMS[program][1])
        pc.walk(script)
        status = pc.wait_command(number, timeout)
        out_of_memory = shows_with_pointer(pc.screen().text(), NOT_ENOUGH_MEMORY.decode())
        # DOS has written its buffers: the image is what the program left.
        shutil.copy(pc.drive_image("c"), machine.images["c"])
        if after:
            after(pc)
        pc.power_off()
        tree = {path: (entry.data, entry.stamp())
                for path, entry in fat_image.read(machine.images["c"]).tree().items()
                if path not in qemu.SYSTEM_FILES}
        run = Run(status, pc.output(number), tree, pc.heap_lines())
        run.out_of_memory = out_of_memory
        return run


def run_both(machine, program, script, settings=None, before=None, after=None,
             dos_again_on_trap=None):
    """(host, dos): the two runs of `script` on `machine`, side by side
    (`before` and `after`: FreeDOS's, see run_freedos). `dos_again_on_trap`:
    the name of the run, whose DOSBox-X side alone is taken again after an
    emulator trap (outside unittest, which takes the whole case again)."""
    machine.prepare()

    def dos_run():
        return run_dos(machine, program, script, settings)

    # The host works on the folders, the DOS machine on its own copies of the
    # images, which a trapped run leaves as they were.
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        host = pool.submit(run_host, machine, program, script)
        if machine.dos == "freedos":
            dos = pool.submit(run_freedos, machine, program, script, before, after)
        else:
            dos = pool.submit(lambda: dosboxx.again_on_trap(dos_run, dos_again_on_trap)
                              if dos_again_on_trap else dos_run())
        return host.result(), dos.result()


def compare(host, dos):
    """Every difference of the DOS run from the host's, as text lines."""
    differences = []
    if dos.status != host.status:
        differences.append("ERRORLEVEL %d, the host's status %d" % (dos.status, host.status))
    if dos.stdout != on_dos_console(host.stdout):
        differences.append("standard output %r, the host's %r"
                           % (dos.stdout, on_dos_console(host.stdout)))
    host_names = {p.upper() for p in host.tree}
    dos_names = set(dos.tree)
    for name in sorted(host_names - dos_names):
        differences.append("C:\\%s only on the host" % name.replace("/", "\\"))
    for name in sorted(dos_names - host_names):
        differences.append("C:\\%s only on DOS" % name.replace("/", "\\"))
    for path, (data, stamp) in sorted(host.tree.items()):
        name = path.upper()
        if name not in dos.tree:
            continue
        dos_data, dos_stamp = dos.tree[name]
        shown = "C:\\" + name.replace("/", "\\")
        if (data is None) != (dos_data is None):
            differences.append("%s is a directory on one machine only" % shown)
        elif data != dos_data:
            differences.append("%s: %d bytes on DOS, %d on the host%s"
                               % (shown, len(dos_data), len(data), first_difference(data, dos_data)))
        if data is not None and stamp < host.started and dos_stamp != stamp:
            differences.append("%s dated %s on DOS, %s on the host"
                               % (shown, format_stamp(dos_stamp), format_stamp(stamp)))
    if getattr(dos, "out_of_memory", False) or NOT_ENOUGH_MEMORY in (dos.stdout or b""):
        differences.append("DOS ended with \"Not enough memory\"")
    return differences


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return " (first difference at byte %d)" % i
    return ""


def format_stamp(stamp):
    return "%04d-%02d-%02d %02d:%02d:%02d" % stamp


def record(name, host, dos):
    """One line a case for DRIVERDISK_DIFFERENTIAL_LOG (the measuring
    script): the case, both statuses and the DOS heap lines."""
    path = os.environ.get("DRIVERDISK_DIFFERENTIAL_LOG")
    if path:
        figures.append(path, "%s host=%d dos=%d %s\n"
                               % (name, host.status, dos.status, " | ".join(dos.heap)))
