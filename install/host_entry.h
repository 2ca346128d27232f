// What the host knows of the installer besides its routine: its name and
// purpose for --help, what to set without a drive, and drive C:, which it
// works on alone.
#pragma once

#include "install/flow/installer_main.h"
#include "platform/host/host_program.h"

namespace install {

inline constexpr platform::host::HostProgram HostInstaller{
    "install",
    "The driver disk's installer: in full-screen text dialogs it asks for the mouse's\n"
    "port and the DOS and Windows directories, then copies the driver files from its\n"
    "own directory (with INSTALL.INF) and sets up AUTOEXEC.BAT, SYSTEM.INI and\n"
    "SETUP.INF, keeping each old file as a .BAK file.",
    "set DOS_DRIVE_A and DOS_DRIVE_C (install --help)", &installerMain, "INSTALL.EXE",
    // The boot files are drive C's: one installer at a time works on them.
    'C', "is in use by another installer"};

}  // namespace install
