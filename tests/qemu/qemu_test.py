#!/usr/bin/env python3
"""The README's QEMU quick start, run as it stands: its commands make a hard
disk image with FreeDOS (the test material's KERNEL.SYS and COMMAND.COM,
never part of the disk) and boot it in QEMU with the driver floppy in drive
A:. At DOS's prompt A:\\INSTALL is run for the PS/2 port (no Windows question
comes: the disk names no Windows driver); after a reset DOS runs the
installed AUTOEXEC.BAT, which must load TALVORN, and MOUSETST then finds it.

QEMU runs headless; its monitor (a Unix socket) types the keys (sendkey) and
reads the text screen from video memory (xp at B8000h), and each step waits
for what the screen must show, with a generous time limit.

Usage: qemu_test.py [unittest arguments]  (SOURCE_DIR, DOS_BIN_DIR,
DRIVERDISK_FREEDOS or ../shared/freedos from SOURCE_DIR)
Exits with status 77, CTest's skip, when the DOS build, the FreeDOS material
or a tool is missing.
"""

import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
DOS_BIN_DIR = os.environ.get("DOS_BIN_DIR", os.path.join(SOURCE_DIR, "build", "dos", "bin"))
FREEDOS = os.environ.get("DRIVERDISK_FREEDOS",
                         os.path.join(SOURCE_DIR, "..", "shared", "freedos"))
SKIP = 77
TIMEOUT = 90.0
README_IMAGE = "dist/talvorn-1.0.img"
PROMPT = "C:\\>"
TOOLS = ("qemu-system-i386", "syslinux", "mcopy", "/sbin/sfdisk", "/sbin/mkfs.fat")


def quick_start():
    """The shell lines of the README's QEMU quick start."""
    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        readme = f.read()
    section = readme[readme.index("## Quick start: QEMU"):]
    block = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    return block.strip().split("\n")


class Monitor:
    """QEMU's human monitor on a Unix socket: one command, its answer."""

    def __init__(self, path, process):
        end = time.monotonic() + TIMEOUT
        while not os.path.exists(path):
            if process.poll() is not None or time.monotonic() > end:
                raise AssertionError("QEMU's monitor never came")
            time.sleep(0.05)
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.sock.settimeout(TIMEOUT)
        self.buffer = b""
        self._read_prompt()

    def _read_prompt(self):
        while b"(qemu) " not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("QEMU's monitor closed")
            self.buffer += chunk
        answer, _, self.buffer = self.buffer.partition(b"(qemu) ")
        return answer.decode("latin-1")

    def command(self, text):
        self.sock.sendall(text.encode("ascii") + b"\n")
        return self._read_prompt()

    def screen(self):
        """The 80x25 text screen as 25 lines of code page 437 text."""
        words = re.findall(r"0x([0-9a-f]{4})\b", self.command("xp /2000hx 0xb8000").split(
            "\n", 1)[-1])
        chars = bytes(int(w, 16) & 0xFF for w in words[:2000])
        text = chars.decode("cp437")
        return [text[i:i + 80] for i in range(0, len(text), 80)]

    def quit(self):
        """Ends QEMU; the monitor answers by closing."""
        self.sock.sendall(b"quit\n")
        while self.sock.recv(65536):
            pass

    def close(self):
        self.sock.close()


KEYS = {":": "shift-semicolon", "\\": "backslash", " ": "spc", ".": "dot", "/": "slash"}


