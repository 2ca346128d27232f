/*
 * Implements the expected-screen model and the setup that the text interface tests share. A test
 * usually paints a pattern, copies the screen into a ScreenPicture, draws the expected change on
 * that copy and lets sameScreen compare it with the real page. Working on a copy matters because
 * shadows darken whatever was there before. Rows and columns count from 1, and ranges include both
 * ends. Toolkit binds the headless machine before it starts the screen and the events, and stops
 * the events before the machine goes away.
 */
#include "screen_fixture.h"

#include <cstdio>
#include <string>

#include "install/events/event_ring.h"
#include "install/textui/screen.h"

namespace install::testing_support {
namespace {

// Cells lie row by row: (1, 1) is index 0, (2, 1) is 80 and (25, 80) is 1999. Keep the column
// within 1 to 80, since (1, 81) yields the same index as (2, 1).
std::size_t indexOf(int row, int column) {
  return static_cast<std::size_t>((row - 1) * platform::ScreenColumns + (column - 1));
}

}  // namespace

ScreenPicture ScreenPicture::of(const platform::Video& video) {
  ScreenPicture picture;
  for (int row = 1; row <= platform::ScreenRows; ++row) {
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
      picture.at(row, column) = video.cell(row, column);
    }
  }
  return picture;
}

// The array's own at() throws std::out_of_range for an index outside the 2000 cells.
platform::Cell& ScreenPicture::at(int row, int column) { return cells_.at(indexOf(row, column)); }

const platform::Cell& ScreenPicture::at(int row, int column) const {
  return cells_.at(indexOf(row, column));
}

void ScreenPicture::text(int row, int column, std::string_view characters, std::uint8_t attribute) {
  for (const char c : characters) {
    // Plain char may be signed, so the cast makes sure that a frame character such as \xC9 is
    // stored as 0xC9.
    at(row, column++) = platform::Cell{static_cast<std::uint8_t>(c), attribute};
  }
}

void ScreenPicture::fill(int left, int top, int right, int bottom, char character,
                         std::uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) repeat(row, left, right, character, attribute);
}

// Draws nothing when right is less than left.
void ScreenPicture::repeat(int row, int left, int right, char character, std::uint8_t attribute) {
  for (int column = left; column <= right; ++column) {
    at(row, column) = platform::Cell{static_cast<std::uint8_t>(character), attribute};
  }
}

// The mask keeps the blink bit and the three low colour bits, and clears the background and the
// brightness: 0x4E becomes 0x06. The character stays.
void ScreenPicture::dim(int row, int column) {
  at(row, column).attribute = static_cast<std::uint8_t>(at(row, column).attribute & 0x87);
}

void ScreenPicture::frame(int left, int top, int right, int bottom, std::uint8_t attribute) {
  text(top, left, "\xC9", attribute);
  repeat(top, left + 1, right - 1, '\xCD', attribute);
  text(top, right, "\xBB", attribute);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    text(row, left, "\xBA", attribute);
    text(row, right, "\xBA", attribute);
  }
  text(bottom, left, "\xC8", attribute);
  repeat(bottom, left + 1, right - 1, '\xCD', attribute);
  text(bottom, right, "\xBC", attribute);
}

// The picture must already hold the screen as it was before the window, because the shadow is made
// from those cells. For columns 19 to 61 and rows 9 to 16, the panel covers 19 to 59 by 9 to 15,
// the frame spans 20 to 58, and the shadow takes columns 60 and 61 and row 16 from column 21.
void ScreenPicture::noticeWindow(int left, int top, int right, int bottom, std::string_view title,
                                 NoticeColours colours) {
  // Panel up to two columns and one row short of the footprint.
  fill(left, top, right - 2, bottom - 1, ' ', colours.panel);
  // Double frame from column left+1 to right-3, rows top to bottom-1.
  frame(left + 1, top, right - 3, bottom - 1, colours.panel);
  // Darkened: the two right columns below the top row, the bottom row from left+2.
  for (int row = top + 1; row <= bottom - 1; ++row) {
    dim(row, right - 1);
    dim(row, right);
  }
  for (int column = left + 2; column <= right; ++column) dim(bottom, column);
  if (title.empty()) return;
  const int titleColumn = left + 4;
  // The column just after the title: " Warning " has 9 characters, so from column 23 it ends at 31
  // and its shadow edge stands at 32.
  const int end = titleColumn + static_cast<int>(title.size());
  text(top, titleColumn, title, colours.title);
  text(top, end, "\xDC", colours.titleShadow);
  text(top + 1, titleColumn, " ", colours.titleShadow);
  repeat(top + 1, titleColumn + 1, end, '\xDF', colours.titleShadow);
}

::testing::AssertionResult sameScreen(const ScreenPicture& expected, const platform::Video& video) {
  std::string differences;
  int count = 0;
  for (int row = 1; row <= platform::ScreenRows; ++row) {
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
      const platform::Cell want = expected.at(row, column);
      const platform::Cell got = video.cell(row, column);
      if (want == got) continue;
      // Each difference is counted but only the first twelve are listed, so a screen that is wrong
      // throughout still gives a readable failure.
      if (++count <= 12) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "\n  (row %d, column %d): expected %02X/%02X, got %02X/%02X", row, column,
                      want.character, want.attribute, got.character, got.attribute);
        differences += line;
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << count << " cells differ (character/attribute, hex):" << differences;
}

// Leaves the current colours and text position at those of the last cell, so a test that depends
// on either must set it afterwards.
void paintPattern(platform::Video& video) {
  for (int row = 1; row <= platform::ScreenRows; ++row) {
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
      // The remainder runs from 0 to 89, giving '!' to 'z'. No cell is a space or a frame
      // character, so blanks and lines drawn by a window stand out.
      const char character = static_cast<char>('!' + (row * 7 + column) % 90);
      video.setTextAttribute(static_cast<std::uint8_t>((row * 37 + column * 11) & 0xFF));
      video.setTextPosition(row, column);
      video.writeText(std::string_view(&character, 1));
    }
  }
}

// The machine is declared before the binding, so it is built first and destroyed last. initScreen
// and startEvents take no machine argument and therefore need the binding in place.
Toolkit::Toolkit(platform::fake::HeadlessOptions options)
    : machine(options), binding_(machine.machine()) {
  initScreen();
  startEvents();
}

// The body runs before the members are destroyed, so the hooks come down while the machine is
// still bound.
Toolkit::~Toolkit() { stopEvents(); }

}  // namespace install::testing_support
