// The mouse test program's entry: the program on the host PC.
#include "mousetest/program_loop.h"
#include "platform/host/host_machine.h"

int main() { return platform::host::runOnHostMachine(&mousetest::mouseTestMain); }
