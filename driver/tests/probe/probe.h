// The probe: INT 33h called directly, and the machine state the driver
// touches, printed as lines of "name value..." in hexadecimal for the
// emulator suite to check. Thread role: program code only.
#pragma once

namespace probe {

// argument: the first word of the command tail (see probe.cpp); the exit status.
int probeMain();

}  // namespace probe
