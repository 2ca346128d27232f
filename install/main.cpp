// The installer's entry: the host PC runs the installer's main routine.
#include "install/flow/installer_main.h"
#include "platform/host/host_machine.h"

int main(int argc, char** argv) {
  constexpr platform::host::HostProgram Installer{
      "install",
      "The driver disk's installer: in full-screen text dialogs it asks for the mouse's\n"
      "port and the DOS and Windows directories, then copies the driver files from its\n"
      "own directory (with INSTALL.INF) and sets up AUTOEXEC.BAT, SYSTEM.INI and\n"
      "SETUP.INF, keeping each old file as a .BAK file.",
      "set DOS_DRIVE_A to the driver disk's directory and DOS_DRIVE_C to the PC's drive C: "
      "(install --help lists the settings)",
      &install::installerMain, "INSTALL.EXE",
      // The boot files are drive C's: one installer at a time works on them.
      'C', "is in use by another installer; try again when it has ended"};
  return platform::host::runHostProgram(Installer, argc, argv);
}
