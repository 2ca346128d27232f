// The program's own run-time on DOS: start-up takes Ctrl-C (23h) and critical
// errors (24h) and calls main(); the program ends through endProgram, which
// runs the exit hook and the static destructors, appends the heap figures to
// the heap log when one is asked for, and gives DOS the status (INT 21h 4Ch).
// Thread role: program code only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

int main();

namespace platform::dos {

// The segment of our PSP, as the loader handed it over.
std::uint16_t pspSegment();

// How the program is leaving, for the exit hook.
enum class Ending : std::uint8_t {
  Normal,  // endProgram: a return from main or a program end
  Fatal,   // endWithError: the screen is put back too, for the message
  // DOS's critical-error handler with no Fail allowed, just before DOS ends
  // the program: no DOS call may be made but 33h (BREAK), which DOS answers
  // without its stacks.
  CriticalAbort,
};

// Called once on the way out, before the static destructors: the machine takes
// its hooks back, silences the speaker, and puts the cursor and the pointer
// back there.
using ExitHook = void (*)(Ending ending);
void setExitHook(ExitHook hook);

[[noreturn]] void endProgram(int status);
// Puts the screen back, writes one line on standard error, then ends with
// ExitFatal: what a broken invariant of the C++ library comes to.
[[noreturn]] void endWithError(std::string_view message);

// The heap over the rest of our data segment.
struct HeapFigures {
  std::size_t sizeBytes;
  std::size_t peakBytes;  // most bytes in use at once, headers included
};
HeapFigures heapFigures();

// The environment variable that asks for the heap log: a DOS path; at every
// way out the program appends "NAME.EXE peak=P size=S" and CR LF to it.
inline constexpr std::string_view HeapLogVariable = "DRIVERDISK_HEAPLOG";

}  // namespace platform::dos
