/*
 * Tests the text screen both on its own memory and on an adapter that records what reaches it.
 * Rows and columns count from 1, and each cell is two bytes in memory, the character and then its
 * attribute. The adapter tests compare the BIOS calls as an ordered list, so an added, missing or
 * reordered call fails them.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// An adapter that keeps what reaches it: the bytes by segment and offset, and
// the BIOS calls in order.
class RecordingAdapter final : public VideoAdapter {
 public:
  // A byte that was not written reads as 0, and find() is used so that reading adds no entry to
  // the map.
  std::uint8_t read(std::uint16_t segment, std::size_t offset) const override {
    const auto found = memory.find({segment, offset});
    return found == memory.end() ? 0 : found->second;
  }
  void write(std::uint16_t segment, std::size_t offset, std::uint8_t value) override {
    memory[{segment, offset}] = value;
  }
  void modeSet(std::uint8_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
  void cursorShapeSet(std::uint16_t shape) override {
    calls.push_back("shape " + std::to_string(shape));
  }
  void cursorMoved(int row, int column) override {
    calls.push_back("cursor " + std::to_string(row) + "," + std::to_string(column));
  }

  std::map<std::pair<std::uint16_t, std::size_t>, std::uint8_t> memory;
  std::vector<std::string> calls;
};

TEST(Video, OnAnAdapterMemoryAndBiosStateGoThere) {
  RecordingAdapter adapter;
  Video video(adapter, ColourTextMode, 0x0100, 0x0607);
  EXPECT_TRUE(adapter.memory.empty());  // the screen is left as it is
  EXPECT_EQ(video.cursorShape(), 0x0607);
  video.setTextAttribute(0x1E);
  video.setTextPosition(2, 3);
  video.writeText("Hi");
  video.setCursorShape(0x2001);
  // Row 2, column 3 of the page at 0x100: 0x100 + (80 + 2) * 2.
  EXPECT_EQ(adapter.read(ColourSegment, 0x100 + 164), 'H');
  EXPECT_EQ(adapter.read(ColourSegment, 0x100 + 165), 0x1E);
  EXPECT_EQ(video.cell(2, 4), (Cell{'i', 0x1E}));
  video.setMonochromeMode();
  EXPECT_EQ(adapter.read(MonochromeSegment, 0x100), ' ');  // mode 7 clears in B000h
  // Writing "Hi" from column 3 reports one cursor move, to column 5, not one for each character.
  // 8193 is 0x2001 in decimal, and the mode change sends the cursor home.
  const std::vector<std::string> expected = {"cursor 2,3", "cursor 2,5", "shape 8193", "mode 7",
                                             "cursor 1,1"};
  EXPECT_EQ(adapter.calls, expected);
}

TEST(Video, ACopyOfOwnMemoryIsASnapshotAndACopyOnAnAdapterSharesIt) {
  Video own;
  own.writeText("A");
  Video snapshot = own;
  own.setTextPosition(1, 1);
  // This overwrites the same cell in the original, so the copy keeps its 'A' only if it has memory
  // of its own.
  own.writeText("B");
  EXPECT_EQ(snapshot.cell(1, 1).character, 'A');
  snapshot = own;
  EXPECT_EQ(snapshot.cell(1, 1).character, 'B');

  RecordingAdapter adapter;
  Video onAdapter(adapter, ColourTextMode, 0, 0x0607);
  // Here the copy refers to the same adapter, so even a const view shows what is written later.
  const Video view = onAdapter;
  onAdapter.writeText("C");
  EXPECT_EQ(view.cell(1, 1).character, 'C');
}

TEST(Video, WriteTextUsesCurrentColoursAndMovesThePosition) {
  Video video;
  video.setTextColour(14);
  video.setBackground(4);
  video.setTextPosition(3, 10);
  video.writeText("AB");
  // The background is the high half of the attribute and the colour the low half: 4 * 16 + 14 =
  // 0x4E.
  EXPECT_EQ(video.cell(3, 10), (Cell{'A', 0x4E}));
  EXPECT_EQ(video.cell(3, 11), (Cell{'B', 0x4E}));
  EXPECT_EQ(video.cursorRow(), 3);
  EXPECT_EQ(video.cursorColumn(), 12);
}

TEST(Video, TextColourAbove15Blinks) {
  Video video;
  video.setBackground(4);
  // The 16 becomes the blink bit, 0x80: with background 0x40 and colour 7 that makes 0xC7. Setting
  // plain 7 afterwards must clear the bit again.
  video.setTextColour(7 + 16);
  EXPECT_EQ(video.textAttribute(), 0xC7);
  video.setTextColour(7);
  EXPECT_EQ(video.textAttribute(), 0x47);
}

TEST(Video, WindowClearTouchesOnlyTheWindow) {
  Video video;
  video.setBackground(1);
  // The arguments are top row, left column, bottom row and right column. The checks take two
  // opposite corners inside and one cell just outside on the top and right.
  video.setTextWindow(2, 3, 4, 5);
  video.clear(ClearArea::TextWindow);
  EXPECT_EQ(video.cell(2, 3).attribute, 0x17);
  EXPECT_EQ(video.cell(4, 5).attribute, 0x17);
  EXPECT_EQ(video.cell(1, 3).attribute, 0x07);
  EXPECT_EQ(video.cell(2, 6).attribute, 0x07);
  // Positions are relative to the window.
  video.setTextPosition(1, 1);
  video.writeText("X");
  // Position 1,1 inside the window is row 2, column 3 of the screen, while cell() keeps counting
  // from the screen's corner.
  EXPECT_EQ(video.cell(2, 3).character, 'X');
}

TEST(Video, CellAccessHonoursThePageOffsetAndSegment) {
  Video video(ColourTextMode, 0x1000);
  video.setTextPosition(1, 1);
  video.writeText("Q");
  EXPECT_EQ(video.readByte(ColourSegment, 0x1000), 'Q');
  // Row 2, column 2 lies 80 + 1 = 81 cells into the page; at two bytes a cell, the extra 1 picks
  // the attribute.
  video.writeByte(ColourSegment, 0x1000 + 2 * 81 + 1, 0x70);
  EXPECT_EQ(video.cell(2, 2).attribute, 0x70);
  // The monochrome segment is not decoded in a colour mode.
  EXPECT_EQ(video.readByte(MonochromeSegment, 0x1000), 0xFF);
}

TEST(Video, ModeSevenSwitchesSegmentAndCursor) {
  Video video;
  video.setMonochromeMode();
  EXPECT_EQ(video.videoMode(), MonochromeTextMode);
  // The mode change brings its own cursor shape, so a shape set earlier does not carry over.
  EXPECT_EQ(video.cursorShape(), 0x0B0C);
  video.writeByte(MonochromeSegment, 0, 'M');
  EXPECT_EQ(video.cell(1, 1).character, 'M');
  // The 0x20 in the high byte is the BIOS bit that turns the cursor off.
  video.setCursorShape(0x2001);
  EXPECT_FALSE(video.cursorVisible());
}

}  // namespace
}  // namespace platform
