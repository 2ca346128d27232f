// The resident mouse driver's software interrupt 0x33, one function per service.
// Thread role: functions 1, 2 and 0x67 from program code; function 3 also from
// the timer tick, nested inside a call of program code. Implementations keep
// each caller's call state apart.
#pragma once

#include <cstdint>

namespace platform {

// Button bits of function 3.
inline constexpr std::uint16_t LeftButtonBit = 1;
inline constexpr std::uint16_t RightButtonBit = 2;
inline constexpr std::uint16_t MiddleButtonBit = 4;

struct MouseReset {
  std::uint16_t ax = 0;  // 0: no driver; 0xFFFF: installed
  std::uint16_t bx = 0;  // button count
};

struct MouseState {
  std::uint16_t buttons = 0;  // BX
  std::uint16_t x = 0;        // CX, driver units (0-632 across in 80x25 text)
  std::uint16_t y = 0;        // DX, driver units (0-192 down)
};

struct ProtocolModeAnswer {
  std::uint16_t ax = 0;  // 0xFFFF when the vendor query is supported
  std::uint16_t bx = 0;  // the mode then; otherwise what BX held before
};

class MouseDriver {
 public:
  virtual ~MouseDriver() = default;
  virtual MouseReset reset() = 0;                      // function 0
  virtual void showPointer() = 0;                      // function 1
  virtual void hidePointer() = 0;                      // function 2
  virtual MouseState readState() = 0;                  // function 3
  virtual ProtocolModeAnswer queryProtocolMode() = 0;  // function 0x67
};

}  // namespace platform
