/*
 * Turns keyboard and mouse requests into BIOS and mouse driver calls, with the function number in
 * AX and the answers read back from the registers. The constructor decides once whether a driver
 * is there, and the mouse calls depend on that. The count of shows still open is kept alongside,
 * for hideShownPointer to undo.
 */
#include "platform/dos/dos_input.h"

#include "platform/dos/dos_interrupts.h"
#include "platform/dos/runtime/dos_calls.h"

namespace platform::dos {

std::optional<std::uint16_t> DosKeyboard::peekKey() {
  Registers r;
  r.ax = 0x0100;
  keyboardBios(r);
  // The zero flag means no key is waiting; a key that is reported stays in the buffer until
  // readKey takes it.
  if (r.zero()) return std::nullopt;
  return r.ax;
}

std::uint16_t DosKeyboard::readKey() {
  while (!peekKey()) haltUntilInterrupt();
  Registers r;
  r.ax = 0x0000;
  return keyboardBios(r).ax;
}

DosMouse::DosMouse() {
  const std::uint32_t handler = vectorAt(0x33);
  const auto segment = static_cast<std::uint16_t>(handler >> 16);
  const auto offset = static_cast<std::uint16_t>(handler);
  constexpr std::uint8_t Iret = 0xCF;
  present_ = handler != 0 && peekByte(segment, offset) != Iret;
}

Registers DosMouse::call(std::uint16_t function) {
  if (DosInterrupts::inHandler()) {
    Registers own;
    own.ax = function;
    return present_ ? mouseCall(own) : Registers{};
  }
  programCall_.ax = function;
  if (present_) mouseCall(programCall_);
  return programCall_;
}

MouseReset DosMouse::reset() {
  if (!present_) return MouseReset{0, 0};
  shown_ = 0;  // the reset hides the pointer
  const Registers r = call(0x0000);
  return MouseReset{r.ax, r.bx};
}

void DosMouse::showPointer() {
  call(0x0001);
  ++shown_;
}

void DosMouse::hidePointer() {
  call(0x0002);
  // The count stops at zero, so a hide without a show isn't held against the next show.
  if (shown_ > 0) --shown_;
}

void DosMouse::hideShownPointer() {
  for (; shown_ > 0; --shown_) {
    Registers r;
    r.ax = 0x0002;
    if (present_) mouseCall(r);
  }
}

MouseState DosMouse::readState() {
  if (!present_) return MouseState{};
  const Registers r = call(0x0003);
  return MouseState{r.bx, r.cx, r.dx};
}

ProtocolModeAnswer DosMouse::queryProtocolMode() {
  const Registers r = call(0x0067);
  return ProtocolModeAnswer{r.ax, r.bx};
}

}  // namespace platform::dos
