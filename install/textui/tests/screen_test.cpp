/*
 * Checks how initScreen sets up the shared screen state, colour scheme and counts from the adapter
 * it finds, and how the cursor and desktop calls then use them. These tests bind a HeadlessMachine
 * by hand instead of using Toolkit, whose constructor already calls initScreen and would leave no
 * chance to prepare the machine. The usual order is to build the machine, bind it, set a starting
 * state, call initScreen and inspect the result. screenState, colourScheme and openWindowCount
 * outlive a single machine, so each test relies on its own initScreen call to reset them.
 */
#include "install/textui/screen.h"

#include <gtest/gtest.h>

#include "install/events/hot_zones.h"
#include "toolkit_fixture.h"

namespace install {
namespace {

using platform::fake::HeadlessMachine;
using platform::fake::HeadlessOptions;

TEST(InitScreen, ModeSevenIsMonochromeEveryOtherModeColour) {
  struct Case {
    std::uint8_t mode;
    std::uint16_t segment;
    std::uint8_t modeAfter;
    bool monochromeScheme;
  };
  // Mode 7 selects segment 0xB000 and the monochrome scheme. The others select 0xB800 and keep
  // their mode number, even 0x13; they are not switched to mode 3.
  const Case cases[] = {
      {7, 0xB000, 7, true},  {3, 0xB800, 3, false},       {2, 0xB800, 2, false},
      {1, 0xB800, 1, false}, {0x13, 0xB800, 0x13, false},
  };
  for (const Case& c : cases) {
    HeadlessOptions options;
    options.videoMode = c.mode;
    HeadlessMachine machine(options);
    platform::MachineBinding binding(machine.machine());
    // Set before initScreen, which is when the shape is saved.
    machine.video().setCursorShape(0x0405);
    initScreen();
    EXPECT_EQ(screenState.screenSegment, c.segment) << int{c.mode};
    EXPECT_EQ(machine.video().videoMode(), c.modeAfter) << int{c.mode};
    // This holds for mode 7 too, where the live shape changes, so the shape has to be read before
    // the switch of mode.
    EXPECT_EQ(screenState.savedCursorShape, 0x0405) << int{c.mode};
    // Only the monochrome switch resets the BIOS cursor shape.
    EXPECT_EQ(machine.video().cursorShape() == 0x0405, !c.monochromeScheme) << int{c.mode};
    EXPECT_EQ(colourScheme.dialogBack, c.monochromeScheme ? 7u : 3u) << int{c.mode};
  }
}

TEST(InitScreen, FillsBothColumnsOfTheScheme) {
  // Backgrounds are 32-bit members and text colours 16-bit ones, so they need different pointer
  // types. Each row fills one of the two pointers and leaves the other null.
  struct Field {
    const char* name;
    std::uint32_t ColourScheme::*back;
    std::uint16_t ColourScheme::*text;
    std::uint32_t colour;
    std::uint32_t monochrome;
  };
  // A background and a text colour combine into one attribute byte, background in the high half:
  // noticeBack 4 with noticeText 14 gives 0x4E, and dialogBack 3 with dialogText 8 gives 0x38. The
  // window and text tests expect these bytes, so a change here must be carried over to them.
  const Field fields[] = {
      {"dialogText", nullptr, &ColourScheme::dialogText, 8, 0},
      {"dialogBack", &ColourScheme::dialogBack, nullptr, 3, 7},
      {"dialogFrameText", nullptr, &ColourScheme::dialogFrameText, 1, 0},
      {"dialogFrameBack", &ColourScheme::dialogFrameBack, nullptr, 3, 7},
      {"dialogShadowText", nullptr, &ColourScheme::dialogShadowText, 1, 0},
      {"dialogShadowBack", &ColourScheme::dialogShadowBack, nullptr, 0, 0},
      {"dialogTitleText", nullptr, &ColourScheme::dialogTitleText, 3, 0},
      {"dialogTitleBack", &ColourScheme::dialogTitleBack, nullptr, 1, 7},
      {"dialogTitleShadowText", nullptr, &ColourScheme::dialogTitleShadowText, 8, 0},
      {"dialogTitleShadowBack", &ColourScheme::dialogTitleShadowBack, nullptr, 3, 7},
      {"noticeText", nullptr, &ColourScheme::noticeText, 14, 7},
      {"noticeBack", &ColourScheme::noticeBack, nullptr, 4, 0},
      {"noticeTitleText", nullptr, &ColourScheme::noticeTitleText, 0, 0},
      {"noticeTitleBack", &ColourScheme::noticeTitleBack, nullptr, 2, 7},
      {"noticeTitleShadowText", nullptr, &ColourScheme::noticeTitleShadowText, 8, 0},
      {"noticeTitleShadowBack", &ColourScheme::noticeTitleShadowBack, nullptr, 4, 0},
      {"highlightText", nullptr, &ColourScheme::highlightText, 7, 7},
      {"highlightBack", &ColourScheme::highlightBack, nullptr, 4, 0},
      {"desktopText", nullptr, &ColourScheme::desktopText, 7, 7},
      {"desktopBack", &ColourScheme::desktopBack, nullptr, 0, 0},
      {"hotLetterText", nullptr, &ColourScheme::hotLetterText, 15, 15},
  };
  // Both passes fill the same global scheme. The monochrome pass starts from the colour values, so
  // a field that initScreen failed to set would keep its old number and show up wherever the two
  // columns differ.
  for (const bool monochromeAdapter : {false, true}) {
    HeadlessOptions options;
    options.videoMode = monochromeAdapter ? platform::MonochromeTextMode : platform::ColourTextMode;
    HeadlessMachine machine(options);
    platform::MachineBinding binding(machine.machine());
    initScreen();
    for (const Field& f : fields) {
      const std::uint32_t value = f.back != nullptr ? colourScheme.*f.back : colourScheme.*f.text;
      EXPECT_EQ(value, monochromeAdapter ? f.monochrome : f.colour)
          << f.name << (monochromeAdapter ? " (monochrome)" : " (colour)");
    }
  }
}

TEST(InitScreen, ClearsToTheDesktopAndResetsTheCounts) {
  HeadlessMachine machine;
  platform::MachineBinding binding(machine.machine());
  testing_support::paintPattern(machine.video());
  // Text colour 14 and background 5 are chosen to differ from the desktop's 7 and 0. The expected
  // 0x0E thus shows that the background was replaced and the text colour was not.
  machine.video().setTextColour(14);
  machine.video().setBackground(5);
  // Two zones and a window count of 4 give initScreen something to reset.
  addHotZone(9, 0, 0, 10, 10);
  addHotZone(9, 0, 0, 10, 10);
  openWindowCount = 4;
  initScreen();
  for (int row = 1; row <= platform::ScreenRows; ++row) {
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
      // The background is the desktop's; the text colour is left as it was.
      ASSERT_EQ(machine.video().cell(row, column), (platform::Cell{' ', 0x0E}))
          << row << "," << column;
    }
  }
  EXPECT_EQ(openWindowCount, 0);
  // With the table emptied, the next zone gets index 0 again; the two added above would otherwise
  // still come before it.
  EXPECT_EQ(addHotZone(9, 0, 0, 10, 10), 0);
  // The zone table is shared by the whole program, so the zone is taken out again before another
  // test runs.
  removeHotZones(9);
}

TEST(InitScreen, TakesThePageOffsetFromTheBios) {
  HeadlessMachine machine(testing_support::pageOffset(0x0FA0));
  platform::MachineBinding binding(machine.machine());
  initScreen();
  EXPECT_EQ(screenState.pageOffset, 0x0FA0);
  // An offset is the page start plus two bytes for each cell before the wanted one. Cell (2, 1)
  // has 80 cells before it, hence 160, and (25, 80) has 1999, hence 3998.
  EXPECT_EQ(cellOffset(1, 1), 0x0FA0);
  EXPECT_EQ(cellOffset(2, 1), 0x0FA0 + 160);
  EXPECT_EQ(cellOffset(25, 80), 0x0FA0 + 3998);
  // A byte written there is the visible cell.
  machine.video().writeByte(screenState.screenSegment, cellOffset(3, 5), 'Q');
  // The attribute is the byte after the character. For (3, 5) the pair lies 328 and 329 bytes into
  // the page.
  machine.video().writeByte(screenState.screenSegment, cellOffset(3, 5) + 1, 0x1E);
  EXPECT_EQ(machine.video().cell(3, 5), (platform::Cell{'Q', 0x1E}));
}

TEST(Cursor, HideThenRestoreBringsBackTheShapeReadAtStart) {
  // Two different shapes, so that a restoreCursor that wrote a fixed value would fail one of the
  // passes.
  for (const std::uint16_t shape : {std::uint16_t{0x0D0E}, std::uint16_t{0x0607}}) {
    HeadlessMachine machine;
    platform::MachineBinding binding(machine.machine());
    machine.video().setCursorShape(shape);
    initScreen();
    hideCursor();
    EXPECT_EQ(machine.video().cursorShape(), 0x2001);
    EXPECT_FALSE(machine.video().cursorVisible());
    restoreCursor();
    EXPECT_EQ(machine.video().cursorShape(), shape);
  }
}

TEST(ClearDesktop, LeavesTheDesktopColoursCurrent) {
  for (const HeadlessOptions& options : {HeadlessOptions{}, testing_support::monochrome()}) {
    HeadlessMachine machine(options);
    platform::MachineBinding binding(machine.machine());
    initScreen();
    testing_support::paintPattern(machine.video());
    // These colours and the pattern are set after initScreen, so the blanks and the 0x07 seen
    // below can only come from clearDesktop. Unlike initScreen, it is expected to replace the text
    // colour as well; both schemes have desktop text 7 on background 0.
    machine.video().setTextColour(30);
    machine.video().setBackground(6);
    clearDesktop();
    EXPECT_EQ(machine.video().textAttribute(), 0x07);
    for (int row = 1; row <= platform::ScreenRows; ++row) {
      for (int column = 1; column <= platform::ScreenColumns; ++column) {
        ASSERT_EQ(machine.video().cell(row, column), (platform::Cell{' ', 0x07}));
      }
    }
  }
}

}  // namespace
}  // namespace install
