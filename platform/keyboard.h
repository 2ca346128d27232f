// The BIOS keyboard service (INT 16h). Key words carry ASCII in the low byte
// and the PC scan code in the high byte; Ctrl-Break is the word 0.
// Thread role: the timer tick and program code may both call it; the host's
// input side is the only producer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace platform {

// The PC keyboard's scan codes of the letter keys A to Z.
inline constexpr std::array<std::uint8_t, 26> LetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};

// The key words of the keys the programs and their tests name.
inline constexpr std::uint16_t EscKey = 0x011B;
inline constexpr std::uint16_t BackspaceKey = 0x0E08;
inline constexpr std::uint16_t TabKey = 0x0F09;
inline constexpr std::uint16_t EnterKey = 0x1C0D;
inline constexpr std::uint16_t SpaceKey = 0x3920;
inline constexpr std::uint16_t F1Key = 0x3B00;
inline constexpr std::uint16_t F3Key = 0x3D00;
inline constexpr std::uint16_t UpKey = 0x4800;
inline constexpr std::uint16_t LeftKey = 0x4B00;
inline constexpr std::uint16_t RightKey = 0x4D00;
inline constexpr std::uint16_t DownKey = 0x5000;
inline constexpr std::uint16_t DeleteKey = 0x5300;

// The word of a letter key, typed as `letter` (a to z or A to Z).
constexpr std::uint16_t letterKey(char letter) {
  const int index = letter >= 'a' ? letter - 'a' : letter - 'A';
  return static_cast<std::uint16_t>(LetterScanCodes[static_cast<std::size_t>(index)] << 8 |
                                    static_cast<unsigned char>(letter));
}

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
