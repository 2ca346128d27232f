/*
 * Tests the code page table in both directions: chosen bytes against their expected UTF-8, the
 * table from byte 1 up for repeated characters, and the upper half for the way back to the same
 * byte.
 */
#include "platform/host/terminal/cp437.h"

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
  // Byte 0 is left out because it comes out as a space, as 0x20 does.
  for (std::size_t i = 1; i < Cp437ToUnicode.size(); ++i) {
    // The insertion fails on a repeat, so the message names the later of the two bytes.
    EXPECT_TRUE(seen.insert(Cp437ToUnicode[i]).second) << "byte " << i;
  }
  for (std::size_t i = 0x80; i < 0x100; ++i) {
    EXPECT_EQ(unicodeToCp437(Cp437ToUnicode[i]), static_cast<std::uint8_t>(i)) << i;
  }
  EXPECT_EQ(unicodeToCp437(U'q'), 'q');
  // The euro sign has no byte in the code page, so the lookup must come back empty.
  EXPECT_FALSE(unicodeToCp437(0x20AC));
}

}  // namespace
}  // namespace platform::host::terminal
