// The installer's entry: the host PC runs the installer's main routine.
#include "install/flow/installer_main.h"
#include "platform/host/host_machine.h"

// The boot files are drive C's: one installer at a time works on them.
int main() { return platform::host::runOnHostMachine(&install::installerMain, 'C'); }
