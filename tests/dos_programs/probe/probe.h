// The probe of the emulator suites: what a program must leave as it found it,
// INT 33h called directly and the machine state the driver touches, printed
// as lines in hexadecimal for the suites to check. Thread role: program code only.
#pragma once

namespace probe {

// argument: the first word of the command tail (see probe.cpp); the exit status.
int probeMain();

}  // namespace probe
