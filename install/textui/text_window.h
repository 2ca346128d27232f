// Pop-up windows: a framed panel with a title and a shadow, optionally saving
// the cells it covers and giving them back when closed.
//
// Ownership: a TextWindow is move-only and owns its saved-cell buffer;
// closeWindow takes it by value (std::move it in), restores and frees the
// buffer, and a window dropped unclosed just frees it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace install {

inline constexpr std::uint16_t BlockShadow = 1;      // dialog look; else the notice look
inline constexpr std::uint16_t SaveBackground = 2;   // save covered cells, restore at close
inline constexpr std::uint16_t HotTitleLetter = 16;  // first capital of the title in hotLetterText
// Draws nothing different: every window of the installer carries it, and it
// stays in TextWindow::flags as passed.
inline constexpr std::uint16_t InstallerWindow = 8;

inline constexpr int DoubleFrame = 2;  // any other style draws single lines

struct TextWindow {
  std::array<char, 60> title{};  // NUL-terminated, at most 59 characters
  std::int16_t number = 0;       // open-window count after this open
  std::uint16_t flags = 0;
  std::int16_t column = 0;  // footprint, shadow included, after defaults
  std::int16_t row = 0;
  std::int16_t height = 0;
  std::int16_t width = 0;
  // Header: width, height (16-bit big-endian), then the cells row by row,
  // character and attribute as in the screen buffer.
  std::unique_ptr<std::uint8_t[]> savedCells;
  std::uint8_t saveFailed = 0;
};

// width x height x 2 + 4.
std::size_t savedCellBytes(int width, int height);

// -1 in column, row, height or width stands for 10, 10, 5 and 60.
TextWindow openWindow(std::uint16_t flags, std::string_view title, std::int16_t column,
                      std::int16_t row, std::int16_t height, std::int16_t width);
void closeWindow(TextWindow window);

// Drawing steps; left, top, right, bottom are screen columns and rows.
void drawFrame(int left, int top, int right, int bottom, int style);
void drawBlockShadow(int left, int top, int right, int bottom);
void drawDimShadow(int left, int top, int right, int bottom);
// A buffer too small for the rectangle (or its own header) is left alone.
void saveCells(int left, int top, int right, int bottom, std::span<std::uint8_t> buffer);
void restoreCells(int left, int top, std::span<const std::uint8_t> buffer);

}  // namespace install
