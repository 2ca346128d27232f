#include "tests/dos_programs/hold/hold.h"

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace screen_hold {

int holdMain() {
  // Only Space, as for the calibration program: a stray F5 of a screenshot
  // must not end the hold.
  while ((platform::keyboard().readKey() & 0xFF) != ' ') {
  }
  return 0;
}

}  // namespace screen_hold
