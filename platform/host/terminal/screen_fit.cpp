/*
 * Decides from the video memory and the terminal's size whether the screen is shown whole, one
 * blank row short, or not at all.
 */
#include "platform/host/terminal/screen_fit.h"

namespace platform::host::terminal {
namespace {

bool blankRow(const Video& video, int row) {
  if (video.cursorVisible() && video.cursorRow() == row) return false;
  // The first cell sets the attribute that the rest of the row must share, since a change of
  // background shows even in blanks.
  const std::uint8_t attribute = video.cell(row, 1).attribute;
  for (int column = 1; column <= ScreenColumns; ++column) {
    const Cell cell = video.cell(row, column);
    const bool blank = cell.character == 0x00 || cell.character == 0x20 || cell.character == 0xFF;
    if (!blank || cell.attribute != attribute) return false;
  }
  return true;
}

}  // namespace

ScreenFit fitScreen(const Video& video, int terminalRows, int terminalColumns) {
  if (terminalColumns < ScreenColumns || terminalRows < ScreenRows - 1) return {};
  if (terminalRows >= ScreenRows) return {true, 0};
  for (int row = ScreenRows; row >= 1; --row) {
    if (blankRow(video, row)) return {true, row};
  }
  return {};
}

}  // namespace platform::host::terminal
