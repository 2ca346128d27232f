// The one place that builds the real PC: the DOS services, the adapter's
// screen, the BIOS keyboard, the mouse driver, the interrupt vectors and
// clock, the speaker. It binds them as the machine, runs the program, and on
// every way out (a return, DOS program end, the run-time's fatal end, a
// critical error DOS ends the program on) puts the hooked vectors back,
// silences the speaker, hides the pointer the program left shown and gives
// back the cursor it found; after a fatal end it clears the screen it drew on.
#pragma once

#include <string_view>

namespace platform::dos {

// Runs `program` on this PC and returns its exit status: every part, the DOS
// files and vector hooks included. `programFileName` is the program's own
// ("INSTALL.EXE"), for its path where DOS hands none over.
int runOnDosMachine(int (*program)(), std::string_view programFileName);

// The same for a program whose DOS is its standard output and end alone, and
// that hooks no vector: its file, disk and environment services fail, and
// neither the DOS file layer nor the vector entries are built into it.
int runOnDosConsole(int (*program)());

}  // namespace platform::dos
