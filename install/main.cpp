// The installer's entry: the host PC runs the installer's main routine.
#include "install/flow/installer_main.h"
#include "platform/host/host_machine.h"

int main() { return platform::host::runOnHostMachine(&install::installerMain); }
