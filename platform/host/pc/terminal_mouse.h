// The mouse driver over the terminal's mouse: the decoder's reports become
// driver state in the units a DOS driver uses in 80x25 text (8 per cell).
//
// Thread role: onReport() from the terminal's input thread; the driver
// functions from program code and function 3 also from the tick, nested in a
// call of program code. Each calling thread keeps its own registers, so one
// caller's BX never leaks into another's answer. No call blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/host/host_events.h"
#include "platform/mouse_driver.h"

namespace platform::host::pc {

// Units per text cell and the largest coordinates in 80x25 text.
inline constexpr int UnitsPerCell = 8;
inline constexpr std::uint16_t MaxX = 632;
inline constexpr std::uint16_t MaxY = 192;

// The cell under the pointer, 1-based like Video::cell().
struct PointerCell {
  int row = 1;
  int column = 1;
  friend bool operator==(const PointerCell&, const PointerCell&) = default;
};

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
  std::uint16_t& callerBx() const;

  TerminalMouseOptions options_;
  std::uint64_t id_;                     // tells the callers' registers apart
  std::atomic<std::uint64_t> position_;  // packed buttons, x, y
  std::atomic<std::uint16_t> pressedSinceRead_{0};
  std::atomic<int> showCounter_{-1};     // visible at 0
  std::uint16_t lastReportButtons_ = 0;  // input thread only
};

}  // namespace platform::host::pc
