// The one place that builds the real PC: the DOS services, the adapter's
// screen, the BIOS keyboard, the mouse driver, the interrupt vectors and
// clock, the speaker. It binds them as the machine, runs the program, and on
// every way out (a return, DOS program end) puts the hooked vectors back and
// silences the speaker.
#pragma once

namespace platform::dospc {

// Runs `program` on this PC and returns its exit status.
int runOnDosMachine(int (*program)());

}  // namespace platform::dospc
