#include "install/events/key_codes.h"

#include "platform/keyboard.h"

namespace install {
namespace {

constexpr std::array<std::uint16_t, 256> buildExtendedKeyCodes() {
  std::array<std::uint16_t, 256> codes{};
  for (int key = 0; key < 10; ++key) codes[0x3B + key] = static_cast<std::uint16_t>(140 + key);
  codes[0x45] = 0x45;
  codes[0x46] = 0x46;
  codes[0x47] = 0x84;  // Home
  codes[0x48] = 0x86;  // Up
  codes[0x49] = 0x81;  // PgUp
  codes[0x4A] = 0x4A;
  codes[0x4B] = 0x85;  // Left
  codes[0x4C] = 0x89;  // keypad centre
  codes[0x4D] = 0x87;  // Right
  codes[0x4E] = 0x4E;
  codes[0x4F] = 0x83;  // End
  codes[0x50] = 0x88;  // Down
  codes[0x51] = 0x82;  // PgDn
  // Alt letters: 0xD0 plus the letter's index written as two decimal digits.
  for (int letter = 0; letter < 26; ++letter) {
    codes[platform::LetterScanCodes[letter]] =
        static_cast<std::uint16_t>(0xD0 + (letter / 10) * 16 + letter % 10);
  }
  return codes;
}

}  // namespace

const std::array<std::uint16_t, 256> extendedKeyCodes = buildExtendedKeyCodes();

std::uint16_t translateKey(std::uint16_t keyWord) {
  if (keyWord == 0) keyWord = 0xFFFF;
  const std::uint16_t ascii = keyWord & 0xFF;
  if (ascii == 0) return extendedKeyCodes[keyWord >> 8];
  if (ascii >= 'a' && ascii <= 'z') return static_cast<std::uint16_t>(ascii - 32);
  return ascii;
}

}  // namespace install
