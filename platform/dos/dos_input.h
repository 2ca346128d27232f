// The BIOS keyboard (INT 16h) and the resident mouse driver (INT 33h).
// Thread role: program code and the timer-tick handler both call them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos/runtime/real_mode.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace platform::dos {

class DosKeyboard final : public BiosKeyboard {
 public:
  std::optional<std::uint16_t> peekKey() override;  // function 1
  std::uint16_t readKey() override;                 // function 0, halting while none waits
};

// Calls from program code share one register record, so that for the vendor
// query 0x67, which sets only AX, BX, CX and DX carry what the previous call
// left; the tick's calls use records of their own. With no driver behind
// INT 33h (an empty vector, or one at an IRET) nothing is called: function 0
// answers AX = 0 and function 3 no buttons at (0, 0).
class DosMouse final : public MouseDriver {
 public:
  DosMouse();
  MouseReset reset() override;
  void showPointer() override;
  void hidePointer() override;
  MouseState readState() override;
  ProtocolModeAnswer queryProtocolMode() override;

  // The way out: the pointer hidden as often as the program left it shown.
  // Its own call record: it may run inside a critical error, at any point.
  void hideShownPointer();

 private:
  Registers call(std::uint16_t function);
  bool present_;
  int shown_ = 0;  // program code's shows less its hides
  Registers programCall_;
};

}  // namespace platform::dos