class QemuQuickStart(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-qemu-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.floppy = os.path.join(self.dir, "talvorn.img")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-floppy.sh"), self.floppy,
                        DOS_BIN_DIR], check=True, capture_output=True)
        for name in ("KERNEL.SYS", "COMMAND.COM"):
            shutil.copy(os.path.join(FREEDOS, name), self.dir)

    def wait_screen(self, monitor, what, condition):
        end = time.monotonic() + TIMEOUT
        while True:
            lines = monitor.screen()
            if condition(lines):
                return lines
            if self.qemu.poll() is not None:
                self.fail("QEMU ended waiting for %s" % what)
            if time.monotonic() > end:
                self.fail("timed out waiting for %s; the screen shows:\n%s"
                          % (what, "\n".join(lines)))
            time.sleep(0.1)

    def wait_for(self, monitor, text):
        return self.wait_screen(monitor, repr(text), lambda lines: any(text in l for l in lines))

    def type_line(self, monitor, line):
        """Types `line` at DOS's prompt, each key once the one before it is
        echoed, then Enter."""
        for i, char in enumerate(line):
            monitor.command("sendkey " + KEYS.get(char, char.lower()))
            typed = (PROMPT + line[:i + 1]).upper()  # letters are typed unshifted
            self.wait_screen(monitor, "the echo of %r" % typed,
                             lambda lines: any(l.rstrip().upper().endswith(typed) for l in lines))
        monitor.command("sendkey ret")

    def test_the_readme_quick_start_installs_and_the_next_boot_loads_the_driver(self):
        lines = quick_start()
        *making, boot = lines
        env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin",
                   MTOOLSRC="/dev/null", MTOOLS_SKIP_CHECK="1")
        subprocess.run(["bash", "-euo", "pipefail", "-c", "\n".join(making)], cwd=self.dir,
                       env=env, check=True, capture_output=True)
        self.assertIn(README_IMAGE, boot)
        monitor_path = os.path.join(self.dir, "monitor.sock")
        argv = shlex.split(boot.replace(README_IMAGE, self.floppy))
        argv += ["-display", "none", "-monitor", "unix:%s,server,nowait" % monitor_path]
        self.qemu = subprocess.Popen(argv, cwd=self.dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.qemu.wait)
        self.addCleanup(self.qemu.kill)
        monitor = Monitor(monitor_path, self.qemu)
        self.addCleanup(monitor.close)

        self.wait_for(monitor, PROMPT)
        self.type_line(monitor, "A:\\INSTALL")
        self.wait_for(monitor, "Mouse Port Selection")
        for key in ("down", "down", "ret"):
            monitor.command("sendkey " + key)
        self.wait_for(monitor, "Path to install TALVORN Driver")
        monitor.command("sendkey ret")
        confirmation = self.wait_for(monitor, "Are the above settings correct ? (Y/N)")
        self.assertTrue(any("3. Windows Path : <NONE>" in l for l in confirmation))
        self.assertTrue(any("1. TALVORN install on PS2 Port" in l for l in confirmation))
        monitor.command("sendkey y")
        self.wait_for(monitor, "Install successfully !")
        self.wait_for(monitor, PROMPT)

        monitor.command("system_reset")
        self.wait_for(monitor, "TALVORN driver loaded: the PS/2 port.")
        self.wait_for(monitor, PROMPT)
        self.type_line(monitor, "C:\\TALVORN\\MOUSETST")
        self.wait_for(monitor, "Press ESC key to quit")
        monitor.command("sendkey esc")
        self.wait_for(monitor, PROMPT)
        monitor.quit()
        self.qemu.wait(TIMEOUT)

        autoexec = subprocess.run(["mtype", "-i", os.path.join(self.dir, "dos.img@@1048576"),
                                   "::AUTOEXEC.BAT"], env=env, check=True,
                                  capture_output=True).stdout
        self.assertEqual(autoexec.split(b"\r\n")[:3],
                         [b"SET PATH=C:\\TALVORN;%PATH%", b"C:\\TALVORN\\TALVORN.COM",
                          b"@ECHO OFF"])


if __name__ == "__main__":
    sys.dont_write_bytecode = True
    missing = [name for name in ("INSTALL.EXE", "MOUSETST.EXE", "TALVORN.COM")
               if not os.path.isfile(os.path.join(DOS_BIN_DIR, name))]
    missing += [name for name in ("KERNEL.SYS", "COMMAND.COM")
                if not os.path.isfile(os.path.join(FREEDOS, name))]
    missing += [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("skipped: missing %s (the DOS build in %r, the FreeDOS material in %r, tools)"
              % (", ".join(missing), DOS_BIN_DIR, FREEDOS))
        sys.exit(SKIP)
    unittest.main(verbosity=2)
