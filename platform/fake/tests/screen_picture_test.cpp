/*
 * Draws on a headless machine through the ordinary text calls and checks what the picture
 * functions make of it: graphics and unknown bytes, attribute letters, and the report of a
 * differing cell.
 */
#include "platform/fake/screen_picture.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/fake/headless_machine.h"

namespace platform::fake {
namespace {

TEST(ScreenPicture, ShowsTheGraphicsAsUnicodeAndOtherBytesAsQuestionMarks) {
  HeadlessMachine pc;
  Video& video = pc.video();
  video.setTextAttribute(0x07);
  video.setTextPosition(3, 1);
  video.writeText(std::string{'A', cp437::FullBlock, cp437::LightShade, '\x01',
                              cp437::DoubleTopLeft, cp437::SmallSquare, '\xB1'});
  const std::string row = screenPicture(video, 3, 3);
  // The rest of the row is blank, so the first two blanks in a row mark the end of the written
  // part.
  EXPECT_EQ(row.substr(0, row.find("  ")), "A\u2588\u2591?\u2554\u25A0?");
  EXPECT_EQ(row.back(), '\n');
}

TEST(ScreenPicture, AttributesByLegendWithUnknownBytesMarked) {
  HeadlessMachine pc;
  Video& video = pc.video();
  video.setTextPosition(1, 1);
  video.setTextAttribute(0x1F);
  video.writeText("ab");
  video.setTextAttribute(0x4E);
  video.writeText("c");
  // Column 3 has an attribute the legend lacks, and column 4 was never written.
  EXPECT_EQ(attributePicture(video, std::string{'\x1F', 'w'}, 1, 1, 1, 4), "ww??\n");
}

TEST(ScreenPicture, SameScreenNamesTheCellsThatDiffer) {
  HeadlessMachine pc;
  paintPattern(pc.video());
  ScreenPicture expected = ScreenPicture::of(pc.video());
  EXPECT_TRUE(sameScreen(expected, pc.video()));
  // The pattern left 'l' in attribute 0x0D in this last cell, so exactly one cell differs.
  expected.text(25, 80, "\xDB", 0x4E);
  const ::testing::AssertionResult result = sameScreen(expected, pc.video());
  ASSERT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("1 cells differ"), std::string::npos);
  EXPECT_NE(std::string(result.message()).find("(row 25, column 80): expected DB/4E"),
            std::string::npos);
}

}  // namespace
}  // namespace platform::fake
