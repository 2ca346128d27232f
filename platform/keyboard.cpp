#include "platform/keyboard.h"

namespace platform {

bool ConsoleInput::keyWaiting() { return pendingScanCode_.has_value() || keyboard_.peekKey(); }

std::uint8_t ConsoleInput::readByte() {
  if (pendingScanCode_) {
    const std::uint8_t scan = *pendingScanCode_;
    pendingScanCode_.reset();
    return scan;
  }
  const std::uint16_t word = keyboard_.readKey();
  const auto ascii = static_cast<std::uint8_t>(word & 0xFF);
  if (ascii == 0) {  // extended key (or Ctrl-Break): 0 now, the scan code next
    pendingScanCode_ = static_cast<std::uint8_t>(word >> 8);
  }
  return ascii;
}

}  // namespace platform
