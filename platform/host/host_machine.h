// The one place that builds the host PC: settings from the environment, the DOS
// drives, the terminal view and keyboard, the timer tick, the mouse driver and
// the speaker. It binds them as the machine, runs the program, and takes every
// part down again on each way out (a return, DOS program end, a signal).
#pragma once

namespace platform::host {

// Runs `program` on the host PC and returns its exit status. A host set-up that
// can't work (a bad setting, a drive mapped to a missing directory) prints one
// line on standard error and returns 2 before the program starts.
//
// `exclusiveDrive` (a letter, or none): the program works on that drive alone.
// While another process holds it, one line says so on standard error and
// ExitDriveInUse is returned before the program starts, nothing changed.
inline constexpr int ExitDriveInUse = 5;
int runOnHostMachine(int (*program)(), char exclusiveDrive = '\0');

}  // namespace platform::host
