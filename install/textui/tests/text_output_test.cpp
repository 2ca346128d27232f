/*
 * Checks the text calls on a headless screen that Toolkit has just cleared, so cells a call leaves
 * alone read as blanks in 0x07. printAt sets its own colours, printCentred uses the current ones,
 * and drawTextItem takes them from the colour scheme according to the item's highlight flag.
 * makeTextItem copies the text into a fixed buffer, which the last test fills to its limit.
 */
#include "install/textui/text_output.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit_fixture.h"

namespace install {
namespace {

using testing_support::Toolkit;

TEST(PrintAt, WritesInTheGivenColoursWhichStayCurrent) {
  Toolkit toolkit;
  // The arguments run background, text colour, row, column: 4 and 14 give the attribute 0x4E.
  printAt(4, 14, 5, 10, "abc");
  toolkit.video().writeText("de");
  for (int column = 10; column <= 14; ++column) {
    EXPECT_EQ(toolkit.video().cell(5, column).attribute, 0x4E) << column;
  }
  EXPECT_EQ(toolkit.machine.rowText(5, 9, 15), " abcde ");
  // The explicit length of 4 is needed to carry the zero byte and the 'z' into the call; a view
  // made from the bare literal would already end after "xy".
  printAt(0, 7, 6, 1, std::string_view("xy\0z", 4));  // ends at the NUL
  EXPECT_EQ(toolkit.machine.rowText(6, 1, 4), "xy  ");
  EXPECT_EQ(toolkit.video().cell(6, 1).attribute, 0x07);
}

TEST(PrintCentred, StartsAtEightyLessTheLengthHalved) {
  struct Case {
    std::size_t length;
    int first;
  };
  // The first column is (80 - length) / 2, rounded down: 33 gives 47 / 2 = 23, 34 also gives 23,
  // and 35 gives 22.
  const Case cases[] = {{33, 23}, {34, 23}, {35, 22}, {1, 39}, {2, 39}, {0, 40}};
  for (const Case& c : cases) {
    Toolkit toolkit;
    toolkit.video().setTextColour(11);
    toolkit.video().setBackground(1);
    const std::string text(c.length, 'x');
    printCentred(text, 13);
    EXPECT_EQ(toolkit.video().cursorRow(), 13);
    // An empty text leaves no cells to inspect, so only the cursor position is checked.
    if (c.length == 0) {
      EXPECT_EQ(toolkit.video().cursorColumn(), 40);
      continue;
    }
    const int last = c.first + static_cast<int>(c.length) - 1;
    EXPECT_EQ(toolkit.machine.rowText(13, c.first, last), text) << c.length;
    EXPECT_EQ(toolkit.video().cell(13, c.first - 1).character, ' ') << c.length;
    EXPECT_EQ(toolkit.video().cell(13, last + 1).character, ' ') << c.length;
    EXPECT_EQ(toolkit.video().cell(13, c.first).attribute, 0x1B) << c.length;
  }
}

TEST(DrawTextItem, HighlightedOrDialogColours) {
  struct Case {
    const char* adapter;
    platform::fake::HeadlessOptions options;
    std::uint8_t highlighted, normal;
  };
  // The highlighted item uses highlight text 7 on background 4 (0x47); the other uses dialog text
  // 8 on background 3 (0x38).
  const Case cases[] = {
      {"colour", {}, 0x47, 0x38},
      {"monochrome", testing_support::monochrome(), 0x07, 0x70},
  };
  for (const Case& c : cases) {
    Toolkit toolkit(c.options);
    drawTextItem(makeTextItem(26, 11, " \xFE TALVORN install on COM 1 ", 1));
    drawTextItem(makeTextItem(26, 12, " \xFE TALVORN install on COM 2 ", 0));
    EXPECT_EQ(toolkit.machine.rowText(11, 26, 53), " \xFE TALVORN install on COM 1 ");
    for (int column = 26; column <= 53; ++column) {
      EXPECT_EQ(toolkit.video().cell(11, column).attribute, c.highlighted) << c.adapter;
      EXPECT_EQ(toolkit.video().cell(12, column).attribute, c.normal) << c.adapter;
    }
    // The item covers 28 columns, 26 to 53, so column 54 must still have the desktop's attribute.
    EXPECT_EQ(toolkit.video().cell(11, 54).attribute, 0x07) << c.adapter;
  }
}

TEST(DrawTextItem, AShorterTextLeavesTheTailOfTheLonger) {
  Toolkit toolkit;
  TextItem item = makeTextItem(5, 3, "Copying file LONGNAME.DRV");
  drawTextItem(item);
  item = makeTextItem(5, 3, "Copying file A.EXE");
  drawTextItem(item);
  // The second text has 18 characters against 25, so the last seven of the first, "AME.DRV", stay.
  // A caller that reuses a line must pad or clear it.
  EXPECT_EQ(toolkit.machine.rowText(3, 5, 29), "Copying file A.EXEAME.DRV");
}

TEST(MakeTextItem, CutsAtFiftyNineCharacters) {
  const TextItem item = makeTextItem(1, 1, std::string(70, 'q'));
  // Reading the buffer as a C string also shows that a terminating zero follows the 59 characters.
  EXPECT_EQ(std::string(item.text.data()), std::string(59, 'q'));
}

}  // namespace
}  // namespace install
