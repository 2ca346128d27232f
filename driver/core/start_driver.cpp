// A driver's start, on its own: the resident driver runs it only while it
// loads, so its link keeps it in the part it frees.
#include "driver/core/mouse_functions.h"

namespace driver::core {

void startDriver(DriverState& state, const DriverIdentity& identity, std::uint8_t videoMode) {
  state.identity = identity;
  state.videoMode = videoMode;
  state.buttons = 0;
  Registers r;
  r.ax = ResetFunction;
  callMouseFunction(state, r);
}

}  // namespace driver::core
