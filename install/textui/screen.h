// The bottom layer of the text window toolkit: adapter detection, the colour
// scheme, the visible page's place in the screen buffer, the cursor and the
// desktop. Everything draws through platform::video().
//
// Module state, program code only (the tick handler never draws).
#pragma once

#include <cstdint>

namespace install {

struct ScreenState {
  std::uint16_t screenSegment = 0;     // 0xB800 colour, 0xB000 monochrome
  std::uint16_t pageOffset = 0;        // of the visible page, from 0040:004E
  std::uint16_t savedCursorShape = 0;  // start line high byte, end line low byte
};

// Text colours 0-31 (16-31 blink), backgrounds 0-7.
struct ColourScheme {
  std::uint16_t dialogText = 0;
  std::uint32_t dialogBack = 0;
  std::uint16_t dialogFrameText = 0;
  std::uint32_t dialogFrameBack = 0;
  std::uint16_t dialogShadowText = 0;
  std::uint32_t dialogShadowBack = 0;
  std::uint16_t dialogTitleText = 0;
  std::uint32_t dialogTitleBack = 0;
  std::uint16_t dialogTitleShadowText = 0;
  std::uint32_t dialogTitleShadowBack = 0;
  std::uint16_t noticeText = 0;
  std::uint32_t noticeBack = 0;
  std::uint16_t noticeTitleText = 0;
  std::uint32_t noticeTitleBack = 0;
  std::uint16_t noticeTitleShadowText = 0;
  std::uint32_t noticeTitleShadowBack = 0;
  std::uint16_t highlightText = 0;
  std::uint32_t highlightBack = 0;
  std::uint16_t desktopText = 0;
  std::uint32_t desktopBack = 0;
  std::uint16_t hotLetterText = 0;
};

extern const ColourScheme colourAdapterScheme;
extern const ColourScheme monochromeAdapterScheme;

extern ScreenState screenState;
extern ColourScheme colourScheme;
// Raised by openWindow, lowered by closeWindow; nothing else reads it.
extern std::int16_t openWindowCount;

inline constexpr std::uint16_t HiddenCursorShape = 0x2001;

void initScreen();
void clearDesktop();
void hideCursor();
void restoreCursor();

// Byte offset of a cell's character in the screen buffer (its attribute is the
// next byte); row and column 1-based.
std::uint16_t cellOffset(int row, int column);

}  // namespace install
