/*
 * Draws the mouse test's screen and plays the button tones. The banner and device picture are rows
 * of constant text built at compile time; drawTestScreen writes them all, and the other operations
 * then overwrite small parts in place, so it has to run first. The fixed rows and columns used for
 * those parts must match the picture's layout. The video object's current attribute is shared, so
 * each operation sets it before writing. Button operations return only after their tones have
 * ended.
 */
#include "mousetest/button_screen.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace mousetest {
namespace {

using namespace platform::cp437;

constexpr int PictureColumn = 21;
constexpr int ButtonColumn = 33;
// The picture's first row is on screen row 5, so these are its rows 4 to 7. Moving the picture
// means changing these constants too.
constexpr int FirstButtonRow = 9, LastButtonRow = 12;
constexpr int LabelRow = 17;
constexpr int PositionRow = 22;

// One row of the screen built from runs of characters, at compile time, so
// that drawing it is one write of constant text.
template <std::size_t Width>
struct Row {
  std::array<char, Width> cells{};
  // Cells filled so far. text() returns only these, so a row may be shorter than Width, as
  // drawBlock's three-column blocks are.
  std::size_t length = 0;

  constexpr Row& put(int count, char c) {
    // There is no bounds check. In the constexpr rows an overrun fails to compile, but drawBlock
    // builds its row at run time and depends on widths of at most 4.
    for (int i = 0; i < count; ++i) cells[length++] = c;
    return *this;
  }
  constexpr Row& put(std::string_view text) {
    for (const char c : text) cells[length++] = c;
    return *this;
  }
  template <std::size_t Other>
  constexpr Row& put(const Row<Other>& row) {
    return put(row.text());
  }
  constexpr std::string_view text() const { return std::string_view(cells.data(), length); }
};

void writeAt(int row, int column, std::string_view text) {
  platform::video().setTextPosition(row, column);
  platform::video().writeText(text);
}

constexpr int PictureWidth = 40;
using PictureRow = Row<PictureWidth>;

// `inner` must be 25 characters to fill the 40: 1 + 7 + 25 + 6 + 1. It begins at screen column 29,
// so a case side stands there and the 23 cells inside run from 30 to 52.
constexpr PictureRow bodyRow(std::string_view inner) {
  return PictureRow()
      .put(1, DoubleVertical)
      .put(7, ' ')
      .put(inner)
      .put(6, ' ')
      .put(1, DoubleVertical);
}

// Written from column 33, the blocks fall on 33 to 35, 40 to 42 and 47 to 49. buttonBlock repeats
// these places and must change with them.
constexpr Row<17> threeButtonForm() {
  return Row<17>()
      .put(3, MediumShade)
      .put(4, ' ')
      .put(3, MediumShade)
      .put(4, ' ')
      .put(3, MediumShade);
}

// The same 17 columns as the three-button form, so either one fully covers the other. The blocks
// fall on columns 35 to 38 and 44 to 47.
constexpr Row<17> twoButtonForm() {
  return Row<17>().put(2, ' ').put(4, MediumShade).put(5, ' ').put(4, MediumShade).put(2, ' ');
}

constexpr PictureRow caseRow(std::string_view inside) {
  return bodyRow(Row<25>().put(1, SingleVertical).put(inside).put(1, SingleVertical).text());
}

constexpr std::array<PictureRow, 19> devicePicture() {
  const PictureRow plain = caseRow(Row<23>().put(23, ' ').text());
  std::array<PictureRow, 19> rows{};
  rows[0] = PictureRow().put(1, DoubleTopLeft).put(38, DoubleHorizontal).put(1, DoubleTopRight);
  // The upright falls on column 41, directly above the tee in the next row, so the two lines join.
  rows[1] = PictureRow()
                .put(1, DoubleVertical)
                .put(19, ' ')
                .put(1, DoubleVertical)
                .put(18, ' ')
                .put(1, DoubleVertical);
  rows[2] = bodyRow(Row<25>()
                        .put(1, MixedTopLeft)
                        .put(11, DoubleHorizontal)
                        .put(1, DoubleTeeDown)
                        .put(11, DoubleHorizontal)
                        .put(1, MixedTopRight)
                        .text());
  rows[3] = plain;
  // Loops count in screen rows; subtracting 5 gives the index, so rows 9 to 12 become 4 to 7.
  for (int row = 9; row <= 12; ++row) {
    rows[static_cast<std::size_t>(row - 5)] =
        caseRow(Row<23>().put(3, ' ').put(threeButtonForm()).put(3, ' ').text());
  }
  for (int row = 13; row <= 16; ++row) rows[static_cast<std::size_t>(row - 5)] = plain;
  rows[12] = caseRow(Row<23>().put(3, ' ').put("Mouse Systems Mode").put(2, ' ').text());
  rows[13] = plain;
  rows[14] = bodyRow(Row<25>()
                         .put(1, SingleBottomLeft)
                         .put(23, SingleHorizontal)
                         .put(1, SingleBottomRight)
                         .text());
  rows[15] = PictureRow().put(1, DoubleVertical).put(38, ' ').put(1, DoubleVertical);
  rows[16] = PictureRow().put(1, DoubleTeeRight).put(38, SingleHorizontal).put(1, DoubleTeeLeft);
  rows[17] = PictureRow()
                 .put(1, DoubleVertical)
                 .put("  Mouse Cursor Position : [xxx, yyy]  ")
                 .put(1, DoubleVertical);
  rows[18] =
      PictureRow().put(1, DoubleBottomLeft).put(38, DoubleHorizontal).put(1, DoubleBottomRight);
  return rows;
}

constexpr std::array<PictureRow, 19> DevicePicture = devicePicture();
constexpr Row<17> ThreeButtonForm = threeButtonForm();
constexpr Row<17> TwoButtonForm = twoButtonForm();

using BannerRow = Row<80>;
constexpr std::array<BannerRow, 3> Banner{
    BannerRow().put(1, DoubleTopLeft).put(78, DoubleHorizontal).put(1, DoubleTopRight),
    BannerRow()
        .put(1, DoubleVertical)
        .put(26, ' ')
        .put("TALVORN Mouse Test Program")
        .put(26, ' ')
        .put(1, DoubleVertical),
    BannerRow().put(1, DoubleBottomLeft).put(78, DoubleHorizontal).put(1, DoubleBottomRight)};

struct ButtonBlock {
  int column = 0;
  int width = 0;
  char released = MediumShade;  // what the picture shows there while up
};

// Gives the place of a button's block and the character that belongs there while it is up. That
// character must equal the one in the matching form, or a release would leave a mark on the
// picture.
ButtonBlock buttonBlock(std::uint16_t button, std::uint16_t mode) {
  if (mode == TwoButtonMode) {
    switch (button) {
      case 1:
        return {35, 4, MediumShade};
      case 2:
        return {44, 4, MediumShade};
      default:
        return {40, 3, ' '};  // no block on this picture: the gap lights up
    }
  }
  switch (button) {
    case 1:
      return {33, 3, MediumShade};
    case 2:
      return {47, 3, MediumShade};
    default:
      return {40, 3, MediumShade};
  }
}

void drawBlock(bool monochrome, std::uint16_t button, std::uint16_t mode, bool pressed) {
  const ButtonBlock block = buttonBlock(button, mode);
  platform::video().setTextAttribute(screenAttributes(monochrome).picture);
  // Sized for the widest block, 4 columns. The same text serves all four rows.
  const Row<4> cells = Row<4>().put(block.width, pressed ? FullBlock : block.released);
  for (int row = FirstButtonRow; row <= LastButtonRow; ++row) {
    writeAt(row, block.column, cells.text());
  }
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

// The pitch rises with the button number: button 1 has base 50 and sounds 250, 150 and 100 Hz on a
// press, button 3 sounds 350, 250 and 200. A release takes the steps from the end, each with its
// own duration. With the two 10 ms gaps either sequence holds the program for 110 ms.
void playButtonTones(std::uint16_t button, bool pressed) {
  const std::uint32_t base = 50u * button;
  for (std::size_t i = 0; i < PressTones.size(); ++i) {
    const ToneStep step = PressTones[pressed ? i : PressTones.size() - 1 - i];
    if (i > 0) platform::clock().pauseMilliseconds(10);
    tone(base + step.offset_hz, step.duration_ms);
  }
}

}  // namespace

void drawTestScreen(bool monochrome) {
  const ScreenAttributes& attributes = screenAttributes(monochrome);
  auto& video = platform::video();
  video.setTextAttribute(attributes.banner);
  for (std::size_t i = 0; i < Banner.size(); ++i) {
    writeAt(1 + static_cast<int>(i), 1, Banner[i].text());
  }

  video.setTextAttribute(attributes.picture);
  for (std::size_t i = 0; i < DevicePicture.size(); ++i) {
    writeAt(5 + static_cast<int>(i), PictureColumn, DevicePicture[i].text());
  }
  video.setTextAttribute(attributes.position);
  // The picture already holds this text in its own attribute. Writing it again from column 22
  // recolours the 38 cells between the borders and leaves the borders alone.
  writeAt(PositionRow, 22, "  Mouse Cursor Position : [xxx, yyy]  ");
  video.setTextAttribute(attributes.prompt);
  writeAt(25, 26, ">>>> Press ESC key to quit <<<<");
}

void drawModePicture(bool monochrome, std::uint16_t mode) {
  const ScreenAttributes& attributes = screenAttributes(monochrome);
  const bool mouseSystems = mode == MouseSystemsMode;
  platform::video().setTextAttribute(attributes.picture);
  const std::string_view form = mouseSystems ? ThreeButtonForm.text() : TwoButtonForm.text();
  for (int row = FirstButtonRow; row <= LastButtonRow; ++row) writeAt(row, ButtonColumn, form);
  platform::video().setTextAttribute(attributes.modeLabel);
  // Both labels are 18 characters, so the padding of the shorter one wipes out the longer.
  writeAt(LabelRow, ButtonColumn, mouseSystems ? "Mouse Systems Mode" : "  Microsoft Mode  ");
}

void drawButtonPress(bool monochrome, std::uint16_t button, std::uint16_t mode) {
  // The block lights up before the tones, which would otherwise delay it by their whole length.
  drawBlock(monochrome, button, mode, true);
  playButtonTones(button, true);
}

void drawButtonRelease(bool monochrome, std::uint16_t button, std::uint16_t mode) {
  drawBlock(monochrome, button, mode, false);
  playButtonTones(button, false);
}

namespace {

// `word` as the 16-bit int it is, the way "%3d" writes one: right-aligned in
// three columns, wider when it needs more. Returns the end.
char* putCoordinate(char* to, std::uint16_t word) {
  // Through the signed type 0xFFFF becomes -1, which is written as " -1".
  const int value = static_cast<std::int16_t>(word);
  unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  std::array<char, 6> digits{};  // "-32768" at most, last first
  std::size_t count = 0;
  // Runs at least once, so that zero still yields a digit and prints as "  0".
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[count++] = '-';
  for (std::size_t pad = count; pad < 3; ++pad) *to++ = ' ';
  while (count > 0) *to++ = digits[--count];
  return to;
}

}  // namespace

void showPosition(bool monochrome, std::uint16_t x, std::uint16_t y) {
  platform::video().setTextAttribute(screenAttributes(monochrome).position);
  // "[x, y]" by hand: the one formatted readout of the program, which then
  // carries no printf.
  std::array<char, 16> text{};
  // The 16 bytes are exactly the longest readout: two coordinates of 6 characters, the brackets,
  // the comma and the space. Nothing adds a NUL; the length goes with the view.
  char* end = text.data();
  *end++ = '[';
  end = putCoordinate(end, x);
  *end++ = ',';
  *end++ = ' ';
  end = putCoordinate(end, y);
  *end++ = ']';
  // Column 48 is where the bracket of "[xxx, yyy]" stands: 26 characters into the text that starts
  // at column 22. Coordinates 5 and 120 give "[  5, 120]", which covers it exactly.
  writeAt(PositionRow, 48,
          std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
}

}  // namespace mousetest
