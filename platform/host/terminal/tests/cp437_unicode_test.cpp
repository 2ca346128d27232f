#include "platform/host/terminal/cp437_unicode.h"

#include <gtest/gtest.h>

#include <set>

namespace platform::host::terminal {
namespace {

TEST(Cp437, SpotChecksInUtf8) {
  const std::vector<std::pair<std::uint8_t, std::string>> rows = {
      {0x00, " "},      {0x01, "\u263A"}, {0x03, "\u2665"}, {0x0F, "\u263C"}, {0x1B, "\u2190"},
      {0x1F, "\u25BC"}, {'A', "A"},       {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u00C7"},
      {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xB1, "\u2592"}, {0xB2, "\u2593"}, {0xB3, "\u2502"},
      {0xBA, "\u2551"}, {0xBB, "\u2557"}, {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xCD, "\u2550"},
      {0xDB, "\u2588"}, {0xDC, "\u2584"}, {0xDF, "\u2580"}, {0xE1, "\u00DF"}, {0xE6, "\u00B5"},
      {0xFA, "\u00B7"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const auto& [byte, utf8] : rows) {
    EXPECT_EQ(cp437ToUtf8(byte), utf8) << "byte " << int{byte};
  }
}

TEST(Cp437, EveryCodeFromOneUpIsADistinctCharacter) {
  // A table shifted by one entry would repeat or lose a character.
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 comes out as a space, as 0x20 does, and is no character of its own.
  for (std::size_t i = 1; i < Cp437ToUnicode.size(); ++i) {
    EXPECT_TRUE(seen.insert(Cp437ToUnicode[i]).second) << "byte " << i;
  }
  // Every upper byte must survive the way to Unicode and back, which needs the distinct characters
  // tested above.
  for (std::size_t i = 0x80; i < 0x100; ++i) {
    EXPECT_EQ(unicodeToCp437(Cp437ToUnicode[i]), static_cast<std::uint8_t>(i)) << i;
  }
  EXPECT_EQ(unicodeToCp437(U'q'), 'q');
  EXPECT_FALSE(unicodeToCp437(0x20AC));
}

TEST(Cp437, NarrowGlyphsForTerminalsWithoutUtf8) {
  using enum LineGlyph;
  // Double and single corners share a glyph, as 0xC9 and 0xDA do. Accented letters fall back to
  // the bare letter, so 0x82 gives e, while 0xE1 has no such letter here and gives a question
  // mark. Rows without a third value expect the flag's default.
  const std::vector<std::pair<std::uint8_t, NarrowGlyph>> rows = {
      {'A', {None, 'A'}},
      {0xC9, {UpperLeft, '+'}},
      {0xDA, {UpperLeft, '+'}},
      {0xBB, {UpperRight, '+'}},
      {0xC8, {LowerLeft, '+'}},
      {0xBC, {LowerRight, '+'}},
      {0xCD, {HorizontalLine, '-'}},
      {0xBA, {VerticalLine, '|'}},
      {0xCA, {BottomTee, '+'}},
      {0xD1, {TopTee, '+'}},
      {0xC7, {LeftTee, '+'}},
      {0xB6, {RightTee, '+'}},
      {0xCE, {Cross, '+'}},
      {0xB1, {Shade, '#'}},
      {0xDB, {Block, '#', true}},
      {0xDC, {Block, '#', true}},  // half blocks fill the cell where the set has no halves
      {0xDF, {Block, '#', true}},
      {0xFE, {Block, '#'}},  // a small square: a bullet, never a whole cell
      {0x1A, {ArrowRight, '>'}},
      {0x82, {None, 'e'}},
      {0x9A, {None, 'U'}},
      {0xA4, {None, 'n'}},
      {0xE1, {None, '?'}},
      {0xFF, {None, ' '}},
      {0x00, {None, ' '}},
  };
  for (const auto& [byte, glyph] : rows) {
    const NarrowGlyph got = narrowGlyph(byte);
    // The byte is widened to int for the message, since a stream would print it as a character.
    EXPECT_EQ(got, glyph) << "byte 0x" << std::hex << int{byte} << ": line "
                          << static_cast<int>(got.line) << " ascii " << got.ascii << " solid "
                          << got.solid;
  }
}

}  // namespace
}  // namespace platform::host::terminal
