#include "platform/video.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Video, WriteTextUsesCurrentColoursAndMovesThePosition) {
  Video video;
  video.setTextColour(14);
  video.setBackground(4);
  video.setTextPosition(3, 10);
  video.writeText("AB");
  EXPECT_EQ(video.cell(3, 10), (Cell{'A', 0x4E}));
  EXPECT_EQ(video.cell(3, 11), (Cell{'B', 0x4E}));
  EXPECT_EQ(video.cursorRow(), 3);
  EXPECT_EQ(video.cursorColumn(), 12);
}

TEST(Video, TextColourAbove15Blinks) {
  Video video;
  video.setBackground(4);
  video.setTextColour(7 + 16);
  EXPECT_EQ(video.textAttribute(), 0xC7);
  video.setTextColour(7);
  EXPECT_EQ(video.textAttribute(), 0x47);
}

TEST(Video, WindowClearTouchesOnlyTheWindow) {
  Video video;
  video.setBackground(1);
  video.setTextWindow(2, 3, 4, 5);
  video.clear(ClearArea::TextWindow);
  EXPECT_EQ(video.cell(2, 3).attribute, 0x17);
  EXPECT_EQ(video.cell(4, 5).attribute, 0x17);
  EXPECT_EQ(video.cell(1, 3).attribute, 0x07);
  EXPECT_EQ(video.cell(2, 6).attribute, 0x07);
  // Positions are relative to the window.
  video.setTextPosition(1, 1);
  video.writeText("X");
  EXPECT_EQ(video.cell(2, 3).character, 'X');
}

TEST(Video, CellAccessHonoursThePageOffsetAndSegment) {
  Video video(ColourTextMode, 0x1000);
  video.setTextPosition(1, 1);
  video.writeText("Q");
  EXPECT_EQ(video.readByte(ColourSegment, 0x1000), 'Q');
  video.writeByte(ColourSegment, 0x1000 + 2 * 81 + 1, 0x70);
  EXPECT_EQ(video.cell(2, 2).attribute, 0x70);
  // The monochrome segment is not decoded in a colour mode.
  EXPECT_EQ(video.readByte(MonochromeSegment, 0x1000), 0xFF);
}

TEST(Video, ModeSevenSwitchesSegmentAndCursor) {
  Video video;
  video.setMonochromeMode();
  EXPECT_EQ(video.videoMode(), MonochromeTextMode);
  EXPECT_EQ(video.cursorShape(), 0x0B0C);
  video.writeByte(MonochromeSegment, 0, 'M');
  EXPECT_EQ(video.cell(1, 1).character, 'M');
  video.setCursorShape(0x2001);
  EXPECT_FALSE(video.cursorVisible());
}

}  // namespace
}  // namespace platform
