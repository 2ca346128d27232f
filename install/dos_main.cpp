// The installer's entry on DOS: the real PC runs the installer's main routine.
#include "install/flow/installer_main.h"
#include "platform/dos/dos_machine.h"

int main() { return platform::dos::runOnDosMachine(&install::installerMain, "INSTALL.EXE"); }
