/*
 * Drives editLine with scripted keys and mouse moves on a fake machine, then checks its result,
 * the caller's buffer and the cells on the screen. Keys and actions are queued before the call,
 * because editLine does not return until Enter or F3 arrives; a script without one of them would
 * not end. Actions queued between keys look at the screen while the edit is still going on. Each
 * test or table case makes its own Toolkit, so screen and event ring start afresh.
 */
#include "install/textui/line_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "install/events/event_ring.h"
#include "platform/keyboard.h"
#include "toolkit_fixture.h"

namespace install {
namespace {

using testing_support::Toolkit;

constexpr std::uint16_t Enter = platform::EnterKey;
constexpr std::uint16_t Backspace = platform::BackspaceKey;
constexpr std::uint16_t F3 = platform::F3Key;
constexpr std::uint16_t Tab = platform::TabKey;
constexpr std::uint16_t Esc = platform::EscKey;
constexpr std::uint16_t Up = platform::UpKey;
constexpr std::uint16_t Left = platform::LeftKey;
constexpr std::uint16_t Del = platform::DeleteKey;
constexpr std::uint16_t Space = platform::SpaceKey;
// 130, just above the range up to 126 that the editor accepts as printable.
constexpr std::uint16_t HighAscii = 0x0082;

constexpr int Column = 25;
constexpr int Row = 12;
// Background 3 in the high half and text 8 in the low half, the dialog colours of the colour
// adapter scheme.
constexpr std::uint8_t FieldColours = 0x38;  // dark grey on cyan

// Key words for typed text; the scan code plays no part for printable keys.
std::vector<std::uint16_t> typed(std::string_view text) {
  std::vector<std::uint16_t> words;
  // Cast through an unsigned byte, so that a character above 127 does not spread its sign into the
  // scan code half of the word. "\r" becomes 13 and serves as Enter at the end of a script.
  for (const char c : text) words.push_back(static_cast<std::uint8_t>(c));
  return words;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a,
                                     const std::vector<std::uint16_t>& b) {
  // `a` is a copy of the left operand, so it can be extended and returned without changing the
  // caller's keys.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct EditCase {
  const char* what;
  const char* start;
  int width;
  std::vector<std::uint16_t> keys;  // one a tick
  std::uint8_t result;
  const char* buffer;  // afterwards
};

// The keys of a case change the text one after another. With width 3, "abcd" leaves ABC because
// the fourth letter finds the field full; Backspace then makes it AB, and 'z' gives ABZ.
TEST(EditLine, Scripts) {
  const EditCase cases[] = {
      {"Enter keeps the starting text", "C:\\TALVORN", 30, {Enter}, 1, "C:\\TALVORN"},
      {"letters are stored upper case", "", 30, typed("c:\\dir.x1") + typed("\r"), 1, "C:\\DIR.X1"},
      {"Tab, Esc, arrows, Del, Space and high ASCII change nothing",
       "AB",
       10,
       {Tab, Esc, Up, Left, Del, Space, HighAscii, Enter},
       1,
       "AB"},
      {"Backspace removes from the end", "ABC", 10, {Backspace, Backspace, 'x', Enter}, 1, "AX"},
      {"Backspace on an empty field does nothing", "", 5, {Backspace, 'q', Enter}, 1, "Q"},
      {"a full field ignores more", "", 3, typed("abcd") + typed("\r"), 1, "ABC"},
      {"Backspace frees a cell of a full field", "", 3,
       typed("abcd") + std::vector<std::uint16_t>{Backspace, 'z', Enter}, 1, "ABZ"},
      {"Enter on an empty field gives an empty text", "", 30, {Enter}, 1, ""},
      {"Enter after deleting everything", "AB", 30, {Backspace, Backspace, Enter}, 1, ""},
      {"F3 after typing keeps the starting text", "C:\\OLD", 30,
       typed("xy") + std::vector<std::uint16_t>{F3}, 0, "C:\\OLD"},
      {"a full 30-character field", "", 30, typed(std::string(35, 'w')) + typed("\r"), 1,
       "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
  };
  for (const EditCase& c : cases) {
    Toolkit toolkit;
    for (const std::uint16_t key : c.keys) toolkit.machine.thenKey(key);
    // 31 bytes hold 30 characters and the NUL. The widths in the table are at most 30, so here the
    // width of the case, not the buffer, limits the field.
    std::array<char, 31> buffer{};
    std::string_view(c.start).copy(buffer.data(), 30);
    const std::uint8_t result = editLine(buffer, static_cast<std::int16_t>(c.width), Column, Row);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(std::string(buffer.data()), c.buffer) << c.what;
    // The field is redrawn without dots: the text, then blanks to the width.
    std::string field = c.buffer;
    field.resize(static_cast<std::size_t>(c.width), ' ');
    EXPECT_EQ(toolkit.machine.rowText(Row, Column, Column + c.width - 1), field) << c.what;
    for (int column = Column; column < Column + c.width; ++column) {
      EXPECT_EQ(toolkit.video().cell(Row, column).attribute, FieldColours) << c.what;
    }
    // The first cell to the right still has the attribute of the untouched screen, so the field
    // was not drawn too wide.
    EXPECT_EQ(toolkit.video().cell(Row, Column + c.width).attribute, 0x07) << c.what;
    // The closing redraw writes the full width, blanks included, and so leaves the cursor just
    // behind the field, not behind the text.
    EXPECT_EQ(toolkit.video().cursorColumn(), Column + c.width) << c.what;
  }
}

TEST(EditLine, ShowsDotsForTheFreeRoomAndTheCursorAtTheEnd) {
  Toolkit toolkit;
  std::string shown, afterTyping, afterBackspace;
  int cursorAtStart = 0, cursorAfterTyping = 0, cursorAfterBackspace = 0;
  auto& machine = toolkit.machine;
  // The screen is recorded from inside the script, since the closing redraw replaces the dots
  // before editLine returns. The lambdas hold references to the locals above, which outlive the
  // call.
  machine.thenAction([&] {
    shown = machine.rowText(Row, Column, Column + 29);
    cursorAtStart = machine.video().cursorColumn();
  });
  for (const std::uint16_t key : typed("\\a")) machine.thenKey(key);
  machine.thenAction([&] {
    afterTyping = machine.rowText(Row, Column, Column + 29);
    cursorAfterTyping = machine.video().cursorColumn();
  });
  machine.thenKey(Backspace);
  machine.thenAction([&] {
    afterBackspace = machine.rowText(Row, Column, Column + 29);
    cursorAfterBackspace = machine.video().cursorColumn();
  });
  machine.thenKey(Enter);
  std::array<char, 31> buffer{'C', ':', '\\', 'T', 'A', 'L', 'V', 'O', 'R', 'N'};
  editLine(buffer, 30, Column, Row);
  // Ten starting characters leave 20 of 30 cells as dots, with the cursor at 25 + 10. Two typed
  // characters make that 12 and 18, and one Backspace 11 and 19.
  EXPECT_EQ(shown, "C:\\TALVORN" + std::string(20, '.'));
  EXPECT_EQ(cursorAtStart, Column + 10);
  EXPECT_EQ(afterTyping, "C:\\TALVORN\\A" + std::string(18, '.'));
  EXPECT_EQ(cursorAfterTyping, Column + 12);
  EXPECT_EQ(afterBackspace, "C:\\TALVORN\\" + std::string(19, '.'));
  EXPECT_EQ(cursorAfterBackspace, Column + 11);
  EXPECT_EQ(std::string(buffer.data()), "C:\\TALVORN\\");
}

// After the ending key the loop reads one more event without using it. With 'a', the ending key
// and 'b' already waiting, that event is the 'b', and the ring is empty afterwards.
TEST(EditLine, TheKeyWaitingAfterEnterOrF3IsConsumed) {
  for (const std::uint16_t ending : {Enter, F3}) {
    Toolkit toolkit;
    // Everything is in the ring before the editor starts reading.
    for (const std::uint16_t key : {std::uint16_t{'a'}, ending, std::uint16_t{'b'}}) {
      toolkit.machine.keyboard().push(key);
      // A tick after each push moves the key from the keyboard into the ring.
      toolkit.machine.runTick();
    }
    std::array<char, 31> buffer{};
    editLine(buffer, 30, Column, Row);
    EXPECT_EQ(nextEvent().kind, NoEvent) << ending;
  }
}

TEST(EditLine, AKeyArrivingLaterReachesTheNextReader) {
  Toolkit toolkit;
  toolkit.machine.thenKey(Enter);
  // Three ticks later than Enter: the extra read at the end of the edit finds no event yet, so
  // this key is not swallowed with it.
  toolkit.machine.thenKey('b', 3);
  std::array<char, 31> buffer{};
  editLine(buffer, 30, Column, Row);
  toolkit.machine.runTicks(3);
  const InputEvent next = nextEvent();
  EXPECT_EQ(next.kind, KeyPress);
  EXPECT_EQ(next.code, 'B');
}

// Presses and releases of both buttons come between the two letters. The editor passes over events
// that are not key presses, so the text is AB as if the mouse had not been touched.
TEST(EditLine, MouseEventsHaveNoEffect) {
  Toolkit toolkit;
  auto& machine = toolkit.machine;
  machine.thenKey('a');
  machine.thenMouse({platform::LeftButtonBit, 200, 96});
  machine.thenMouse({0, 200, 96});
  machine.thenMouse({platform::RightButtonBit, 240, 100});
  machine.thenMouse({0, 240, 100});
  machine.thenKey('b');
  machine.thenKey(Enter);
  std::array<char, 31> buffer{};
  EXPECT_EQ(editLine(buffer, 30, Column, Row), 1);
  EXPECT_EQ(std::string(buffer.data()), "AB");
}

TEST(EditLine, NeverWritesPastASmallBuffer) {
  Toolkit toolkit;
  toolkit.machine.thenKeys({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', Enter});
  // The field is cut to the buffer size less one, min(79, 5) = 5, so f, g and h are refused and
  // the sixth byte keeps its NUL.
  std::array<char, 6> buffer{};  // room for five characters, asked for thirty
  EXPECT_EQ(editLine(buffer, 30, Column, Row), 1);
  EXPECT_EQ(std::string(buffer.data()), "ABCDE");
  EXPECT_EQ(buffer[5], '\0');
}

TEST(EditLine, ALongerStartingTextIsShownCutAtTheWidth) {
  Toolkit toolkit;
  std::string shown;
  // Seven cells are read for a field of five: the two blanks behind it show that the rest of the
  // starting text was not drawn.
  toolkit.machine.thenAction([&] { shown = toolkit.machine.rowText(Row, Column, Column + 6); });
  toolkit.machine.thenKey(Enter);
  std::array<char, 31> buffer{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  EXPECT_EQ(editLine(buffer, 5, Column, Row), 1);
  EXPECT_EQ(shown, "ABCDE  ");
  // The cut concerns the display alone, so Enter gives all eight letters back.
  EXPECT_EQ(std::string(buffer.data()), "ABCDEFGH");
}

}  // namespace
}  // namespace install
