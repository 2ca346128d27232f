// The installer's entry: the host PC runs the installer's main routine.
#include "install/host_entry.h"
#include "platform/host/host_machine.h"

int main(int argc, char** argv) {
  return platform::host::runHostProgram(install::HostInstaller, argc, argv);
}
