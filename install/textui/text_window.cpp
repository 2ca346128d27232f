/*
 * Draws pop-up windows straight onto the text screen and, on request, keeps the cells they cover.
 * openWindow settles the footprint, saves the cells under it, then draws panel, frame, shadow and
 * title in that order; closeWindow writes the saved cells back. Both hide the mouse pointer first
 * and show it last, so that it is neither saved with the cells nor drawn over. Overlapping windows
 * need closing in reverse order of opening, or old cells land on a window still open.
 */
#include "install/textui/text_window.h"

#include <new>
#include <string>

#include "install/events/event_ring.h"
#include "install/textui/screen.h"
#include "platform/cp437.h"
#include "platform/machine.h"

namespace install {
namespace {

struct FrameCharacters {
  char topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

using namespace platform::cp437;

constexpr FrameCharacters DoubleLines = {DoubleTopLeft,  DoubleHorizontal, DoubleTopRight,
                                         DoubleVertical, DoubleBottomLeft, DoubleBottomRight};
constexpr FrameCharacters SingleLines = {SingleTopLeft,  SingleHorizontal, SingleTopRight,
                                         SingleVertical, SingleBottomLeft, SingleBottomRight};
// Clears the three background bits and the text's intensity bit: bright white on blue, 0x1F,
// becomes grey on black, 0x07.
constexpr std::uint8_t DimMask = 0x87;  // blink and the low text bits stay

void writeAt(int row, int column, std::string_view text) {
  platform::video().setTextPosition(row, column);
  platform::video().writeText(text);
}

// A line of one first character, `middleCount` middle ones and one last.
void writeLine(int row, int column, char first, char middle, int middleCount, char last) {
  std::string line(1, first);
  if (middleCount > 0) line.append(static_cast<std::size_t>(middleCount), middle);
  line.push_back(last);
  writeAt(row, column, line);
}

void setColours(std::uint16_t text, std::uint32_t back) {
  platform::video().setTextColour(text);
  platform::video().setBackground(back);
}

void clearArea(int left, int top, int right, int bottom) {
  platform::Video& video = platform::video();
  video.setTextWindow(top, left, bottom, right);
  video.clear(platform::ClearArea::TextWindow);
  // Back to the full screen, or later output would stay tied to this rectangle.
  video.setTextWindow(1, 1, platform::ScreenRows, platform::ScreenColumns);
}

// `which` is 0 for the character and 1 for the attribute, the two bytes of a cell in screen
// memory.
std::uint8_t readCellByte(int row, int column, int which) {
  return platform::video().readByte(screenState.screenSegment,
                                    static_cast<std::uint16_t>(cellOffset(row, column) + which));
}

void writeCellByte(int row, int column, int which, std::uint8_t value) {
  platform::video().writeByte(screenState.screenSegment,
                              static_cast<std::uint16_t>(cellOffset(row, column) + which), value);
}

void dimCell(int row, int column) {
  writeCellByte(row, column, 1, static_cast<std::uint8_t>(readCellByte(row, column, 1) & DimMask));
}

std::int16_t orDefault(std::int16_t value, std::int16_t fallback) {
  return value == -1 ? fallback : value;
}

}  // namespace

std::size_t savedCellBytes(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2 + 4;
}

// The frame stands one column inside left and two inside right, and ends one row above bottom,
// which leaves room for the shadow. With left 10 and right 69 there are 55 horizontals, so the
// line with its corners runs from column 11 to 67.
void drawFrame(int left, int top, int right, int bottom, int style) {
  const FrameCharacters& box = style == DoubleFrame ? DoubleLines : SingleLines;
  const int horizontals = (right - 3) - (left + 2) + 1;
  writeLine(top, left + 1, box.topLeft, box.horizontal, horizontals, box.topRight);
  const std::string_view vertical(&box.vertical, 1);
  for (int row = top + 1; row <= bottom - 2; ++row) {
    writeAt(row, left + 1, vertical);
    writeAt(row, right - 2, vertical);
  }
  writeLine(bottom - 1, left + 1, box.bottomLeft, box.horizontal, horizontals, box.bottomRight);
}

// Half blocks make the shadow start half a row below the top and end half a row into the bottom.
// The bottom line begins with a space, which shifts the shadow one column to the right of the
// panel.
void drawBlockShadow(int left, int top, int right, int bottom) {
  writeAt(top, right, std::string_view(&LowerHalfBlock, 1));
  for (int row = top + 1; row <= bottom - 1; ++row)
    writeAt(row, right, std::string_view(&FullBlock, 1));
  std::string bottomLine(1, ' ');
  if (right > left) bottomLine.append(static_cast<std::size_t>(right - left), UpperHalfBlock);
  writeAt(bottom, left, bottomLine);
}

// Only attributes change, so the text under the shadow stays readable. The cells must still hold
// the background at this point.
void drawDimShadow(int left, int top, int right, int bottom) {
  for (int row = top + 1; row <= bottom - 1; ++row) {
    dimCell(row, right - 1);
    dimCell(row, right);
  }
  for (int column = left + 2; column <= right; ++column) dimCell(bottom, column);
}

void saveCells(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer) {
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  // Checked before anything is written, so a refused buffer keeps its old contents, header
  // included.
  if (width <= 0 || height <= 0 || buffer.size() < savedCellBytes(width, height)) return;
  buffer[0] = static_cast<std::uint8_t>(width >> 8);
  buffer[1] = static_cast<std::uint8_t>(width & 0xFF);
  buffer[2] = static_cast<std::uint8_t>(height >> 8);
  buffer[3] = static_cast<std::uint8_t>(height & 0xFF);
  std::size_t at = 4;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      buffer[at++] = readCellByte(row, column, 0);
      buffer[at++] = readCellByte(row, column, 1);
    }
  }
}

