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

// Text up to its first NUL, all of it when it has none.
constexpr std::string_view untilNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// A TextItem with its text cut at 59 characters. Compiled in place, so that
// the screens' own items are data and not start-up code.
constexpr TextItem makeTextItem(std::int16_t column, std::int16_t row, std::string_view text,
                                std::uint8_t highlighted = 0) {
  TextItem item{column, row, {}, highlighted};
  untilNul(text).substr(0, item.text.size() - 1).copy(item.text.data(), item.text.size() - 1);
  return item;
}

// Texts end at their first NUL. The colours stay current afterwards.
void printAt(std::uint32_t background, std::uint16_t textColour, std::int16_t row,
             std::int16_t column, std::string_view text);
// At column (80 - length) / 2, in the current colours.
void printCentred(std::string_view text, std::int16_t row);
void drawTextItem(const TextItem& item);

}  // namespace install
