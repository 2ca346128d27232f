#include "driver/core/video_modes.h"

namespace driver::core {

void takeVirtualScreen(VirtualScreen& screen, std::uint8_t videoMode, TextSize text) {
  // Monochrome EGA and the modes the driver does not know: not drawn.
  screen = VirtualScreen{640, static_cast<std::int16_t>(videoMode == 0x0F ? 350 : 200), 1, 1,
                         PointerKind::None};
  if (videoMode <= 0x03 || videoMode == 0x07) {
    // Cells 8x8 in 80 columns, 16 wide in 40 (modes 0 and 1); as many rows
    // as the BIOS says, and columns past 80 where it says so.
    const std::uint8_t rows = text.rows == 0 ? 25 : text.rows;
    const bool wide = videoMode <= 1;
    const int columns = wide || text.columns < 80 ? 80 : text.columns;
    screen.width = static_cast<std::int16_t>(columns * 8);
    screen.height = static_cast<std::int16_t>(rows * 8);
    screen.cellWidth = static_cast<std::uint8_t>(wide ? 16 : 8);
    screen.cellHeight = 8;
    screen.pointer = PointerKind::Text;
    return;
  }
  // The graphics modes the pointer is drawn in: a virtual row a pixel row.
  const GraphicsLayout layout = graphicsLayoutOf(videoMode);
  if (layout.segment != 0) {
    screen.height = static_cast<std::int16_t>(layout.rows);
    screen.pointer = PointerKind::Graphics;
  }
}

bool changesVideoMode(std::uint16_t ax) {
  const unsigned function = ax >> 8, sub = ax & 0xFF;
  if (function == 0x00) return true;
  if (function == 0x11) return (sub & 0x0F) <= 4 && (sub >> 4) <= 2;
  return ax == 0x4F02;
}

// The modes drawn in and their layouts, looked up: in the resident driver
// fewer bytes than a switch over them (mode 5 is mode 4 without its colour
// burst).
constexpr std::uint8_t DrawnModes[] = {0x04, 0x06, 0x0D, 0x0E, 0x10, 0x11, 0x12, 0x13};
constexpr GraphicsLayout DrawnLayouts[] = {
    {0xB800, 80, 200, 2, 1, 1, true},  {0xB800, 80, 200, 1, 1, 0, true},
    {0xA000, 40, 200, 1, 4, 1, false}, {0xA000, 80, 200, 1, 4, 0, false},
    {0xA000, 80, 350, 1, 4, 0, false}, {0xA000, 80, 480, 1, 1, 0, false},
    {0xA000, 80, 480, 1, 4, 0, false}, {0xA000, 320, 200, 8, 1, 1, false},
};

GraphicsLayout graphicsLayoutOf(std::uint8_t videoMode) {
  if (videoMode == 0x05) videoMode = 0x04;
  for (unsigned i = 0; i < sizeof DrawnModes; ++i) {
    if (DrawnModes[i] == videoMode) return DrawnLayouts[i];
  }
  return GraphicsLayout{};
}

std::uint16_t rowOffset(const GraphicsLayout& layout, std::uint16_t y) {
  if (!layout.interleaved) return static_cast<std::uint16_t>(y * layout.bytesPerRow);
  return static_cast<std::uint16_t>((y & 1) * 0x2000 + (y >> 1) * layout.bytesPerRow);
}

MaskByte pointerByte(std::uint16_t screenMask, std::uint16_t cursorMask, std::uint8_t bitsPerPixel,
                     int firstPixel) {
  // Pixel by pixel from the byte's left, each bitsPerPixel bits; pixel p of
  // the pointer (0-15) takes bit 15 - p of the masks.
  std::uint8_t keep = 0, flipped = 0;
  const auto field = static_cast<std::uint8_t>((1u << bitsPerPixel) - 1);
  const std::uint8_t flip = bitsPerPixel == 8 ? 0x0F : field;
  auto p = static_cast<std::int16_t>(firstPixel);
  for (std::uint8_t k = 0; k < 8; k = static_cast<std::uint8_t>(k + bitsPerPixel), ++p) {
    keep = static_cast<std::uint8_t>(keep << bitsPerPixel);
    flipped = static_cast<std::uint8_t>(flipped << bitsPerPixel);
    const bool inside = static_cast<std::uint16_t>(p) <= 15;
    const std::uint16_t bit = inside ? static_cast<std::uint16_t>(0x8000u >> p) : std::uint16_t{0};
    if (!inside || (screenMask & bit) != 0) keep |= field;
    if ((cursorMask & bit) != 0) flipped |= flip;
  }
  return MaskByte{keep, flipped};
}

}  // namespace driver::core
