/*
 * Checks windows from opening to closing: the cells drawn, the background saved, and the screen
 * and window count afterwards. Most tests paint a pattern, copy it into a ScreenPicture, apply the
 * expected drawing by literal coordinates and compare the whole screen, so a stray write anywhere
 * is caught. The looks table repeats the main cases on a colour adapter, a monochrome one and a
 * page that does not start at offset 0. A window that saved its background puts it back on
 * closing, which gives the right screen only if stacked windows close in reverse order. The last
 * tests call the frame and cell-saving helpers directly.
 */
#include "install/textui/text_window.h"

#include <gtest/gtest.h>

#include "install/events/event_ring.h"
#include "install/textui/screen.h"
#include "toolkit_fixture.h"

namespace install {
namespace {

using testing_support::monochrome;
using testing_support::pageOffset;
using testing_support::paintPattern;
using testing_support::sameScreen;
using testing_support::ScreenPicture;
using testing_support::Toolkit;

// Each attribute is a background and a text colour from the scheme in one byte. The hot letter is
// text 15 on the title's background: 0x1F over background 1 and 0x7F over 7.
struct Look {
  const char* adapter;
  platform::fake::HeadlessOptions options;
  // Dialog look.
  std::uint8_t panel, frame, shadow, title, titleShadow, hotLetter;
  // Notice look.
  std::uint8_t noticePanel, noticeTitle, noticeTitleShadow;
};

const Look Looks[] = {
    {"colour", {}, 0x38, 0x31, 0x01, 0x13, 0x38, 0x1F, 0x4E, 0x20, 0x48},
    {"monochrome", monochrome(), 0x70, 0x70, 0x00, 0x70, 0x70, 0x7F, 0x07, 0x70, 0x00},
    {"colour, visible page at 0x1000", pageOffset(0x1000), 0x38, 0x31, 0x01, 0x13, 0x38, 0x1F, 0x4E,
     0x20, 0x48},
};

TEST(OpenWindow, DialogLookWorkedGeometry) {
  for (const Look& look : Looks) {
    Toolkit toolkit(look.options);
    paintPattern(toolkit.video());
    ScreenPicture expected = ScreenPicture::of(toolkit.video());
    // After the title come column, row, height and width. Fifty columns from 16 end at 65, and
    // nine rows from 8 end at 16.
    const TextWindow window = openWindow(9, " Mouse Port Selection ", 16, 8, 9, 50);

    // The order of these steps matters, since frame, shadow and title overwrite parts of the
    // panel. Here the shadow is drawn as block characters in column 65 and row 16, so nothing of
    // the pattern survives inside the footprint. Column 64 stays plain panel between frame and
    // shadow.
    expected.fill(16, 8, 65, 16, ' ', look.panel);
    expected.frame(17, 8, 63, 15, look.frame);
    expected.text(8, 65, "\xDC", look.shadow);
    for (int row = 9; row <= 15; ++row) expected.text(row, 65, "\xDB", look.shadow);
    expected.text(16, 16, " ", look.shadow);
    expected.repeat(16, 17, 65, '\xDF', look.shadow);
    expected.text(8, 20, " Mouse Port Selection ", look.title);
    // The title has 22 characters and fills columns 20 to 41, so its shadow edge falls on 42.
    expected.text(8, 42, "\xDC", look.titleShadow);
    expected.text(9, 20, " ", look.titleShadow);
    expected.repeat(9, 21, 42, '\xDF', look.titleShadow);
    EXPECT_TRUE(sameScreen(expected, toolkit.video())) << look.adapter;

    EXPECT_EQ(window.column, 16);
    EXPECT_EQ(window.row, 8);
    EXPECT_EQ(window.height, 9);
    EXPECT_EQ(window.width, 50);
    EXPECT_EQ(window.flags, 9);
    EXPECT_EQ(window.saveFailed, 0);
    EXPECT_EQ(window.savedCells, nullptr);  // nothing saved without SaveBackground
  }
}

TEST(OpenWindow, NoticeLookWorkedGeometrySavesAndRestores) {
  for (const Look& look : Looks) {
    Toolkit toolkit(look.options);
    paintPattern(toolkit.video());
    const ScreenPicture before = ScreenPicture::of(toolkit.video());
    ScreenPicture expected = before;
    TextWindow window = openWindow(10, " Warning ", 19, 9, 8, 43);

    // The geometry is spelled out here without ScreenPicture::noticeWindow, so this test also
    // holds if that helper, which the message box tests rely on, is changed.
    expected.fill(19, 9, 59, 15, ' ', look.noticePanel);
    expected.frame(20, 9, 58, 15, look.noticePanel);
    for (int row = 10; row <= 15; ++row) {
      // This shadow keeps the characters beneath it and changes only their attributes, which is
      // why the expected picture starts from the painted pattern.
      expected.dim(row, 60);
      expected.dim(row, 61);
    }
    for (int column = 21; column <= 61; ++column) expected.dim(16, column);
    expected.text(9, 23, " Warning ", look.noticeTitle);
    expected.text(9, 32, "\xDC", look.noticeTitleShadow);
    expected.text(10, 23, " ", look.noticeTitleShadow);
    expected.repeat(10, 24, 32, '\xDF', look.noticeTitleShadow);
    EXPECT_TRUE(sameScreen(expected, toolkit.video())) << look.adapter;

    // 43 x 8 cells of two bytes behind a big-endian header.
    EXPECT_EQ(savedCellBytes(43, 8), 692u);
    ASSERT_NE(window.savedCells, nullptr);
    const std::uint8_t* saved = window.savedCells.get();
    // The header holds the width and then the height, two bytes each with the high byte first:
    // 0x002B is 43 and 0x0008 is 8.
    EXPECT_EQ(saved[0], 0x00);
    EXPECT_EQ(saved[1], 0x2B);
    EXPECT_EQ(saved[2], 0x00);
    EXPECT_EQ(saved[3], 0x08);
    // The cells follow the four header bytes row by row, character before attribute. They hold the
    // screen from before the window was drawn, shadow area included.
    std::size_t at = 4;
    for (int row = 9; row <= 16; ++row) {
      for (int column = 19; column <= 61; ++column, at += 2) {
        ASSERT_EQ(saved[at], before.at(row, column).character) << row << "," << column;
        ASSERT_EQ(saved[at + 1], before.at(row, column).attribute) << row << "," << column;
      }
    }
    // 4 + 43 * 8 * 2 = 692, so the cells end exactly where the buffer does.
    EXPECT_EQ(at, 692u);

    // The window owns the buffer that saved points into, so the bytes have to be checked before
    // the window is moved away.
    closeWindow(std::move(window));
    EXPECT_TRUE(sameScreen(before, toolkit.video())) << look.adapter << ", after closing";
  }
}

TEST(OpenWindow, DefaultsAndAnEmptyTitle) {
  Toolkit toolkit;
  paintPattern(toolkit.video());
  ScreenPicture expected = ScreenPicture::of(toolkit.video());
  // Each -1 selects a default: column 10, row 10, height 5 and width 60, which gives columns 10 to
  // 69 and rows 10 to 14.
  const TextWindow window = openWindow(9, "", -1, -1, -1, -1);
  EXPECT_EQ(window.column, 10);
  EXPECT_EQ(window.row, 10);
  EXPECT_EQ(window.height, 5);
  EXPECT_EQ(window.width, 60);

  expected.fill(10, 10, 69, 14, ' ', 0x38);
  expected.frame(11, 10, 67, 13, 0x31);  // no title: the top line stays whole
  expected.text(10, 69, "\xDC", 0x01);
  for (int row = 11; row <= 13; ++row) expected.text(row, 69, "\xDB", 0x01);
  expected.text(14, 10, " ", 0x01);
  expected.repeat(14, 11, 69, '\xDF', 0x01);
  EXPECT_TRUE(sameScreen(expected, toolkit.video()));
}

TEST(OpenWindow, HotTitleLetterMarksTheFirstCapital) {
  struct Case {
    const char* title;
    int markedColumn;  // 0: none
  };
  // Titles start at column 20, so the capital at index 1 lands on 21 and the one at index 6 on 26.
  // A lower-case word in front is passed over, and a title without capitals gets no mark.
  const Case cases[] = {
      {" Mouse Port Selection ", 21},
      {" port Mouse ", 26},
      {" mouse port ", 0},
  };
  for (const Look& look : Looks) {
    for (const Case& c : cases) {
      Toolkit toolkit(look.options);
      openWindow(BlockShadow | HotTitleLetter | 8, c.title, 16, 8, 9, 50);
      const std::string_view title = c.title;
      for (int column = 20; column < 20 + static_cast<int>(title.size()); ++column) {
        const platform::Cell cell = toolkit.video().cell(8, column);
        EXPECT_EQ(cell.character, static_cast<std::uint8_t>(title[column - 20]));
        EXPECT_EQ(cell.attribute, column == c.markedColumn ? look.hotLetter : look.title)
            << look.adapter << ", " << c.title << ", column " << column;
      }
    }
  }
}

TEST(CloseWindow, StackedWindowsClosedInReverseGiveTheScreenBack) {
  for (const Look& look : Looks) {
    Toolkit toolkit(look.options);
    paintPattern(toolkit.video());
    const ScreenPicture before = ScreenPicture::of(toolkit.video());
    // Each window saves the screen as it stands when it opens, including parts of the windows
    // below. Closing them out of order would put back cells that are out of date.
    TextWindow first = openWindow(SaveBackground | 8, " First ", 19, 9, 8, 43);
    const ScreenPicture withFirst = ScreenPicture::of(toolkit.video());
    // Over the first one's dim shadow, which it saves darkened.
    TextWindow second = openWindow(SaveBackground | BlockShadow, " Second ", 40, 12, 10, 30);
    TextWindow third = openWindow(SaveBackground | 8, "", 1, 1, 25, 80);
    // The numbers start at 1 because Toolkit's initScreen has set the count to zero.
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(third.number, 3);
    // The third window covers the whole screen, so it is closed first; the picture then shows the
    // first two.
    const ScreenPicture withSecond = [&] {
      closeWindow(std::move(third));
      return ScreenPicture::of(toolkit.video());
    }();
    closeWindow(std::move(second));
    EXPECT_TRUE(sameScreen(withFirst, toolkit.video())) << look.adapter << ", second closed";
    closeWindow(std::move(first));
    EXPECT_TRUE(sameScreen(before, toolkit.video())) << look.adapter << ", first closed";
    EXPECT_EQ(openWindowCount, 0);
    EXPECT_FALSE(sameScreen(withSecond, toolkit.video()));  // the windows really were drawn
  }
}

TEST(CloseWindow, WithoutSavedCellsOnlyLowersTheCount) {
  Toolkit toolkit;
  paintPattern(toolkit.video());
  TextWindow window = openWindow(BlockShadow | 8, " Dialog ", 16, 8, 9, 50);
  EXPECT_EQ(openWindowCount, 1);
  const ScreenPicture drawn = ScreenPicture::of(toolkit.video());
  // Without saved cells there is nothing to put back: the window's picture stays on the screen and
  // only the count falls from 1 to 0.
  closeWindow(std::move(window));
  EXPECT_TRUE(sameScreen(drawn, toolkit.video()));
  EXPECT_EQ(openWindowCount, 0);
}

TEST(OpenWindow, HidesThePointerWhileDrawing) {
  Toolkit toolkit;
  showPointer();
  // The counts are read after showPointer, so calls made during setup do not matter. Opening and
  // closing then add one hide and one show each, two of both in all.
  const int hidden = toolkit.machine.mouse().hideCalls();
  const int shown = toolkit.machine.mouse().showCalls();
  TextWindow window = openWindow(SaveBackground | 8, " Box ", 19, 9, 8, 43);
  closeWindow(std::move(window));
  EXPECT_EQ(toolkit.machine.mouse().hideCalls(), hidden + 2);
  EXPECT_EQ(toolkit.machine.mouse().showCalls(), shown + 2);
  EXPECT_TRUE(toolkit.machine.mouse().pointerVisible());
}

TEST(DrawFrame, OtherStylesDrawSingleLines) {
  Toolkit toolkit;
  // The frame keeps the same margins as a dialog's: one column free on the left, two on the right
  // and one row at the bottom of the 10 by 5 area.
  drawFrame(1, 1, 10, 5, 1);
  // Columns 2 to 8, rows 1 to 4.
  EXPECT_EQ(toolkit.machine.rowText(1, 1, 10), " \xDA\xC4\xC4\xC4\xC4\xC4\xBF  ");
  EXPECT_EQ(toolkit.machine.rowText(2, 1, 10), " \xB3     \xB3  ");
  EXPECT_EQ(toolkit.machine.rowText(3, 1, 10), " \xB3     \xB3  ");
  EXPECT_EQ(toolkit.machine.rowText(4, 1, 10), " \xC0\xC4\xC4\xC4\xC4\xC4\xD9  ");
  EXPECT_EQ(toolkit.machine.rowText(5, 1, 10), "          ");
}

TEST(SavedCells, ABufferTooSmallIsLeftAloneAndRestoresNothing) {
  Toolkit toolkit;
  paintPattern(toolkit.video());
  const ScreenPicture before = ScreenPicture::of(toolkit.video());
  std::array<std::uint8_t, 10> small{};
  // A region of 43 by 8 cells needs 692 bytes. With room for ten, saveCells writes nothing at all,
  // not even the header.
  saveCells(19, 9, 61, 16, small);
  EXPECT_EQ(small, (std::array<std::uint8_t, 10>{}));
  // A header that claims more cells than follow it.
  const std::array<std::uint8_t, 8> lying = {0x00, 0x2B, 0x00, 0x08, 'x', 0x4E, 'y', 0x4E};
  // The header announces 688 bytes of cells but only four follow. The two cells present are not
  // drawn either, so the size must be checked before the first write.
  restoreCells(19, 9, lying);
  EXPECT_TRUE(sameScreen(before, toolkit.video()));
}

TEST(SavedCells, RestoreTakesTheSizeFromTheHeaderAndThePlaceFromItsArguments) {
  Toolkit toolkit;
  paintPattern(toolkit.video());
  ScreenPicture expected = ScreenPicture::of(toolkit.video());
  // Four header bytes plus 3 by 2 cells of two bytes each, 16 in all, which is exactly what
  // saveCells needs for this region.
  std::array<std::uint8_t, 4 + 2 * 3 * 2> buffer{};
  saveCells(1, 1, 3, 2, buffer);
  restoreCells(70, 20, buffer);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Source and target do not overlap, so copying within the one picture still reads the
      // original pattern. The block from columns 1 to 3, rows 1 and 2, lands on columns 70 to 72,
      // rows 20 and 21.
      expected.at(20 + row, 70 + column) = expected.at(1 + row, 1 + column);
    }
  }
  EXPECT_TRUE(sameScreen(expected, toolkit.video()));
}

}  // namespace
}  // namespace install
