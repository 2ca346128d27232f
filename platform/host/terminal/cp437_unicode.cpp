#include "platform/host/terminal/cp437_unicode.h"

#include <string_view>

namespace platform::host::terminal {

std::string cp437ToUtf8(std::uint8_t character) {
  const char32_t c = Cp437ToUnicode[character];
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry 5 + 6 bits: U+00B0 becomes 0xC2 0xB0.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes carry 4 + 6 + 6 bits: U+2500 becomes 0xE2 0x94 0x80. This is the longest form
    // here, so table entries must stay within U+FFFF.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Tries printable ASCII, then box drawing, then single symbols, then accented letters; the first
// match decides. The glyph tells a caller which shape is meant, and the character is what plain
// ASCII can show for it.
NarrowGlyph narrowGlyph(std::uint8_t character) {
  using enum LineGlyph;
  const char32_t c = Cp437ToUnicode[character];
  if (c >= 0x20 && c < 0x7F) return {None, static_cast<char>(c)};
  // Box drawing (U+2500-U+256C) by the directions its lines take.
  struct Box {
    char32_t code;
    LineGlyph glyph;
  };
  static constexpr std::array<Box, 40> boxes = {{
      {0x2500, HorizontalLine}, {0x2550, HorizontalLine}, {0x2502, VerticalLine},
      {0x2551, VerticalLine},   {0x250C, UpperLeft},      {0x2552, UpperLeft},
      {0x2553, UpperLeft},      {0x2554, UpperLeft},      {0x2510, UpperRight},
      {0x2555, UpperRight},     {0x2556, UpperRight},     {0x2557, UpperRight},
      {0x2514, LowerLeft},      {0x2558, LowerLeft},      {0x2559, LowerLeft},
      {0x255A, LowerLeft},      {0x2518, LowerRight},     {0x255B, LowerRight},
      {0x255C, LowerRight},     {0x255D, LowerRight},     {0x251C, LeftTee},
      {0x255E, LeftTee},        {0x255F, LeftTee},        {0x2560, LeftTee},
      {0x2524, RightTee},       {0x2561, RightTee},       {0x2562, RightTee},
      {0x2563, RightTee},       {0x252C, TopTee},         {0x2564, TopTee},
      {0x2565, TopTee},         {0x2566, TopTee},         {0x2534, BottomTee},
      {0x2567, BottomTee},      {0x2568, BottomTee},      {0x2569, BottomTee},
      {0x253C, Cross},          {0x256A, Cross},          {0x256B, Cross},
      {0x256C, Cross},
  }};
  for (const Box& box : boxes) {
    if (box.code != c) continue;
    if (box.glyph == HorizontalLine) return {box.glyph, '-'};
    if (box.glyph == VerticalLine) return {box.glyph, '|'};
    // Corners, tees and crosses share '+', so only the glyph tells them apart.
    return {box.glyph, '+'};
  }
  switch (c) {
    case 0x2591:
    case 0x2592:
    case 0x2593:
      return {Shade, '#'};
    case 0x2588:
    case 0x2584:
    case 0x2580:
    case 0x258C:
    case 0x2590:
      return {Block, '#', true};
    case 0x25A0:
      return {Block, '#'};
    case 0x2022:
    case 0x2219:
    case 0x00B7:
    case 0x25D8:
    case 0x25CB:
    case 0x25D9:
      return {Bullet, 'o'};
    case 0x2666:
      return {Diamond, '*'};
    case 0x00B0:
      return {Degree, 'o'};
    case 0x00B1:
      return {PlusMinus, '+'};
    case 0x2190:
    case 0x25C4:
      return {ArrowLeft, '<'};
    case 0x2192:
    case 0x25BA:
      return {ArrowRight, '>'};
    case 0x2191:
    case 0x25B2:
      return {ArrowUp, '^'};
    case 0x2193:
    case 0x25BC:
      return {ArrowDown, 'v'};
    case 0x00A0:
      return {None, ' '};
    default:
      break;
  }
  // Latin letters with marks as the bare letter; the rest as '?'.
  static constexpr std::string_view accented = "CueaaaaceeeiiiAAEaAooouuyOU";  // 0x80-0x9A
  // Indexed by the code page byte, not by the Unicode value: 0x87 is entry 7, 'c'. The string
  // needs exactly one letter for each of the 27 bytes.
  if (character >= 0x80 && character <= 0x9A) return {None, accented[character - 0x80]};
  if (character >= 0xA0 && character <= 0xA5) return {None, "aiounN"[character - 0xA0]};
  return {None, '?'};
}

std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<std::uint8_t>(codePoint);
  // Only the upper half is searched, so a symbol found solely at a byte below 0x20 gives nullopt.
  for (std::size_t i = 0x80; i < Cp437ToUnicode.size(); ++i) {
    if (Cp437ToUnicode[i] == codePoint) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace platform::host::terminal
