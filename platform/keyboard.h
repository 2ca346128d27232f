// The BIOS keyboard service (INT 16h). Key words carry ASCII in the low byte
// and the PC scan code in the high byte; Ctrl-Break is the word 0.
// Thread role: the timer tick and program code may both call it; the host's
// input side is the only producer.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

class BiosKeyboard {
 public:
  virtual ~BiosKeyboard() = default;
  // Function 1: the waiting key's word without removing it, or none.
  virtual std::optional<std::uint16_t> peekKey() = 0;
  // Function 0: removes and returns the next key word, waiting for one.
  virtual std::uint16_t readKey() = 0;
};

// Console input as a DOS C library offers it over the BIOS keyboard: whether a
// keystroke waits, and one byte of it; an extended key gives 0, then its scan
// code. Single consumer: program code.
class ConsoleInput {
 public:
  explicit ConsoleInput(BiosKeyboard& keyboard) : keyboard_(keyboard) {}
  bool keyWaiting();
  std::uint8_t readByte();

 private:
  BiosKeyboard& keyboard_;
  std::optional<std::uint8_t> pendingScanCode_;
};

}  // namespace platform
