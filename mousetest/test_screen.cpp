/*
 * Paints the mouse test's text screen and sounds the button tones. drawTestScreen lays out the
 * full screen once; drawModePicture, the button functions and showPosition then overwrite small
 * areas of it, at places that must agree with that picture. Nothing about the mode or a held
 * button is remembered here, so both come in with the call. The video's current attribute is
 * shared state, which each drawing function sets before it writes. The button functions return
 * only after their tones have played.
 */
#include "mousetest/test_screen.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace mousetest {
namespace {

// Code page 437 box and shade characters.
constexpr char DoubleTopLeft = '\xC9', DoubleTopRight = '\xBB';
constexpr char DoubleBottomLeft = '\xC8', DoubleBottomRight = '\xBC';
constexpr char DoubleHorizontal = '\xCD', DoubleVertical = '\xBA';
constexpr char DoubleTeeDown = '\xCA';  // the cable's joint under the top edge
constexpr char MixedTopLeft = '\xD5', MixedTopRight = '\xB8';
constexpr char SingleVertical = '\xB3', SingleHorizontal = '\xC4';
constexpr char SingleBottomLeft = '\xC0', SingleBottomRight = '\xD9';
constexpr char DoubleTeeRight = '\xC7', DoubleTeeLeft = '\xB6';
constexpr char Shade = '\xB1', FullBlock = '\xDB';

constexpr int PictureColumn = 21;
// Follows from the picture: the outer border is column 21, bodyRow puts seven blanks in 22 to 28,
// the case edge falls on 29 and three blanks on 30 to 32. If PictureColumn or those paddings
// change, this and the columns in buttonBlock must change too.
constexpr int ButtonColumn = 33;
constexpr int FirstButtonRow = 9, LastButtonRow = 12;
constexpr int LabelRow = 17;
constexpr int PositionRow = 22;

std::string run(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

void writeAt(int row, int column, std::string_view text) {
  platform::video().setTextPosition(row, column);
  platform::video().writeText(text);
}

// The inner text must be 25 cells wide, as 1 + 7 + 25 + 6 + 1 makes the picture's 40 columns.
// Nothing checks this; another width shifts the right border.
std::string bodyRow(std::string_view inner) {
  return DoubleVertical + run(7, ' ') + std::string(inner) + run(6, ' ') + DoubleVertical;
}

std::string buttonsInsideCase(std::string_view buttons) {
  return bodyRow(SingleVertical + run(3, ' ') + std::string(buttons) + run(3, ' ') +
                 SingleVertical);
}

// Both forms are 17 cells, so either one fully covers the other. On screen the blocks here fall on
// columns 33 to 35, 40 to 42 and 47 to 49, and those of twoButtonForm on 35 to 38 and 44 to 47;
// buttonBlock repeats these places as numbers.
std::string threeButtonForm() {
  return run(3, Shade) + run(4, ' ') + run(3, Shade) + run(4, ' ') + run(3, Shade);
}

std::string twoButtonForm() {
  return run(2, ' ') + run(4, Shade) + run(5, ' ') + run(4, Shade) + run(2, ' ');
}

// Index 0 is screen row 5, hence the loops that subtract 5 from the row. The cable in rows[1] and
// its joint in rows[2] must both land on column 41: 21 + 20 and 29 + 12.
std::array<std::string, 19> devicePicture() {
  const std::string plain = bodyRow(SingleVertical + run(23, ' ') + SingleVertical);
  std::array<std::string, 19> rows;
  rows[0] = DoubleTopLeft + run(38, DoubleHorizontal) + DoubleTopRight;
  rows[1] = DoubleVertical + run(19, ' ') + DoubleVertical + run(18, ' ') + DoubleVertical;
  rows[2] = bodyRow(MixedTopLeft + run(11, DoubleHorizontal) + DoubleTeeDown +
                    run(11, DoubleHorizontal) + MixedTopRight);
  rows[3] = plain;
  for (int row = 9; row <= 12; ++row)
    rows[static_cast<std::size_t>(row - 5)] = buttonsInsideCase(threeButtonForm());
  for (int row = 13; row <= 16; ++row) rows[static_cast<std::size_t>(row - 5)] = plain;
  rows[12] =
      bodyRow(SingleVertical + run(3, ' ') + "Mouse Systems Mode" + run(2, ' ') + SingleVertical);
  rows[13] = plain;
  rows[14] = bodyRow(SingleBottomLeft + run(23, SingleHorizontal) + SingleBottomRight);
  rows[15] = DoubleVertical + run(38, ' ') + DoubleVertical;
  rows[16] = DoubleTeeRight + run(38, SingleHorizontal) + DoubleTeeLeft;
  // The std::string wrapper is needed, because a char plus a string literal is pointer arithmetic
  // and not joined text.
  rows[17] =
      DoubleVertical + std::string("  Mouse Cursor Position : [xxx, yyy]  ") + DoubleVertical;
  rows[18] = DoubleBottomLeft + run(38, DoubleHorizontal) + DoubleBottomRight;
  return rows;
}

struct ButtonBlock {
  int column = 0;
  int width = 0;
  char released = Shade;  // what the picture shows there while up
};

// Button 2 is the right one and 3 the middle one. Only mode 2 selects the two-button places; modes
// such as 0 and 1 take the three-button ones, while drawModePicture gives them the two-button
// form.
ButtonBlock buttonBlock(std::uint16_t button, std::uint16_t mode) {
  if (mode == TwoButtonMode) {
    switch (button) {
      case 1:
        return {35, 4, Shade};
      case 2:
        return {44, 4, Shade};
      default:
        return {40, 3, ' '};  // no block on this picture: the gap lights up
    }
  }
  switch (button) {
    case 1:
      return {33, 3, Shade};
    case 2:
      return {47, 3, Shade};
    default:
      return {40, 3, Shade};
  }
}

void drawBlock(bool monochrome, std::uint16_t button, std::uint16_t mode, bool pressed) {
  const ButtonBlock block = buttonBlock(button, mode);
  platform::video().setTextAttribute(screenAttributes(monochrome).picture);
  const std::string cells = run(block.width, pressed ? FullBlock : block.released);
  for (int row = FirstButtonRow; row <= LastButtonRow; ++row) writeAt(row, block.column, cells);
}

void tone(std::uint32_t frequency_hz, std::uint32_t duration_ms) {
  platform::speaker().soundOn(frequency_hz);
  platform::clock().pauseMilliseconds(duration_ms);
  platform::speaker().soundOff();
}

struct ToneStep {
  std::uint32_t offset_hz;
  std::uint32_t duration_ms;
};

// A press falls in pitch; its release plays the same steps rising.
constexpr std::array<ToneStep, 3> PressTones{{{200, 50}, {100, 30}, {50, 10}}};

// Button 1 has base 50, so its press plays 250, 150 and 100 Hz and its release the reverse. With a
// gap between steps but none before the first, the call blocks for 50 + 10 + 30 + 10 + 10 = 110
// ms.
void playButtonTones(std::uint16_t button, bool pressed) {
  const std::uint32_t base = 50u * button;
  for (std::size_t i = 0; i < PressTones.size(); ++i) {
    const ToneStep step = PressTones[pressed ? i : PressTones.size() - 1 - i];
    if (i > 0) platform::clock().pauseMilliseconds(10);
    tone(base + step.offset_hz, step.duration_ms);
  }
}

}  // namespace

// Does not clear the screen first: rows 4 and 24 and the margins beside the picture keep what they
// held. The picture starts in the three-button form, so drawModePicture has to follow for other
// modes.
void drawTestScreen(bool monochrome) {
  const ScreenAttributes& attributes = screenAttributes(monochrome);
  auto& video = platform::video();
  video.setTextAttribute(attributes.banner);
  writeAt(1, 1, DoubleTopLeft + run(78, DoubleHorizontal) + DoubleTopRight);
  writeAt(
      2, 1,
      DoubleVertical + run(26, ' ') + "TALVORN Mouse Test Program" + run(26, ' ') + DoubleVertical);
  writeAt(3, 1, DoubleBottomLeft + run(78, DoubleHorizontal) + DoubleBottomRight);

  video.setTextAttribute(attributes.picture);
  const auto picture = devicePicture();
  for (std::size_t i = 0; i < picture.size(); ++i) {
    writeAt(5 + static_cast<int>(i), PictureColumn, picture[i]);
  }
  video.setTextAttribute(attributes.position);
  writeAt(PositionRow, 22, "  Mouse Cursor Position : [xxx, yyy]  ");
  video.setTextAttribute(attributes.prompt);
  writeAt(25, 26, ">>>> Press ESC key to quit <<<<");
}

// The new form also replaces a pressed block, so a button still held looks released until its next
// press.
void drawModePicture(bool monochrome, std::uint16_t mode) {
  const ScreenAttributes& attributes = screenAttributes(monochrome);
  const bool mouseSystems = mode == MouseSystemsMode;
  platform::video().setTextAttribute(attributes.picture);
  const std::string form = mouseSystems ? threeButtonForm() : twoButtonForm();
  for (int row = FirstButtonRow; row <= LastButtonRow; ++row) writeAt(row, ButtonColumn, form);
  platform::video().setTextAttribute(attributes.modeLabel);
  writeAt(LabelRow, ButtonColumn, mouseSystems ? "Mouse Systems Mode" : "  Microsoft Mode  ");
}

void drawButtonPress(bool monochrome, std::uint16_t button, std::uint16_t mode) {
  drawBlock(monochrome, button, mode, true);
  playButtonTones(button, true);
}

void drawButtonRelease(bool monochrome, std::uint16_t button, std::uint16_t mode) {
  drawBlock(monochrome, button, mode, false);
  playButtonTones(button, false);
}

void showPosition(bool monochrome, std::uint16_t x, std::uint16_t y) {
  platform::video().setTextAttribute(screenAttributes(monochrome).position);
  // The readout prints the driver's words as the 16-bit ints they are.
  std::array<char, 24> text{};
  // The longest result, "[-32768, -32768]", has 16 characters, so the buffer never truncates and
  // length is the real text length. %3d is only a minimum width: 5 gets two leading blanks, 1000
  // widens the text.
  const int length = std::snprintf(text.data(), text.size(), "[%3d, %3d]",
                                   static_cast<int>(static_cast<std::int16_t>(x)),
                                   static_cast<int>(static_cast<std::int16_t>(y)));
  writeAt(PositionRow, 48, std::string_view(text.data(), static_cast<std::size_t>(length)));
}

}  // namespace mousetest
