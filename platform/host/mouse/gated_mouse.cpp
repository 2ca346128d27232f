/*
 * Reads the driver on each call, then returns either that fresh state or the last one shown.
 */
#include "platform/host/mouse/gated_mouse.h"

namespace platform::host::mouse {

MouseState GatedMouse::readState() {
  const MouseState state = driver_.readState();
  // Before a first state has been stored there is nothing to repeat, so the fresh one goes out
  // even while hidden.
  if (hidden_ && hidden_() && anyShown_.load(std::memory_order_acquire)) {
    const std::uint64_t last = lastShown_.load(std::memory_order_acquire);
    return MouseState{static_cast<std::uint16_t>(last >> 32),
                      static_cast<std::uint16_t>(last >> 16), static_cast<std::uint16_t>(last)};
  }
  // Buttons sit from bit 32, x from 16 and y from 0; one atomic word keeps a reader from mixing
  // two states.
  lastShown_.store((std::uint64_t{state.buttons} << 32) | (std::uint64_t{state.x} << 16) | state.y,
                   std::memory_order_release);
  anyShown_.store(true, std::memory_order_release);
  return state;
}

}  // namespace platform::host::mouse
