#include "tests/dos_programs/nesting/nesting.h"

#include <cstdint>

#include "platform/dos/runtime/real_mode.h"
#include "platform/machine.h"

extern "C" DOS_STACK_ARGUMENTS std::uint32_t dos_nesting_test_interrupt(std::uint32_t unused);

namespace nesting_test {
namespace {

volatile unsigned outer = 0;
volatile unsigned nested = 0;

void onOuter() { outer = outer + 1; }
void onNested() { nested = nested + 1; }

}  // namespace

int nestingMain() {
  platform::InterruptController& interrupts = platform::interrupts();
  // Asking takes nothing: as many vectors asked as there are entries still
  // leave an entry for each hook below.
  for (std::uint8_t vector = 0x62; vector < 0x66; ++vector) {
    static_cast<void>(interrupts.getVector(vector));
  }
  const platform::InterruptHandler before61 = interrupts.getVector(0x61);
  const platform::InterruptHandler before60 = interrupts.getVector(0x60);
  // 61h first: the test build raises it from every outer entry.
  interrupts.setVector(0x61, &onNested);
  interrupts.setVector(0x60, &onOuter);
  const std::uint32_t canary = dos_nesting_test_interrupt(0);
  interrupts.setVector(0x60, before60);
  interrupts.setVector(0x61, before61);
  char counts[] = "outer=? nested=? ";
  counts[6] = static_cast<char>('0' + (outer & 7));
  counts[15] = static_cast<char>('0' + (nested & 7));
  platform::dosServices().writeStandardOutput(counts);
  platform::dosServices().writeStandardOutput(canary == 0x1234ABCD ? "stack=kept\n"
                                                                   : "stack=lost\n");
  return 0;
}

}  // namespace nesting_test
