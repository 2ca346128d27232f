/*
 * Checks the video mode functions against tables of literal values: where a graphics mode's rows
 * lie in memory, how the pointer's masks fall on a screen byte, and which INT 10h calls change the
 * screen. The layout test also ties graphicsLayoutOf to virtualScreenOf, since virtual positions
 * must map onto the pixels of the same mode. The functions keep no state, so rows and tests can
 * stand in any order.
 */
#include "driver/core/video_modes.h"

#include <gtest/gtest.h>

namespace driver::core {
namespace {

TEST(VideoModes, GraphicsLayoutsAndTheirRows) {
  struct Row {
    std::uint8_t mode;
    std::uint16_t segment;
    std::uint8_t bitsPerPixel, planes, xShift;
    unsigned span;
    std::uint16_t lastRow, lastRowOffset;  // the offset of the mode's last pixel row
  };
  const Row rows[] = {
      {0x04, 0xB800, 2, 1, 1, 5, 199, 0x2000 + 99 * 80}, {0x05, 0xB800, 2, 1, 1, 5, 198, 99 * 80},
      {0x06, 0xB800, 1, 1, 0, 3, 199, 0x2000 + 99 * 80}, {0x0D, 0xA000, 1, 4, 1, 3, 199, 199 * 40},
      {0x0E, 0xA000, 1, 4, 0, 3, 199, 199 * 80},         {0x10, 0xA000, 1, 4, 0, 3, 349, 349 * 80},
      {0x11, 0xA000, 1, 1, 0, 3, 479, 479 * 80},         {0x12, 0xA000, 1, 4, 0, 3, 479, 479 * 80},
      {0x13, 0xA000, 8, 1, 1, 16, 199, 199 * 320},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(int{row.mode});
    const GraphicsLayout layout = graphicsLayoutOf(row.mode);
    EXPECT_EQ(layout.segment, row.segment);
    EXPECT_EQ(layout.bitsPerPixel, row.bitsPerPixel);
    EXPECT_EQ(layout.planes, row.planes);
    EXPECT_EQ(layout.xShift, row.xShift);
    // A 16-pixel row may start inside a byte and so touch one more: 16 / 8 + 1 = 3, or 16 / 4 + 1
    // = 5 at two bits a pixel. At a byte a pixel it covers exactly 16.
    EXPECT_EQ(spanBytes(layout), row.span);
    // Interleaved modes put odd rows 0x2000 further on: row 199 is 0x2000 + 99 * 80. Mode 5 is
    // asked for row 198 instead, so the even half is covered too.
    EXPECT_EQ(rowOffset(layout, row.lastRow), row.lastRowOffset);
    EXPECT_EQ(virtualScreenOf(row.mode).pointer, PointerKind::Graphics);
    EXPECT_EQ(virtualScreenOf(row.mode).height, layout.rows) << "a virtual row a pixel row";
    // The 640 virtual columns, shifted, must fill a pixel row exactly: in mode 4, 640 >> 1 = 320 =
    // 80 * 4.
    EXPECT_EQ(640 >> layout.xShift, layout.bytesPerRow * pixelsPerByte(layout));
  }
  // Text modes, monochrome EGA and unknown numbers miss the lookup and get the default layout,
  // whose segment 0 means not drawn.
  for (const int other : {0x03, 0x07, 0x0F, 0x14, 0x6A}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(graphicsLayoutOf(static_cast<std::uint8_t>(other)).segment, 0)
        << "nothing drawn in graphics";
  }
}

// Pixels outside 0-15 add ones to keep and zeros to flip, leaving the screen alone. With
// firstPixel 13 only pixels 13-15 are inside: keep is 00011111, and cursor bit 0, pixel 15, lands
// third from the left as 0x20.
TEST(VideoModes, PointerBytesOverTheScreensBytes) {
  struct Row {
    const char* what;
    std::uint16_t screenMask, cursorMask;
    std::uint8_t bitsPerPixel;
    int firstPixel;
    MaskByte byte;
  };
  const Row rows[] = {
      {"eight pixels of the pointer", 0x00FF, 0x0F00, 1, 0, {0x00, 0x0F}},
      {"its second byte", 0x00FF, 0x0F00, 1, 8, {0xFF, 0x00}},
      {"shifted by three: the byte's first three pixels kept", 0x0000, 0xFFFF, 1, -3, {0xE0, 0x1F}},
      {"the last byte of a shifted row", 0x0000, 0x8001, 1, 13, {0x1F, 0x20}},
      {"wholly outside", 0x0000, 0xFFFF, 1, 16, {0xFF, 0x00}},
      {"two bits a pixel: four pixels a byte", 0x3FFF, 0x4000, 2, 0, {0x0F, 0x30}},
      {"two bits a pixel, shifted by one", 0x3FFF, 0x4000, 2, -1, {0xC3, 0x0C}},
      {"a byte a pixel: cleared", 0x7FFF, 0x0000, 8, 0, {0x00, 0x00}},
      {"a byte a pixel: colour 15's bits", 0x0000, 0x8000, 8, 0, {0x00, 0x0F}},
      {"a byte a pixel: kept", 0xFFFF, 0x0000, 8, 5, {0xFF, 0x00}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const MaskByte byte =
        pointerByte(row.screenMask, row.cursorMask, row.bitsPerPixel, row.firstPixel);
    EXPECT_EQ(byte.keep, row.byte.keep);
    EXPECT_EQ(byte.flip, row.byte.flip);
  }
}

// For function 11h both digits of AL count: the low one up to 4, the high one up to 2. So 0x1124
// passes, while 0x1105 and 0x1130 each fail on one digit.
TEST(VideoModes, TheVideoCallsThatChangeTheScreen) {
  const struct {
    std::uint16_t ax;
    bool changes;
  } rows[] = {
      {0x0003, true},  {0x0012, true},  {0x0093, true},  // mode sets, memory kept or not
      {0x1112, true},  {0x1102, true},  {0x1111, true},  {0x1124, true},   // fonts: the rows
      {0x4F02, true},                                                      // VESA
      {0x1130, false}, {0x1105, false}, {0x1000, false}, {0x0E41, false},  // queries, text
      {0x0F00, false}, {0x0200, false}, {0x4F01, false}, {0x1200, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ax);
    EXPECT_EQ(changesVideoMode(row.ax), row.changes);
  }
}

TEST(VideoModes, TheDefaultArrowsTipIsItsHotSpot) {
  EXPECT_EQ(DefaultArrow.hotX, 0);
  EXPECT_EQ(DefaultArrow.hotY, 0);
  // Bit 15 is the leftmost pixel; a 0 in the screen mask clears it, and with the cursor bit also 0
  // it stays black.
  EXPECT_EQ(DefaultArrow.screenMask[0] & 0x8000, 0) << "the tip is drawn";
  for (int row = 0; row < 16; ++row) {
    SCOPED_TRACE(row);
    // A cursor bit over a kept pixel would invert the background instead of drawing white. In row
    // 2, ~0x1FFF leaves 0xE000 as cleared pixels, and 0x4000 lies within them.
    EXPECT_EQ(DefaultArrow.cursorMask[row] & ~DefaultArrow.screenMask[row],
              DefaultArrow.cursorMask[row])
        << "white only inside its black outline";
  }
}

}  // namespace
}  // namespace driver::core
