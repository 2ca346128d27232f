// The video modes as the mouse driver sees them, pure: the virtual screen
// positions are counted in, whether and how the pointer is drawn, and the
// graphics modes' memory layout with the pointer's masks over its bytes.
// The drawing itself (video memory, the graphics controller) is the
// resident driver's.
//
// Thread role: none; plain functions of their arguments.
#pragma once

#include <cstdint>

namespace driver::core {

// How the pointer is drawn in a mode.
enum class PointerKind : std::uint8_t {
  None,      // a mode the driver does not know: positions only, nothing drawn
  Text,      // a cell through the text masks
  Graphics,  // 16x16 pixels through the graphics masks
};

// The text screen's size as the BIOS data area gives it (rows, columns).
struct TextSize {
  std::uint8_t rows = 25;
  std::uint8_t columns = 80;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};

// The virtual screen of a video mode, in the driver's units.
struct VirtualScreen {
  std::int16_t width = 640;
  std::int16_t height = 200;
  std::uint8_t cellWidth = 8;  // positions are reported in whole cells of text
  std::uint8_t cellHeight = 8;
  PointerKind pointer = PointerKind::Text;
  friend bool operator==(const VirtualScreen&, const VirtualScreen&) = default;
};
// Into `screen` (the driver's state takes it without a copy), and by value.
void takeVirtualScreen(VirtualScreen& screen, std::uint8_t videoMode, TextSize text);
inline VirtualScreen virtualScreenOf(std::uint8_t videoMode, TextSize text = {}) {
  VirtualScreen screen;
  takeVirtualScreen(screen, videoMode, text);
  return screen;
}

// Whether an INT 10h call (its AX) changes the mode or the text screen's
// size: a mode set (00h), a character set loaded (1100h-1104h, 1110h-1114h,
// 1120h-1124h: the rows follow the font), a VESA mode set (4F02h).
bool changesVideoMode(std::uint16_t ax);

// A graphics mode's video memory.
struct GraphicsLayout {
  std::uint16_t segment = 0;      // 0: no graphics mode the driver draws in
  std::uint16_t bytesPerRow = 0;  // of one plane
  std::uint16_t rows = 0;         // pixel rows
  std::uint8_t bitsPerPixel = 1;  // 1, 2 (CGA's four colours) or 8 (one byte a pixel)
  std::uint8_t planes = 1;        // 4: EGA/VGA planes, each byte through the graphics controller
  std::uint8_t xShift = 0;        // pixel x = virtual x >> xShift
  bool interleaved = false;       // CGA: odd rows 2000h on
};
GraphicsLayout graphicsLayoutOf(std::uint8_t videoMode);

// The offset of pixel row y in a plane.
std::uint16_t rowOffset(const GraphicsLayout& layout, std::uint16_t y);
// Pixels a byte holds, and the bytes a pointer row of 16 pixels can cover.
inline unsigned pixelsPerByte(const GraphicsLayout& layout) { return 8u / layout.bitsPerPixel; }
inline unsigned spanBytes(const GraphicsLayout& layout) {
  return layout.bitsPerPixel == 8 ? 16u : 16u / pixelsPerByte(layout) + 1u;
}

// One byte of video memory under the pointer: becomes (byte & keep) ^ flip,
// in every plane. A pixel of the pointer where the screen mask is 0 is
// cleared, where the cursor mask is 1 inverted (in one byte a pixel: turned
// to colour 15's bits); pixels of the byte outside the pointer are kept.
struct MaskByte {
  std::uint8_t keep = 0xFF;
  std::uint8_t flip = 0;
};
// firstPixel: the pointer's pixel column (0-15) at the byte's leftmost pixel,
// negative or past 15 where the byte starts outside it.
MaskByte pointerByte(std::uint16_t screenMask, std::uint16_t cursorMask, std::uint8_t bitsPerPixel,
                     int firstPixel);

// The pointer's 16x16 screen and cursor masks, as function 09h takes them,
// with the hot spot.
struct GraphicsPointer {
  std::int16_t hotX = 0, hotY = 0;
  std::uint16_t screenMask[16] = {};
  std::uint16_t cursorMask[16] = {};
  friend bool operator==(const GraphicsPointer&, const GraphicsPointer&) = default;
};
// The arrow the driver starts with: hot spot at its tip, white with a black
// outline.
inline constexpr GraphicsPointer DefaultArrow = {
    0,
    0,
    {0x7FFF, 0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x01FF, 0x10FF,
     0x30FF, 0x787F, 0xF87F, 0xFCFF},
    {0x0000, 0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7C00, 0x6C00, 0x4600,
     0x0600, 0x0300, 0x0300, 0x0000},
};

}  // namespace driver::core
