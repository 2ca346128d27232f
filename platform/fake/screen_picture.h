// The screen as a picture, for every test that looks at one: the visible
// characters as UTF-8 lines, the attributes as letters by a legend, and a
// whole 80x25 picture of cells to build the expected screen in and compare
// the video memory with, cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video.h"

namespace platform::fake {

// The visible rows as UTF-8 lines, the programs' code page 437 graphics shown
// as their box-drawing and block characters and any other byte outside
// printable ASCII as '?'; trailing blanks kept, each line ended by '\n'.
std::string screenPicture(const Video& video, int firstRow = 1, int lastRow = ScreenRows);

// The attributes of a rectangle, one letter per cell by `legend` (attribute
// byte, letter pairs); '?' for a byte the legend lacks.
std::string attributePicture(const Video& video, std::string_view legend, int firstRow, int lastRow,
                             int firstColumn = 1, int lastColumn = ScreenColumns);

class ScreenPicture {
 public:
  static ScreenPicture of(const Video& video);

  Cell& at(int row, int column);
  const Cell& at(int row, int column) const;
  // Characters from (row, column) on, all in one attribute.
  void text(int row, int column, std::string_view characters, std::uint8_t attribute);
  void fill(int left, int top, int right, int bottom, char character, std::uint8_t attribute);
  void repeat(int row, int left, int right, char character, std::uint8_t attribute);
  void dim(int row, int column);  // attribute AND 0x87
  // Double-line frame with its corners at (top, left) and (bottom, right).
  void frame(int left, int top, int right, int bottom, std::uint8_t attribute);

 private:
  std::array<Cell, ScreenRows * ScreenColumns> cells_{};
};

// Lists the first differing cells, with their place.
::testing::AssertionResult sameScreen(const ScreenPicture& expected, const Video& video);

// Fills every cell with a character and an attribute that vary from cell to
// cell (bright, background and blink bits included), through the text calls,
// so that a test sees what a drawing leaves of the screen under it.
void paintPattern(Video& video);

}  // namespace platform::fake
