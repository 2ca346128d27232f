/*
 * Reads one key, ignores which it was, and returns status 0.
 */
#include "tests/dosbox/hold/hold.h"

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace screen_hold {

int holdMain() {
  static_cast<void>(platform::keyboard().readKey());
  return 0;
}

}  // namespace screen_hold
