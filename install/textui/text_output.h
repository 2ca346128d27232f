// Text on the screen: at a place in given colours, centred on a line, and as a
// TextItem that knows its place and whether it is highlighted.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace install {

struct TextItem {
  std::int16_t column = 0;      // 1-80
  std::int16_t row = 0;         // 1-25
  std::array<char, 60> text{};  // NUL-terminated, at most 59 characters
  std::uint8_t highlighted = 0;
};

// A TextItem with its text cut at 59 characters.
TextItem makeTextItem(std::int16_t column, std::int16_t row, std::string_view text,
                      std::uint8_t highlighted = 0);

// Texts end at their first NUL. The colours stay current afterwards.
void printAt(std::uint32_t background, std::uint16_t textColour, std::int16_t row,
             std::int16_t column, std::string_view text);
// At column (80 - length) / 2, in the current colours.
void printCentred(std::string_view text, std::int16_t row);
void drawTextItem(TextItem item);

}  // namespace install
