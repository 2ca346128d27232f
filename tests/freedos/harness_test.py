#!/usr/bin/env python3
"""The QEMU machine's own cases (tests/harness/qemu.py): what the FreeDOS
suite relies on, each seen through FreeDOS itself.

Usage: harness_test.py [unittest arguments]
Exits with status 77, CTest's skip, and says why, without the FreeDOS
kernel and shell or QEMU.
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from harness import fat_image, qemu  # noqa: E402


def exit_program(status):
    """A .COM of our own that ends with `status`: INT 21h 4Ch."""
    return bytes([0xB8, status, 0x4C, 0xCD, 0x21])


class QemuTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="driverdisk-qemu-test-")
        self.c = os.path.join(self.dir, "c")
        os.makedirs(self.c)
        with open(os.path.join(self.c, "AUTOEXEC.BAT"), "wb") as f:
            f.write(b"@ECHO OFF\r\nECHO booted from C:> C:\\BOOTED.TXT\r\nPROMPT $P$G\r\n")
        with open(os.path.join(self.c, "CONFIG.SYS"), "wb") as f:
            f.write(b"FILES=20\r\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def tool(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def floppy(self, name, files):
        folder = os.path.join(self.dir, name)
        os.makedirs(folder)
        for file_name, data in files.items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(data)
        return fat_image.make(os.path.join(self.dir, name + ".img"), folder, 1440)

    def test_errorlevels_output_and_files_after_the_power_off(self):
        statuses = (0, 1, 4, 127, 255)
        tools = {"EXIT%d.COM" % s: self.tool("exit%d.com" % s, exit_program(s)) for s in statuses}
        # A redirection typed at the prompt would be the batch's own.
        tools["WRITE.BAT"] = self.tool("write.bat", b"ECHO written by DOS> C:\\NEW.TXT\r\n")
        with qemu.Qemu(self.c, tools=tools) as pc:
            pc.boot()
            for status in statuses:
                self.assertEqual(pc.run("D:\\EXIT%d.COM" % status)[0], status)
            self.assertEqual(pc.run("CALL D:\\WRITE.BAT")[0], 0)
            _, listed = pc.run("TYPE C:\\BOOTED.TXT")
            pc.power_off()
            self.assertEqual(pc.output(listed), b"booted from C:\r\n", "AUTOEXEC.BAT ran")
            tree = pc.drive_tree("c")
        self.assertEqual(tree["NEW.TXT"].data, b"written by DOS\r\n")
        self.assertEqual(tree["NEW.TXT"].stamp()[0] >= 2020, True, tree["NEW.TXT"].stamp())
        # The machine's boot files are left out; the case's are there.
        self.assertEqual(sorted(tree), ["AUTOEXEC.BAT", "BOOTED.TXT", "CONFIG.SYS", "NEW.TXT"])
        self.assertNotIn("NEW.TXT", os.listdir(self.c), "the folder is not C:'s image")

    def test_floppies_in_a_and_b_changed_ejected_and_write_protected(self):
        first = self.floppy("first", {"DISK.TXT": b"first\r\n"})
        second = self.floppy("second", {"DISK.TXT": b"second\r\n"})
        tools = {"WRITEB.BAT": self.tool("writeb.bat", b"ECHO refused> B:\\NEW.TXT\r\n")}
        with qemu.Qemu(self.c, floppies={"a": first, "b": second}, read_only="b",
                       tools=tools) as pc:
            pc.boot()
            status, number = pc.run("TYPE B:\\DISK.TXT")
            self.assertEqual(status, 0)
            self.assertEqual(pc.output(number), b"second\r\n")
            # The write-protected disk refuses the write: DOS's critical
            # error, answered Fail at its prompt.
            number = pc.command("CALL D:\\WRITEB.BAT", redirect_output=False)
            screen = pc.wait_for("(F)ail?")
            self.assertIn("write-protection violation", screen.text())
            pc.keys("f")
            pc.wait_command(number)
            pc.run("TYPE A:\\DISK.TXT")
            pc.change_floppy("a", second)
            # FreeDOS takes a read soon after the last as the same disk: the
            # new one shows once the kernel sees the change.
            seen = None
            for _ in range(60):
                status, number = pc.run("TYPE A:\\DISK.TXT")
                seen = pc.output(number)
                if seen == b"second\r\n":
                    break
            self.assertEqual(seen, b"second\r\n", "the changed disk in A:")
            pc.eject_floppy("a")
            # The critical error's prompt goes to the screen only unredirected;
            # each read DIR tries is answered Fail until it ends.
            number = pc.command("DIR A:\\", redirect_output=False)

            def asking(screen):
                row, column = pc.cursor()
                return screen.text().split("\n")[row][:column].rstrip().endswith("(F)ail?")
            failed = 0
            while failed < 8:
                screen = pc.wait_until(lambda s: asking(s) or pc.command_ended(number) is not None,
                                       "DOS's question for A: or the end", 120)
                if pc.command_ended(number) is not None:
                    break
                self.assertIn("Error reading from drive A", screen.text())
                failed += 1
                pc.keys("f")
                pc.wait_until(lambda s: not asking(s), "the answer taken", 60)
            self.assertGreater(failed, 0, "no critical error for the empty drive")
            pc.wait_command(number)
            pc.power_off()
            self.assertEqual(sorted(fat_image.read(pc.drive_image("b")).tree()), ["DISK.TXT"])


if __name__ == "__main__":
    why = qemu.available()
    if why:
        print("skipped: " + why)
        sys.exit(77)
    unittest.main()
