// The error-path program's entry on DOS.
#include "platform/dos/dos_machine.h"
#include "tests/dos_programs/error_paths/paths.h"

int main() { return platform::dos::runOnDosMachine(&error_paths::pathsMain, "PATHS.EXE"); }
