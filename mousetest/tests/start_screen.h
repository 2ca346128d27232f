// The start screen written as ASCII pictures for the tests: a legend maps
// stand-in characters to the code page 437 box and shade characters, and a
// letter map gives each cell's attribute role; the shared screen picture
// compares them with the video memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "mousetest/button_screen.h"
#include "platform/cp437.h"
#include "platform/fake/screen_picture.h"
#include "platform/video.h"

namespace mousetest::testing {

// A character with no legend entry stands for its own code, so 'M' gives 0x4D while '(' gives
// 0xC9. A legend character therefore can't be shown as itself: a parenthesis or an exclamation
// mark in a text row, or in text put there by overlay, is still turned into a box character when
// screenMatches reads the row.
inline std::uint8_t fromPicture(char c) {
  using namespace platform::cp437;
  // Built on the first call and kept, since screenMatches asks for every cell of the screen. Each
  // key must appear once: a map filled from a list drops a second entry with the same key without
  // any error.
  static const std::map<char, char> legend{
      {'(', DoubleTopLeft},      {')', DoubleTopRight},   {'{', DoubleBottomLeft},
      {'}', DoubleBottomRight},  {'=', DoubleHorizontal}, {'!', DoubleVertical},
      {'^', DoubleTeeDown},      {'&', MixedTopLeft},     {'$', MixedTopRight},
      {'|', SingleVertical},     {'~', SingleHorizontal}, {'`', SingleBottomLeft},
      {'\'', SingleBottomRight}, {'#', DoubleTeeRight},   {'+', DoubleTeeLeft},
      {'*', MediumShade},        {'@', FullBlock}};
  const auto found = legend.find(c);
  // Where char is signed, the graphics bytes are negative numbers: 0xC9 is held as -55, and the
  // cast takes it modulo 256 back to 201. Without it the value would not be the unsigned byte that
  // a screen cell is compared by.
  return static_cast<std::uint8_t>(found != legend.end() ? found->second : c);
}

// '.' is the cleared screen's 0x07; the other letters are the roles.
inline std::uint8_t attributeOf(char role, const ScreenAttributes& a) {
  // The attributes come from the caller's set, so one role picture serves for any set of colours.
  switch (role) {
    case 'b':
      return a.banner;
    case 'p':
      return a.picture;
    case 'o':
      return a.position;
    case 'e':
      return a.prompt;
    case 'm':
      return a.modeLabel;
    default:
      // This takes every letter without a case, not just '.', so a mistyped role letter shows up
      // as a cell expected in 0x07 and not as an error of its own.
      return 0x07;
  }
}

using ScreenRows = std::array<std::string, 25>;

// The screen right after start-up, before any change: Microsoft form.
inline ScreenRows startScreenText() {
  // Each row must be 80 characters long and there must be 25 of them, because screenMatches
  // indexes them without a bounds check. A row left out of the list would become an empty string
  // at the end of the array, and the rows after the gap would move up by one. The x and y letters
  // in row 22 are ordinary text and are expected on the screen as they stand.
  return {
      "(==============================================================================)",
      "!                          TALVORN Mouse Test Program                          !",
      "{==============================================================================}",
      "                                                                                ",
      "                    (======================================)                    ",
      "                    !                   !                  !                    ",
      "                    !       &===========^===========$      !                    ",
      "                    !       |                       |      !                    ",
      "                    !       |     ****     ****     |      !                    ",
      "                    !       |     ****     ****     |      !                    ",
      "                    !       |     ****     ****     |      !                    ",
      "                    !       |     ****     ****     |      !                    ",
      "                    !       |                       |      !                    ",
      "                    !       |                       |      !                    ",
      "                    !       |                       |      !                    ",
      "                    !       |                       |      !                    ",
      "                    !       |     Microsoft Mode    |      !                    ",
      "                    !       |                       |      !                    ",
      "                    !       `~~~~~~~~~~~~~~~~~~~~~~~'      !                    ",
      "                    !                                      !                    ",
      "                    #~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~+                    ",
      "                    !  Mouse Cursor Position : [xxx, yyy]  !                    ",
      "                    {======================================}                    ",
      "                                                                                ",
      "                         >>>> Press ESC key to quit <<<<                        ",
  };
}

// Laid over startScreenText cell by cell, so a letter must sit at the same row and column as the
// character it colours. In row 25, for example, the first 'e' is at column 26, where the text has
// its first '>': that cell is expected to hold 0x3E in the prompt attribute.
inline ScreenRows startScreenRoles() {
  return {
      "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "................................................................................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................ppppppppppppmmmmmmmmmmmmmmmmmmpppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "....................poooooooooooooooooooooooooooooooooooooop....................",
      "....................pppppppppppppppppppppppppppppppppppppppp....................",
      "................................................................................",
      ".........................eeeeeeeeeeeeeeeeeeeeeeeeeeeeeee........................",
  };
}

// Replaces `text` at 1-based `column` of 1-based `row` in a picture.
inline void putText(ScreenRows& rows, int row, int column, const std::string& text) {
  // As many characters are taken out as are put in, so the row keeps its length while the text
  // fits. With row 22, column 49 and a text of three characters, indexes 48 to 50 of rows[21]
  // change, which is the "xxx". A text running past the end lengthens the row, and the surplus is
  // not compared. A column more than one past the end throws std::out_of_range; the row is not
  // checked and must be 1 to 25.
  rows[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1), text.size(),
                                                  text);
}

// Every cell against the pictures.
inline ::testing::AssertionResult screenMatches(const platform::Video& video,
                                                const ScreenRows& text, const ScreenRows& roles,
                                                const ScreenAttributes& attributes) {
  platform::fake::ScreenPicture expected;
  // The qualifier matters: platform::ScreenRows is the number of rows, while plain ScreenRows in
  // this namespace is the array type. The count must not exceed the array's 25.
  for (int row = 1; row <= platform::ScreenRows; ++row) {
    for (int column = 1; column <= platform::ScreenColumns; ++column) {
      // The expected picture counts rows and columns from 1, the strings from 0.
      const auto i = static_cast<std::size_t>(row - 1), j = static_cast<std::size_t>(column - 1);
      // The character byte comes first, then the attribute. A test that changes the text's colour
      // has to overlay the role picture as well as the text picture.
      expected.at(row, column) = {fromPicture(text[i][j]), attributeOf(roles[i][j], attributes)};
    }
  }
  // The comparison waits until the whole picture is filled, and its result goes back unchanged for
  // the test to assert on.
  return platform::fake::sameScreen(expected, video);
}

}  // namespace mousetest::testing
