#include "driver/core/video_modes.h"

namespace driver::core {

VirtualScreen virtualScreenOf(std::uint8_t videoMode, TextSize text) {
  switch (videoMode) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x07: {
      // Cells 8x8 in 80 columns, 16 wide in 40 (modes 0 and 1); as many rows
      // as the BIOS says, and columns past 80 where it says so.
      const std::uint8_t rows = text.rows == 0 ? 25 : text.rows;
      const bool wide = videoMode <= 1;
      const int columns = wide || text.columns < 80 ? 80 : text.columns;
      return VirtualScreen{static_cast<std::int16_t>(columns * 8),
                           static_cast<std::int16_t>(rows * 8),
                           static_cast<std::uint8_t>(wide ? 16 : 8), 8, PointerKind::Text};
    }
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x0D:
    case 0x0E:
    case 0x13:
      return VirtualScreen{640, 200, 1, 1, PointerKind::Graphics};
    case 0x0F:
      return VirtualScreen{640, 350, 1, 1, PointerKind::None};  // monochrome EGA: not drawn
    case 0x10:
      return VirtualScreen{640, 350, 1, 1, PointerKind::Graphics};
    case 0x11:
    case 0x12:
      return VirtualScreen{640, 480, 1, 1, PointerKind::Graphics};
    default:
      return VirtualScreen{640, 200, 1, 1, PointerKind::None};
  }
}

bool changesVideoMode(std::uint16_t ax) {
  const unsigned function = ax >> 8, sub = ax & 0xFF;
  if (function == 0x00) return true;
  if (function == 0x11) return (sub & 0x0F) <= 4 && (sub >> 4) <= 2;
  return ax == 0x4F02;
}

GraphicsLayout graphicsLayoutOf(std::uint8_t videoMode) {
  switch (videoMode) {
    case 0x04:
    case 0x05:
      return GraphicsLayout{0xB800, 80, 200, 2, 1, 1, true};
    case 0x06:
      return GraphicsLayout{0xB800, 80, 200, 1, 1, 0, true};
    case 0x0D:
      return GraphicsLayout{0xA000, 40, 200, 1, 4, 1, false};
    case 0x0E:
      return GraphicsLayout{0xA000, 80, 200, 1, 4, 0, false};
    case 0x10:
      return GraphicsLayout{0xA000, 80, 350, 1, 4, 0, false};
    case 0x11:
      return GraphicsLayout{0xA000, 80, 480, 1, 1, 0, false};
    case 0x12:
      return GraphicsLayout{0xA000, 80, 480, 1, 4, 0, false};
    case 0x13:
      return GraphicsLayout{0xA000, 320, 200, 8, 1, 1, false};
    default:
      return GraphicsLayout{};
  }
}

std::uint16_t rowOffset(const GraphicsLayout& layout, std::uint16_t y) {
  if (!layout.interleaved) return static_cast<std::uint16_t>(y * layout.bytesPerRow);
  return static_cast<std::uint16_t>((y & 1) * 0x2000 + (y >> 1) * layout.bytesPerRow);
}

MaskByte pointerByte(std::uint16_t screenMask, std::uint16_t cursorMask, std::uint8_t bitsPerPixel,
                     int firstPixel) {
  // Pixel by pixel from the byte's left, each bitsPerPixel bits; the masks'
  // bits taken from their top as the pixels reach the pointer.
  MaskByte byte{0, 0};
  const auto field = static_cast<std::uint8_t>((1u << bitsPerPixel) - 1);
  const std::uint8_t flip = bitsPerPixel == 8 ? 0x0F : field;
  auto p = static_cast<std::int16_t>(firstPixel);
  if (p > 0) {
    screenMask = static_cast<std::uint16_t>(screenMask << p);
    cursorMask = static_cast<std::uint16_t>(cursorMask << p);
  }
  for (std::uint8_t k = 0; k < 8; k = static_cast<std::uint8_t>(k + bitsPerPixel), ++p) {
    byte.keep = static_cast<std::uint8_t>(byte.keep << bitsPerPixel);
    byte.flip = static_cast<std::uint8_t>(byte.flip << bitsPerPixel);
    if (p < 0 || p > 15) {
      byte.keep |= field;
      continue;
    }
    if ((screenMask & 0x8000) != 0) byte.keep |= field;
    if ((cursorMask & 0x8000) != 0) byte.flip |= flip;
    screenMask = static_cast<std::uint16_t>(screenMask << 1);
    cursorMask = static_cast<std::uint16_t>(cursorMask << 1);
  }
  return byte;
}

}  // namespace driver::core
