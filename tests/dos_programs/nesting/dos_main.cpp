// The nesting test's entry on DOS.
#include "platform/dos/dos_machine.h"
#include "tests/dos_programs/nesting/nesting.h"

int main() { return platform::dos::runOnDosMachine(&nesting_test::nestingMain, "NESTING.EXE"); }
