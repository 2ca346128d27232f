/*
 * Prepares the text screen and holds the state that drawing code shares: the active colours, the
 * screen segment, the page offset and the cursor shape found at the start. initScreen has to run
 * first, because until then the colours are all zero and the offset and cursor shape are unset.
 * The other functions then work from that state.
 */
#include "install/textui/screen.h"

#include "install/events/hot_zones.h"
#include "platform/machine.h"

namespace install {

// The numbers are text attributes in two halves: dialogText 8 on dialogBack 3 makes the attribute
// byte 3 * 16 + 8 = 0x38.
const ColourScheme colourAdapterScheme = {
    .dialogText = 8,
    .dialogBack = 3,
    .dialogFrameText = 1,
    .dialogFrameBack = 3,
    .dialogShadowText = 1,
    .dialogShadowBack = 0,
    .dialogTitleText = 3,
    .dialogTitleBack = 1,
    .dialogTitleShadowText = 8,
    .dialogTitleShadowBack = 3,
    .noticeText = 14,
    .noticeBack = 4,
    .noticeTitleText = 0,
    .noticeTitleBack = 2,
    .noticeTitleShadowText = 8,
    .noticeTitleShadowBack = 4,
    .highlightText = 7,
    .highlightBack = 4,
    .desktopText = 7,
    .desktopBack = 0,
    .hotLetterText = 15,
};

// Dialogs are told from notices by reversal, 0 on 7 against 7 on 0, as there are no hues to do it.
// Only the hot letter uses another value, the bright 15.
const ColourScheme monochromeAdapterScheme = {
    .dialogText = 0,
    .dialogBack = 7,
    .dialogFrameText = 0,
    .dialogFrameBack = 7,
    .dialogShadowText = 0,
    .dialogShadowBack = 0,
    .dialogTitleText = 0,
    .dialogTitleBack = 7,
    .dialogTitleShadowText = 0,
    .dialogTitleShadowBack = 7,
    .noticeText = 7,
    .noticeBack = 0,
    .noticeTitleText = 0,
    .noticeTitleBack = 7,
    .noticeTitleShadowText = 0,
    .noticeTitleShadowBack = 0,
    .highlightText = 7,
    .highlightBack = 0,
    .desktopText = 7,
    .desktopBack = 0,
    .hotLetterText = 15,
};

ScreenState screenState;
ColourScheme colourScheme;
std::int16_t openWindowCount = 0;

void initScreen() {
  platform::Video& video = platform::video();
  const bool monochrome = video.videoMode() == platform::MonochromeTextMode;
  // Read before the mode is set, so that restoreCursor brings back the shape the program was
  // started with. For the same reason initScreen belongs before any hideCursor.
  screenState.savedCursorShape = video.cursorShape();
  if (monochrome) {
    video.setMonochromeMode();
    screenState.screenSegment = platform::MonochromeSegment;
    colourScheme = monochromeAdapterScheme;
  } else {
    screenState.screenSegment = platform::ColourSegment;
    colourScheme = colourAdapterScheme;
  }
  screenState.pageOffset = video.biosPageOffset();
  // Both counts start over, so windows and hot zones from before this call are forgotten, not
  // closed.
  openWindowCount = 0;
  resetHotZoneCount();
  video.setBackground(colourScheme.desktopBack);
  video.clear(platform::ClearArea::WholeScreen);
}

void clearDesktop() {
  platform::Video& video = platform::video();
  video.setBackground(colourScheme.desktopBack);
  video.setTextColour(colourScheme.desktopText);
  video.clear(platform::ClearArea::WholeScreen);
}

void hideCursor() { platform::video().setCursorShape(HiddenCursorShape); }

void restoreCursor() { platform::video().setCursorShape(screenState.savedCursorShape); }

std::uint16_t cellOffset(int row, int column) {
  // Two bytes a cell, counted from the visible page. With 80 columns and a page offset of 0, row
  // 12, column 25 gives (11 * 80 + 24) * 2 = 1808. Nothing is checked here: the caller keeps row
  // and column on the screen.
  return static_cast<std::uint16_t>(screenState.pageOffset +
                                    ((row - 1) * platform::ScreenColumns + (column - 1)) * 2);
}

}  // namespace install
