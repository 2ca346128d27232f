// The hold program's entry on DOS.
#include "platform/dos/dos_machine.h"
#include "tests/dos_programs/hold/hold.h"

int main() { return platform::dos::runOnDosConsole(&screen_hold::holdMain); }
