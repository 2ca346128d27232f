/*
 * Passes standard output and the program's end on to the DOS runtime calls, and runs a program
 * function with DosConsole as its DOS.
 */
#include "platform/dos/dos_console.h"

#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_machine_parts.h"
#include "platform/dos/runtime/dos_calls.h"

namespace platform::dos {

void DosConsole::writeStandardOutput(std::string_view text) { writeDosText(StandardOutput, text); }

void DosConsole::exitProgram(int status) { endProgram(status); }

int runOnDosConsole(int (*program)()) { return DosParts<DosConsole, DosHaltOnly>::run(program); }

}  // namespace platform::dos