void restoreCells(int left, int top, std::span<const std::uint8_t> buffer) {
  if (buffer.size() < 4) return;
  // The size comes from the header, not from the caller: bytes 1 and 44 give a width of 300. The
  // second size check then makes sure that many cells are really there.
  const int width = buffer[0] << 8 | buffer[1];
  const int height = buffer[2] << 8 | buffer[3];
  if (buffer.size() < savedCellBytes(width, height)) return;
  std::size_t at = 4;
  for (int row = top; row < top + height; ++row) {
    for (int column = left; column < left + width; ++column) {
      writeCellByte(row, column, 0, buffer[at++]);
      writeCellByte(row, column, 1, buffer[at++]);
    }
  }
}

TextWindow openWindow(std::uint16_t flags, std::string_view title, std::int16_t column,
                      std::int16_t row, std::int16_t height, std::int16_t width) {
  hidePointer();
  TextWindow window;
  window.column = orDefault(column, 10);
  window.row = orDefault(row, 10);
  window.height = orDefault(height, 5);
  window.width = orDefault(width, 60);
  // Without a NUL find returns npos, and the minimum falls to 59. The array starts zeroed, so the
  // last byte is left as terminator.
  const std::string_view shownTitle =
      title.substr(0, std::min(title.find('\0'), window.title.size() - 1));
  shownTitle.copy(window.title.data(), shownTitle.size());
  // A count, not a lasting identity: with windows 1 and 2 open, closing 1 and opening another
  // gives a second number 2.
  window.number = ++openWindowCount;
  window.flags = flags;
  const int left = window.column, top = window.row;
  // Edges are inclusive: column 10 with width 60 ends at 69, row 10 with height 5 at 14.
  const int right = left + window.width - 1, bottom = top + window.height - 1;

  // Has to come before any drawing, while the screen still shows what the window will cover.
  if ((flags & SaveBackground) != 0) {
    const std::size_t bytes = savedCellBytes(window.width, window.height);
    // The nothrow form gives null when memory runs out, so a window can still open without its
    // background. The default 60 by 5 window needs 604 bytes.
    window.savedCells.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (window.savedCells) {
      saveCells(left, top, right, bottom, std::span(window.savedCells.get(), bytes));
    } else {
      window.saveFailed = 1;  // drawn all the same; closing restores nothing
    }
  }

  const ColourScheme& scheme = colourScheme;
  const bool dialogLook = (flags & BlockShadow) != 0;
  if (dialogLook) {
    setColours(scheme.dialogText, scheme.dialogBack);
    clearArea(left, top, right, bottom);
    setColours(scheme.dialogFrameText, scheme.dialogFrameBack);
    drawFrame(left, top, right, bottom, DoubleFrame);
    setColours(scheme.dialogShadowText, scheme.dialogShadowBack);
    drawBlockShadow(left, top, right, bottom);
  } else {
    setColours(scheme.noticeText, scheme.noticeBack);
    // The two right columns and the bottom row are left uncleared, because drawDimShadow darkens
    // what is already there. Passing right - 1 to drawFrame puts its right side at right - 3, one
    // column inside the panel's edge.
    clearArea(left, top, right - 2, bottom - 1);
    drawFrame(left, top, right - 1, bottom, DoubleFrame);
    drawDimShadow(left, top, right, bottom);
  }

  if (!shownTitle.empty()) {
    const int titleColumn = left + 4;
    const int length = static_cast<int>(shownTitle.size());
    if (dialogLook) {
      setColours(scheme.dialogTitleText, scheme.dialogTitleBack);
    } else {
      setColours(scheme.noticeTitleText, scheme.noticeTitleBack);
    }
    writeAt(top, titleColumn, shownTitle);
    if ((flags & HotTitleLetter) != 0) {
      // Only the text colour changes, so the letter keeps the title's background. In "press Enter"
      // the capital is at index 6 and is rewritten six columns after the title's start.
      const std::size_t capital = shownTitle.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
      if (capital != std::string_view::npos) {
        platform::video().setTextColour(scheme.hotLetterText);
        writeAt(top, titleColumn + static_cast<int>(capital), shownTitle.substr(capital, 1));
      }
    }
    if (dialogLook) {
      setColours(scheme.dialogTitleShadowText, scheme.dialogTitleShadowBack);
    } else {
      setColours(scheme.noticeTitleShadowText, scheme.noticeTitleShadowBack);
    }
    // The title gets its own shadow: a half block just after its last character and a line of them
    // in the row below. With these two rows the full-block loop runs zero times.
    drawBlockShadow(titleColumn, top, titleColumn + length, top + 1);
  }
  showPointer();
  return window;
}

void closeWindow(TextWindow window) {
  hidePointer();
  // A window opened without SaveBackground, or whose allocation failed, has nothing to put back
  // and stays on the screen until something draws over it.
  if ((window.flags & SaveBackground) != 0 && window.saveFailed == 0 && window.savedCells) {
    restoreCells(window.column, window.row,
                 std::span<const std::uint8_t>(window.savedCells.get(),
                                               savedCellBytes(window.width, window.height)));
    window.savedCells.reset();
  }
  --openWindowCount;
  showPointer();
}

}  // namespace install
