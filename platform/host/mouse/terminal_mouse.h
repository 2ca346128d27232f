// The mouse driver over the terminal's mouse: the terminal decoder's reports
// (a cell and the whole button state) become the driver core's position, in
// the units a DOS driver uses in 80x25 text (8 per cell).
//
// Thread role: onReport() from the terminal's input thread; the driver
// functions from program code and function 3 also from the tick, nested in a
// call of program code (see CoreMouse). No call blocks but for a short lock.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host/host_events.h"
#include "platform/host/mouse/core_mouse.h"
#include "platform/mouse_driver.h"

namespace platform::host::mouse {

// Units per text cell and the largest coordinates in 80x25 text.
inline constexpr int UnitsPerCell = 8;
inline constexpr std::uint16_t MaxX = 632;
inline constexpr std::uint16_t MaxY = 192;

struct TerminalMouseOptions {
  bool present = true;  // false: "no driver", as DOS with none loaded
  // The answer to the vendor protocol-mode query; none: unsupported.
  std::optional<std::uint16_t> protocolMode = 3;
};

class TerminalMouse final : public MouseDriver {
 public:
  explicit TerminalMouse(TerminalMouseOptions options = {});

  MouseReset reset() override;
  void showPointer() override;
  void hidePointer() override;
  MouseState readState() override;
  ProtocolModeAnswer queryProtocolMode() override;

  // A report from the terminal decoder: the whole button state and the cell.
  void onReport(const MouseReport& report);

  // For the terminal view: where to draw the pointer while it is shown.
  std::optional<PointerCell> pointerCell() const;

 private:
  bool present_;
  CoreMouse core_;
  // Where the terminal last put the pointer (guarded by the core's lock): a
  // reset leaves it there, since the terminal's pointer does not move.
  bool reported_ = false;
  int lastX_ = 0, lastY_ = 0;
};

}  // namespace platform::host::mouse
