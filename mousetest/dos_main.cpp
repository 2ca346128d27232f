// The mouse test program's entry on DOS: the program on the real PC.
#include "mousetest/program_loop.h"
#include "platform/dos/dos_machine.h"

int main() { return platform::dos::runOnDosConsole(&mousetest::mouseTestMain); }
