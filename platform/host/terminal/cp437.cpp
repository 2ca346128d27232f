/*
 * Converts between code page 437 bytes and Unicode through the Cp437ToUnicode table, writing UTF-8
 * one way and searching the table's upper half the other way.
 */
#include "platform/host/terminal/cp437.h"

namespace platform::host::terminal {

std::string cp437ToUtf8(std::uint8_t character) {
  const char32_t c = Cp437ToUnicode[character];
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint) {
  // Codes 0x20 to 0x7E stand for themselves, so 'A' (0x41) returns without a search.
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<std::uint8_t>(codePoint);
  for (std::size_t i = 0x80; i < Cp437ToUnicode.size(); ++i) {
    if (Cp437ToUnicode[i] == codePoint) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace platform::host::terminal
