// What the host's mouse drivers share: the driver core's state under a lock,
// and each caller's registers. A DOS driver's results land in the caller's
// registers, and the interrupted context's are saved apart; here each thread
// keeps its own record, and an interrupt handler one of its own beside that of
// the program code it interrupted on the same thread, so the tick's function-3
// call never changes the BX program code sees.
//
// Thread role: the functions from program code and function 3 also from the
// tick; update() from the input thread. No call blocks for longer than the
// short lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "driver/core/mouse_functions.h"
#include "platform/mouse_driver.h"

namespace platform::host::mouse {

// The cell under the pointer, 1-based like Video::cell().
struct PointerCell {
  int row = 1;
  int column = 1;
  friend bool operator==(const PointerCell&, const PointerCell&) = default;
};

class CoreMouse {
 public:
  explicit CoreMouse(const driver::core::DriverIdentity& identity);

  // Runs one driver function in the calling context's registers; the result.
  driver::core::Registers call(std::uint16_t function);

  // Changes the state under the lock (the input side).
  template <typename Change>
  void update(Change&& change) {
    const std::lock_guard lock(mutex_);
    change(state_);
  }

  // Where to draw the pointer while it is shown, in 80x25 text.
  std::optional<PointerCell> pointerCell() const;

 private:
  mutable std::mutex mutex_;
  driver::core::DriverState state_;  // guarded by mutex_
  std::uint64_t id_;                 // tells the callers' registers apart
};

// The five functions of the contract over a CoreMouse.
MouseReset resetOf(CoreMouse& core);
MouseState stateOf(CoreMouse& core);
ProtocolModeAnswer protocolModeOf(CoreMouse& core);

}  // namespace platform::host::mouse
