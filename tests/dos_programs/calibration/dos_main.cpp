// The calibration program's entry on DOS.
#include "platform/dos/dos_machine.h"
#include "tests/dos_programs/calibration/calibration.h"

int main() { return platform::dos::runOnDosConsole(&calibration::calibrationMain); }
