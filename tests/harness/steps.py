"""Key scripts, as the DOSBox, DOSBox-X and driver suites give them to a
machine: a list of steps, ("keys", name, ...) with tmux key names, ("text",
"C:\\DRV") typed as it stands, ("see", "text") a checkpoint that the screen
shows once the keys before it have been taken. A program that ends before a
checkpoint ends the script there."""

from harness.texts import (CONFIRMATION, DOS_DIALOG, PORT_KEYS, PORT_MENU, WINDOWS_DIALOG,
                           WINDOWS_QUESTION)


def keys(*names):
    return ("keys",) + names


def text(typed):
    return ("text", typed)


def see(shown):
    return ("see", shown)


def field(shown, typed):
    """Replaces the `shown` text of a directory field with `typed`."""
    return [keys(*["BSpace"] * len(shown)), text(typed)]


def installation(port, windows, dos_directory=None):
    """The five dialogs answered for `port` ("1"-"3"), with or without
    Windows (None: on a disk that names no Windows driver, which asks no
    Windows question), confirmed with Y."""
    script = [see(PORT_MENU), keys(*PORT_KEYS[port], "Enter"), see(DOS_DIALOG)]
    if dos_directory:
        script += field("C:\\TALVORN", dos_directory)
    script += [keys("Enter")]
    if windows is not None:
        script += [see(WINDOWS_QUESTION)]
        script += [keys("y"), see(WINDOWS_DIALOG), keys("Enter")] if windows else [keys("n")]
    return script + [see(CONFIRMATION), keys("y")]


def warning_then_a_good_directory(dialog, shown, typed, warning, good):
    """`typed` into the field of `dialog` ("DOS" or the Windows one, first
    showing `shown`) gets `warning`; once it is dismissed, `good` is typed
    over it and the installation goes on to its confirmation, answered Y."""
    retry = [keys("Enter"), see(warning), keys("Space"),
             see(typed + "." * (30 - len(typed)))] + field(typed, good)
    script = [see(PORT_MENU), keys("Enter"), see(DOS_DIALOG)]
    if dialog == "DOS":
        script += field(shown, typed) + retry
        script += [keys("Enter"), see(WINDOWS_QUESTION), keys("n")]
    else:
        script += [keys("Enter"), see(WINDOWS_QUESTION), keys("y"),
                   see(WINDOWS_DIALOG)] + field(shown, typed) + retry
        script += [keys("Enter")]
    return script + [see(CONFIRMATION), keys("y")]


def on_dos_console(output):
    """The host's standard output as the DOS build writes it: a line end is
    the platform's own, LF on the host and CR LF on DOS."""
    return output.replace(b"\n", b"\r\n")
