#include "mousetest/button_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mousetest/tests/start_screen.h"
#include "platform/fake/headless_machine.h"

namespace mousetest {
namespace {

using platform::fake::HeadlessMachine;
using platform::fake::HeadlessOptions;
using platform::fake::Tone;
using testing::fromPicture;

class TestScreen : public ::testing::Test {
 protected:
  HeadlessMachine machine{};
  platform::MachineBinding binding{machine.machine()};

  // As the program starts: the text library's attribute 0x07, background black.
  void drawStart(bool monochrome, std::uint16_t mode) {
    machine.video().setTextAttribute(0x07);
    machine.video().setBackground(0);
    machine.video().clear(platform::ClearArea::WholeScreen);
    drawTestScreen(monochrome);
    drawModePicture(monochrome, mode);
  }

  // Row `row`, columns first..last, in picture stand-ins.
  std::string cells(int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) {
      const std::uint8_t c = machine.video().cell(row, column).character;
      text.push_back(c == 219 ? '@' : c == 177 ? '*' : static_cast<char>(c));
    }
    return text;
  }
  bool attributesAre(int row, int first, int last, std::uint8_t attribute) {
    for (int column = first; column <= last; ++column) {
      if (machine.video().cell(row, column).attribute != attribute) return false;
    }
    return true;
  }
};

TEST_F(TestScreen, WholeScreenInColourAndInMonochrome) {
  for (const bool monochrome : {false, true}) {
    SCOPED_TRACE(monochrome ? "monochrome" : "colour");
    drawStart(monochrome, 0);
    EXPECT_TRUE(testing::screenMatches(machine.video(), testing::startScreenText(),
                                       testing::startScreenRoles(), screenAttributes(monochrome)));
  }
}

TEST_F(TestScreen, MonochromeAttributesAreGreyReverseAndBlinkingPrompt) {
  drawStart(true, 0);
  EXPECT_EQ(machine.video().cell(2, 10).attribute, 0x07);   // banner
  EXPECT_EQ(machine.video().cell(10, 35).attribute, 0x07);  // picture
  EXPECT_EQ(machine.video().cell(17, 40).attribute, 0x07);  // label
  EXPECT_EQ(machine.video().cell(22, 30).attribute, 0x70);  // position line
  EXPECT_EQ(machine.video().cell(22, 21).attribute, 0x07);  // its border
  EXPECT_EQ(machine.video().cell(25, 30).attribute, 0x87);  // prompt
}

TEST_F(TestScreen, ModePictureFormForEachMode) {
  struct Row {
    std::uint16_t mode;
    const char* buttons;  // rows 9 to 12, columns 33 to 49
    const char* label;    // row 17, columns 33 to 50
  };
  const std::vector<Row> table{
      {3, "***    ***    ***", "Mouse Systems Mode"},
      {2, "  ****     ****  ", "  Microsoft Mode  "},
      {0, "  ****     ****  ", "  Microsoft Mode  "},
      {1, "  ****     ****  ", "  Microsoft Mode  "},
      {0xFFFF, "  ****     ****  ", "  Microsoft Mode  "},  // only 3 is the other form
  };
  for (const bool monochrome : {false, true}) {
    const ScreenAttributes& attributes = screenAttributes(monochrome);
    for (const Row& row : table) {
      SCOPED_TRACE("mode " + std::to_string(row.mode) + (monochrome ? " mono" : " colour"));
      // Drawn over the other form, so that every cell must be rewritten.
      drawStart(monochrome, row.mode == 3 ? 2 : 3);
      drawModePicture(monochrome, row.mode);
      for (int r = 9; r <= 12; ++r) {
        EXPECT_EQ(cells(r, 33, 49), row.buttons) << "row " << r;
        EXPECT_TRUE(attributesAre(r, 33, 49, attributes.picture)) << "row " << r;
      }
      EXPECT_EQ(cells(17, 33, 50), row.label);
      EXPECT_TRUE(attributesAre(17, 33, 50, attributes.modeLabel));
      EXPECT_EQ(cells(17, 32, 32), std::string(1, static_cast<char>(fromPicture(' '))));
    }
  }
}

std::vector<Tone> buttonTones(std::uint32_t high, std::uint32_t middle, std::uint32_t low,
                              bool pressed) {
  if (pressed) return {{high, 50}, {middle, 30}, {low, 10}};
  return {{low, 10}, {middle, 30}, {high, 50}};
}

TEST_F(TestScreen, ButtonBlocksAndTonesForEveryButtonAndLayout) {
  struct Row {
    std::uint16_t mode;
    std::uint16_t button;
    const char* pressed;   // rows 9 to 12, columns 33 to 49, after the press
    const char* released;  // and after the release that follows
    std::uint32_t high, middle, low;
  };
  const std::vector<Row> table{
      {2, 1, "  @@@@     ****  ", "  ****     ****  ", 250, 150, 100},
      {2, 2, "  ****     @@@@  ", "  ****     ****  ", 300, 200, 150},
      // No block of its own here: the gap between the buttons lights up.
      {2, 3, "  **** @@@ ****  ", "  ****     ****  ", 350, 250, 200},
      {3, 1, "@@@    ***    ***", "***    ***    ***", 250, 150, 100},
      {3, 2, "***    ***    @@@", "***    ***    ***", 300, 200, 150},
      {3, 3, "***    @@@    ***", "***    ***    ***", 350, 250, 200},
      // Modes other than 2 and 3 press in the three-button layout over the
      // two-button form, and a release leaves shade where the block was.
      {0, 1, "@@@***     ****  ", "******     ****  ", 250, 150, 100},
      {0, 2, "  ****     ***@@@", "  ****     ******", 300, 200, 150},
      {0, 3, "  **** @@@ ****  ", "  **** *** ****  ", 350, 250, 200},
      {1, 1, "@@@***     ****  ", "******     ****  ", 250, 150, 100},
  };
  for (const Row& row : table) {
    SCOPED_TRACE("mode " + std::to_string(row.mode) + " button " + std::to_string(row.button));
    HeadlessMachine fresh;
    platform::MachineBinding rebound{fresh.machine()};
    drawTestScreen(false);
    drawModePicture(false, row.mode);
    const auto cellsOf = [&fresh](int r) {
      std::string text;
      for (int column = 33; column <= 49; ++column) {
        const std::uint8_t c = fresh.video().cell(r, column).character;
        text.push_back(c == 219 ? '@' : c == 177 ? '*' : static_cast<char>(c));
      }
      return text;
    };

    const std::uint64_t before_us = fresh.now_us();
    drawButtonPress(false, row.button, row.mode);
    EXPECT_EQ(fresh.now_us() - before_us, 110000u) << "a press blocks for its 110 ms";
    for (int r = 9; r <= 12; ++r) EXPECT_EQ(cellsOf(r), row.pressed) << "row " << r;
    EXPECT_EQ(fresh.speaker().tones(), buttonTones(row.high, row.middle, row.low, true));

    drawButtonRelease(false, row.button, row.mode);
    for (int r = 9; r <= 12; ++r) {
      EXPECT_EQ(cellsOf(r), row.released) << "row " << r;
      for (int column = 33; column <= 49; ++column) {
        EXPECT_EQ(fresh.video().cell(r, column).attribute, 0x3F) << r << "," << column;
      }
    }
    std::vector<Tone> both = buttonTones(row.high, row.middle, row.low, true);
    for (const Tone& t : buttonTones(row.high, row.middle, row.low, false)) both.push_back(t);
    EXPECT_EQ(fresh.speaker().tones(), both);
    EXPECT_FALSE(fresh.speaker().sounding());
    // Rows around the blocks are untouched.
    EXPECT_EQ(cellsOf(8), std::string(17, ' '));
    EXPECT_EQ(cellsOf(13), std::string(17, ' '));
  }
}

TEST_F(TestScreen, PositionReadoutFormatsAndLeavesWiderText) {
  struct Step {
    std::uint16_t x, y;
    const char* row22;  // columns 48 to 60 after this step
  };
  // Each step writes over what the steps before it left.
  const std::vector<Step> steps{
      {5, 120, "[  5, 120]  !"},  // fills the placeholder exactly
      {0, 0, "[  0,   0]  !"},
      {632, 192, "[632, 192]  !"},
      {1000, 7, "[1000,   7] !"},  // four places push the rest right
      {3, 4, "[  3,   4]] !"},     // and the extra character stays
      {1000, 1000, "[1000, 1000]!"},
      {0xFFFF, 0x8000, "[ -1, -32768]"},  // the driver's words are 16-bit ints
  };
  drawStart(false, 2);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.x) + "," + std::to_string(step.y));
    showPosition(false, step.x, step.y);
    std::string want;
    for (const char c : std::string(step.row22)) want.push_back(static_cast<char>(fromPicture(c)));
    EXPECT_EQ(machine.rowText(22, 48, 60), want);
    const int written = static_cast<int>(std::string(step.row22).find(']'));
    EXPECT_TRUE(attributesAre(22, 48, 48 + written, 0x74));
  }
  // The line's text before the value is never touched.
  EXPECT_EQ(machine.rowText(22, 22, 47), "  Mouse Cursor Position : ");
  EXPECT_TRUE(attributesAre(22, 22, 47, 0x74));
}

}  // namespace
}  // namespace mousetest
