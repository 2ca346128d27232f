"""The programs' texts the suites look for: the installer's screens, what it
prints, its exit statuses, the files it copies, and what the demo machine's
system files become after an installation, written out line by line."""

PORT_MENU = "Mouse Port Selection"
DOS_DIALOG = "Path to install TALVORN Driver"
WINDOWS_QUESTION = "Do you want to install TALVORN Driver for Windows ? (Y/N)"
WINDOWS_DIALOG = "Where is your Windows Directory"
CONFIRMATION = "Are the above settings correct ? (Y/N)"
PORT_KEYS = {"1": [], "2": ["Down"], "3": ["Down", "Down"]}

READING = b"Reading INSTALL.INF ....\n"
CLOSING = (b"\n" * 8 + b"\nInstall successfully !\n"
           b"\nPlease reboot your system to load the driver.\n\r")
ABORTED = 3
FAILED = 4
DRIVE_IN_USE = 5

DOS_FILES = ("TALVORN.COM", "MOUSETST.EXE", "README.TXT")
WINDOWS_FILES = ("TALVCOM1.DRV", "TALVCOM2.DRV", "TALVPS2.DRV", "TALVORN.HLP")
DRIVERS = {"1": "TALVCOM1.DRV", "2": "TALVCOM2.DRV", "3": "TALVPS2.DRV"}
DESCRIPTIONS = {"1": "TALVORN install on COM1", "2": "TALVORN install on COM2",
                "3": "TALVORN install on PS2 Port"}


def crlf(*lines):
    return b"".join(line.encode("ascii") + b"\r\n" for line in lines)


# What the demo machine's system files become, written out line by line.
def expected_autoexec(port):
    parameter = "" if port == "3" else " /" + port
    return crlf("SET PATH=C:\\TALVORN;%PATH%", "C:\\TALVORN\\TALVORN.COM" + parameter,
                "@ECHO OFF", "PROMPT $P$G", "PATH C:\\WINDOWS;C:\\DOS", "SET TEMP=C:\\TEMP",
                "REM pointing device driver", "C:\\MOUSE\\OLDMOUSE.COM")


def expected_system_ini(port):
    return crlf("[boot]", "mouse.drv=" + DRIVERS[port], "display.drv=vga.drv",
                "keyboard.drv=keyboard.drv", "", "[keyboard]", "type=4", "",
                "[boot.description]", "mouse.drv=" + DESCRIPTIONS[port], "display.drv=VGA display",
                "; mouse.drv=Serial pointing device (kept: a comment)", "", "[386Enh]",
                "keyboard=*vkd")


EXPECTED_SETUP_INF = crlf(
    "[setup]", "help=setup.hlp", "", "[pointing.device]",
    "; key = disk:file, \"description\", virtual driver",
    "TALVDEV1 = 1:TALVCOM1.DRV,  \"TALVORN install on COM1\",    x:*vmd",
    "TALVDEV2 = 1:TALVCOM2.DRV,  \"TALVORN install on COM2\",    x:*vmd",
    "TALVDEVP = 1:TALVPS2.DRV,  \"TALVORN install on PS2 Port\",    x:*vmd",
    "ps2 = 1:mouse.drv, \"Standard PS/2 pointing device\", x:*vmd",
    "serial = 1:serial.drv, \"Standard serial pointing device\", x:*vmd",
    "nomouse = 1:nomouse.drv, \"No pointing device\", x:*vmd", "", "[display]",
    "vga = 1:vga.drv, \"VGA display\"")


# (the dialog whose field is refused, the field's first text, what is typed,
# the warning, the good directory typed after it)
WARNINGS = {
    "floppy": ("DOS", "C:\\TALVORN", "A:\\TALVORN", "Cannot install to floppy disk!", "C:\\DRV"),
    "uncreatable": ("DOS", "C:\\TALVORN", "C:\\MISSING\\TALVORN",
                    "Cannot create the specified directory !", "C:\\TALVORN"),
    "no_system_ini": ("Windows", "C:\\WINDOWS", "C:\\DOS",
                      "The specified windows directory does not exist !", "C:\\WINDOWS"),
}
