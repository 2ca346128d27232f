/*
 * Checks how PC text attributes become terminal styles, how the pointer's cell is coloured, and
 * what the notice for a small terminal says. The first test runs a table through styleFor in its
 * four modes; the others call one function each. No state is shared between them.
 */
#include "platform/host/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include "platform/host/terminal/terminal_view.h"

namespace platform::host::terminal {
namespace {

struct StyleRow {
  std::uint8_t attribute;
  StyleMode mode;
  TerminalStyle style;
};

TEST(TerminalStyle, AttributesToTerminalStyles) {
  // Terminal colours: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
  // 6 cyan, 7 white, +8 bright.
  const std::vector<StyleRow> rows = {
      {0x07, StyleMode::Colour16, {7, 0}},
      {0x1B, StyleMode::Colour16, {14, 4}},  // light cyan on blue
      {0x3F, StyleMode::Colour16, {15, 6}},
      {0x74, StyleMode::Colour16, {1, 7}},                // red on light grey
      {0x8E, StyleMode::Colour16, {11, 0, false, true}},  // blinking yellow on black
      {0x5F, StyleMode::Colour16, {15, 5}},
      {0x48, StyleMode::Colour16, {8, 1}},       // dark grey on red
      {0x1B, StyleMode::Colour8, {6, 4, true}},  // bright as bold
      {0x07, StyleMode::Colour8, {7, 0}},
      {0x8E, StyleMode::Colour8, {3, 0, true, true}},
      // Mode 7.
      {0x07, StyleMode::Monochrome, {}},
      {0x70, StyleMode::Monochrome, {-1, -1, false, false, false, true}},
      {0x0F, StyleMode::Monochrome, {-1, -1, true}},
      {0x01, StyleMode::Monochrome, {-1, -1, false, false, true}},
      {0x09, StyleMode::Monochrome, {-1, -1, true, false, true}},
      {0x87, StyleMode::Monochrome, {-1, -1, false, true}},
      {0x00, StyleMode::Monochrome, {-1, -1, false, false, false, false, true}},
      {0x80, StyleMode::Monochrome, {-1, -1, false, false, false, false, true}},
      {0x7F, StyleMode::Monochrome, {-1, -1, true, false, false, true}},
      // A colour screen on a terminal without colours.
      {0x07, StyleMode::NoColour, {}},
      {0x74, StyleMode::NoColour, {-1, -1, false, false, false, true}},
      {0x1F, StyleMode::NoColour, {-1, -1, true}},
      {0x33, StyleMode::NoColour, {-1, -1, false, false, false, false, true}},
  };
  for (const StyleRow& row : rows) {
    const TerminalStyle got = styleFor(row.attribute, row.mode);
    // The attribute is converted to int because a uint8_t would print as a character.
    EXPECT_EQ(got, row.style) << "attribute 0x" << std::hex << int{row.attribute} << " mode "
                              << static_cast<int>(row.mode) << ": fg " << std::dec << got.foreground
                              << " bg " << got.background << " bold " << got.bold << " blink "
                              << got.blink << " underline " << got.underline << " reverse "
                              << got.reverse << " invisible " << got.invisible;
  }
}

TEST(TerminalStyle, PointerInvertsTheColours) {
  // The results match flipping the bits of 0x77: 0x1B becomes 0x6C. Blink and the bright bit stay
  // as they are, and a second call restores the original.
  EXPECT_EQ(pointerAttribute(0x07), 0x70);
  EXPECT_EQ(pointerAttribute(0x1B), 0x6C);
  EXPECT_EQ(pointerAttribute(0x8E), 0xF9);  // blink kept
  EXPECT_EQ(pointerAttribute(pointerAttribute(0x3F)), 0x3F);
}

TEST(TerminalStyle, TooSmallNoticeNamesBothSizes) {
  // The width comes first here, while fitScreen takes the rows first.
  const std::string notice = tooSmallNotice(60, 20);
  EXPECT_NE(notice.find("80 columns and 25 lines"), std::string::npos) << notice;
  EXPECT_NE(notice.find("60 columns and 20 lines"), std::string::npos) << notice;
}

}  // namespace
}  // namespace platform::host::terminal
