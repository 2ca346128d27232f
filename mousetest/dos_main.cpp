// The mouse test program's entry on DOS: the program on the real PC.
#include "mousetest/test_program.h"
#include "platform/dos/dos_machine.h"

int main() { return platform::dospc::runOnDosMachine(&mousetest::mouseTestMain); }
