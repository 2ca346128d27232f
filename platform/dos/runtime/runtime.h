// The program's own run-time on DOS: start-up calls main(); the program ends
// through endProgram, which runs the exit hook and the static destructors and
// gives DOS the status (INT 21h 4Ch). Thread role: program code only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

int main();

namespace platform::dospc {

// The segment of our PSP, as the loader handed it over.
std::uint16_t pspSegment();

// Called once on the way out, before the static destructors: the machine takes
// its hooks back and silences the speaker there.
using ExitHook = void (*)();
void setExitHook(ExitHook hook);

[[noreturn]] void endProgram(int status);
// One line on standard error, then the end with status 255: what the C++
// library's failures (out of memory, a broken invariant) come to.
[[noreturn]] void endWithError(std::string_view message);

// The heap over the rest of our data segment.
struct HeapFigures {
  std::size_t sizeBytes;
  std::size_t peakBytes;  // most bytes in use at once, headers included
};
HeapFigures heapFigures();

}  // namespace platform::dospc
