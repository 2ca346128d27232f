/*
 * Reads a Video cell by cell, as text or as a copy that a test can alter and compare back. Rows
 * and columns count from 1 everywhere, and indexOf turns them into a place in the row-major array
 * of a ScreenPicture. The drawing methods write through at, so a place beyond the array throws
 * instead of touching other memory. sameScreen sets the finished picture against the live video,
 * while paintPattern is the one function here that writes to the video.
 */
#include "platform/fake/screen_picture.h"

#include <cstdio>
#include <utility>

#include "platform/cp437.h"

namespace platform::fake {
namespace {

// (1, 1) gives 0, (2, 1) gives 80 and (25, 80) gives 1999. The column has no check of its own: (1,
// 81) gives 80 too, the first cell of row 2.
std::size_t indexOf(int row, int column) {
  return static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1));
}

// The graphics the pictures show, by their code page 437 byte.
constexpr std::pair<char, std::string_view> Glyphs[] = {
    {cp437::LightShade, "\u2591"},       {cp437::DoubleVertical, "\u2551"},
    {cp437::DoubleTopRight, "\u2557"},   {cp437::DoubleBottomRight, "\u255D"},
    {cp437::DoubleBottomLeft, "\u255A"}, {cp437::DoubleTopLeft, "\u2554"},
    {cp437::DoubleHorizontal, "\u2550"}, {cp437::FullBlock, "\u2588"},
    {cp437::LowerHalfBlock, "\u2584"},   {cp437::UpperHalfBlock, "\u2580"},
    {cp437::SmallSquare, "\u25A0"},
};

}  // namespace

// Each graphic takes three bytes in UTF-8, so a byte offset in a line is not a column once a
// graphic stands before it.
std::string screenPicture(const Video& video, int firstRow, int lastRow) {
  std::string picture;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const std::uint8_t c = video.cell(row, column).character;
      std::string_view shown;
      for (const auto& [byte, glyph] : Glyphs) {
        // Both sides must be unsigned: where char is signed, a table byte above 0x7F is negative
        // and would not equal the cell's value.
        if (static_cast<std::uint8_t>(byte) == c) shown = glyph;
      }
      if (!shown.empty()) {
        picture += shown;
      } else {
        picture += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
      }
    }
    picture += '\n';
  }
  return picture;
}

std::string attributePicture(const Video& video, std::string_view legend, int firstRow, int lastRow,
                             int firstColumn, int lastColumn) {
  std::string picture;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const std::uint8_t attribute = video.cell(row, column).attribute;
      char letter = '?';
      // Steps over whole pairs, so an odd byte at the end of the legend is ignored. The loop
      // doesn't stop at a match: if an attribute is listed twice, the later letter wins.
      for (std::size_t i = 0; i + 1 < legend.size(); i += 2) {
        if (static_cast<std::uint8_t>(legend[i]) == attribute) letter = legend[i + 1];
      }
      picture += letter;
    }
    picture += '\n';
  }
  return picture;
}

// Takes a snapshot: later drawing on the video doesn't change the picture.
ScreenPicture ScreenPicture::of(const Video& video) {
  ScreenPicture picture;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      picture.at(row, column) = video.cell(row, column);
    }
  }
  return picture;
}

Cell& ScreenPicture::at(int row, int column) { return cells_.at(indexOf(row, column)); }

const Cell& ScreenPicture::at(int row, int column) const { return cells_.at(indexOf(row, column)); }

// Characters past column 80 go on in the next row; past the last cell of row 25 at throws.
void ScreenPicture::text(int row, int column, std::string_view characters, std::uint8_t attribute) {
  for (const char c : characters) at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
}

// All four edges are included; with right below left or bottom below top nothing is written.
void ScreenPicture::fill(int left, int top, int right, int bottom, char character,
                         std::uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) repeat(row, left, right, character, attribute);
}

void ScreenPicture::repeat(int row, int left, int right, char character, std::uint8_t attribute) {
  for (int column = left; column <= right; ++column) {
    at(row, column) = Cell{static_cast<std::uint8_t>(character), attribute};
  }
}

// Keeps the blink bit and the three low colour bits, and clears the background and the bright bit:
// 0x1F becomes 0x07, 0x9E becomes 0x86.
void ScreenPicture::dim(int row, int column) {
  at(row, column).attribute = static_cast<std::uint8_t>(at(row, column).attribute & 0x87);
}

// Draws the border only, so the cells inside keep what they had and a fill may come before or
// after on the inner area.
void ScreenPicture::frame(int left, int top, int right, int bottom, std::uint8_t attribute) {
  using namespace cp437;
  repeat(top, left, left, DoubleTopLeft, attribute);
  repeat(top, left + 1, right - 1, DoubleHorizontal, attribute);
  repeat(top, right, right, DoubleTopRight, attribute);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    repeat(row, left, left, DoubleVertical, attribute);
    repeat(row, right, right, DoubleVertical, attribute);
  }
  repeat(bottom, left, left, DoubleBottomLeft, attribute);
  repeat(bottom, left + 1, right - 1, DoubleHorizontal, attribute);
  repeat(bottom, right, right, DoubleBottomRight, attribute);
}

::testing::AssertionResult sameScreen(const ScreenPicture& expected, const Video& video) {
  std::string differences;
  int count = 0;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell want = expected.at(row, column);
      const Cell got = video.cell(row, column);
      if (want == got) continue;
      // The count runs on past the twelve listed cells, so the message still gives the full
      // number.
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

// The character runs from '!' to 'z' and so is never a blank: cell (1, 1) gets ')' in attribute
// 0x30.
void paintPattern(Video& video) {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const char character = static_cast<char>('!' + (row * 7 + column) % 90);
      video.setTextAttribute(static_cast<std::uint8_t>((row * 37 + column * 11) & 0xFF));
      // Set anew for each cell, so the pattern doesn't depend on where writeText leaves the
      // position at the end of a row.
      video.setTextPosition(row, column);
      video.writeText(std::string_view(&character, 1));
    }
  }
}

}  // namespace platform::fake
