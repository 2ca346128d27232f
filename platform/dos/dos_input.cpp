#include "platform/dos/dos_input.h"

#include "platform/dos/dos_interrupts.h"

namespace platform::dospc {

std::optional<std::uint16_t> DosKeyboard::peekKey() {
  Registers r;
  r.ax = 0x0100;
  keyboardBios(r);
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
  Registers r;
  r.ax = 0x3533;
  dosCall(r);
  constexpr std::uint8_t Iret = 0xCF;
  present_ = (r.es != 0 || r.bx != 0) && peekByte(r.es, r.bx) != Iret;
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
  const Registers r = call(0x0000);
  return MouseReset{r.ax, r.bx};
}

void DosMouse::showPointer() { call(0x0001); }
void DosMouse::hidePointer() { call(0x0002); }

MouseState DosMouse::readState() {
  if (!present_) return MouseState{};
  const Registers r = call(0x0003);
  return MouseState{r.bx, r.cx, r.dx};
}

ProtocolModeAnswer DosMouse::queryProtocolMode() {
  const Registers r = call(0x0067);
  return ProtocolModeAnswer{r.ax, r.bx};
}

}  // namespace platform::dospc
