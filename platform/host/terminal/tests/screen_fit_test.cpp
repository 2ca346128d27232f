/*
 * Checks which rows of the 25-row, 80-column screen a terminal of a given size can show. fitScreen
 * is run on screens built by screenWithTextOn and compared with a pair: whether the screen can be
 * shown, and the 1-based row left out, 0 for none. The second test starts from such pairs and
 * checks the row mapping both ways.
 */
#include "platform/host/terminal/screen_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::host::terminal {
namespace {

// A screen with text on `rows` (1-based), every other row blank in 0x07.
Video screenWithTextOn(const std::vector<int>& rows) {
  Video video;
  video.setTextAttribute(0x07);
  video.clear(ClearArea::WholeScreen);
  for (const int row : rows) {
    video.setTextPosition(row, 5);
    video.writeText("text");
  }
  // The cursor stands wherever the last text ended, and a visible cursor keeps its row; hidden, it
  // has no say in the expected results.
  video.setCursorShape(0x2000);  // hidden
  return video;
}

TEST(ScreenFit, TheRuleForEachTerminalSize) {
  struct Row {
    const char* what;
    Video video;
    int rows, columns;
    ScreenFit fit;
  };
  std::vector<int> allRows;
  for (int r = 1; r <= 25; ++r) allRows.push_back(r);
  // Row 24 has text and row 25 two colours, so row 23 is the lowest that can go.
  Video twoColours = screenWithTextOn({24});
  twoColours.setTextAttribute(0x17);
  twoColours.setTextPosition(25, 1);
  twoColours.writeText(" ");  // a space of another colour: the row is not blank
  Video cursorBelow = screenWithTextOn({});
  cursorBelow.setCursorShape(0x0607);
  cursorBelow.setTextPosition(25, 1);
  const std::vector<Row> table = {
      {"80x25 shows all", screenWithTextOn(allRows), 25, 80, {true, 0}},
      {"larger shows all", screenWithTextOn(allRows), 30, 100, {true, 0}},
      {"a column short", screenWithTextOn({}), 25, 79, {false, 0}},
      {"two lines short", screenWithTextOn({}), 23, 80, {false, 0}},
      {"80x24, last row blank", screenWithTextOn({2, 22}), 24, 80, {true, 25}},
      {"80x24, the lowest blank row goes", screenWithTextOn({25}), 24, 80, {true, 24}},
      {"80x24, a row in two colours is not blank", twoColours, 24, 80, {true, 23}},
      {"80x24, no blank row", screenWithTextOn(allRows), 24, 80, {false, 0}},
      {"80x24, the visible cursor's row stays", cursorBelow, 24, 80, {true, 24}},
  };
  for (const Row& row : table) {
    EXPECT_EQ(fitScreen(row.video, row.rows, row.columns), row.fit) << row.what;
  }
}

TEST(ScreenFit, RowsBelowTheLeftOutOneMoveUpALine) {
  const ScreenFit fit{true, 10};
  EXPECT_EQ(fit.rows(), 24);
  EXPECT_EQ(fit.screenRow(0), 1);
  EXPECT_EQ(fit.screenRow(8), 9);
  EXPECT_EQ(fit.screenRow(9), 11);
  EXPECT_EQ(fit.screenRow(23), 25);
  EXPECT_EQ(fit.terminalRow(9), 8);
  EXPECT_EQ(fit.terminalRow(10), -1);
  EXPECT_EQ(fit.terminalRow(25), 23);
  const ScreenFit whole{true, 0};
  EXPECT_EQ(whole.screenRow(24), 25);
  EXPECT_EQ(whole.terminalRow(25), 24);
}

}  // namespace
}  // namespace platform::host::terminal
