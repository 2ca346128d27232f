// Screens written as ASCII pictures for the tests: a legend maps stand-in
// characters to the code page 437 box and shade characters, and a letter map
// gives each cell's attribute role.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mousetest/button_screen.h"
#include "platform/video.h"

namespace mousetest::testing {

// A legend character cannot stand for itself in a picture: '!' is the double vertical border, 186,
// wherever it appears. Other characters pass through, so 'M' gives 77. The cast to an unsigned
// byte matters where char is signed, as a value above 127 would otherwise be negative.
inline std::uint8_t fromPicture(char c) {
  // Static, so the map is built once and not again for each of the 2000 cells of a comparison.
  static const std::map<char, std::uint8_t> legend{
      {'(', 201},  {')', 187}, {'{', 200}, {'}', 188}, {'=', 205}, {'!', 186},
      {'^', 202},  {'&', 213}, {'$', 184}, {'|', 179}, {'~', 196}, {'`', 192},
      {'\'', 217}, {'#', 199}, {'+', 182}, {'*', 177}, {'@', 219}};
  const auto found = legend.find(c);
  return found != legend.end() ? found->second : static_cast<std::uint8_t>(c);
}

// '.' is the cleared screen's 0x07; the other letters are the roles.
inline std::uint8_t attributeOf(char role, const ScreenAttributes& a) {
  // An unlisted letter also falls to 0x07, so a mistyped role is not rejected. In monochrome the
  // banner, picture and label are 0x07 too, which means that a mix-up among b, p and m can show
  // only in the colour check.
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
      return 0x07;
  }
}

using ScreenRows = std::array<std::string, 25>;

// The screen right after start-up, before any change: Microsoft form.
inline ScreenRows startScreenText() {
  // Each string has to be 80 characters long, because screenMatches indexes every column without
  // checking the length. The button blocks stand at columns 35 to 38 and 44 to 47, where
  // twoButtonForm puts them. A change to the layout in drawTestScreen or drawModePicture needs the
  // same change here and in startScreenRoles.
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

// Each letter belongs to the cell at the same row and column of startScreenText. Row 17 changes
// from p to m for columns 33 to 50, which takes in the blanks that pad the label to 18 cells, and
// row 22 has o in 22 to 59 between two p borders. Blanks need the right role too, since the
// attribute also sets the background.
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
  rows[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1), text.size(),
                                                  text);
}

// Every cell against the pictures; each differing cell is reported with its
// place, up to a handful.
inline ::testing::AssertionResult screenMatches(const platform::Video& video,
                                                const ScreenRows& text, const ScreenRows& roles,
                                                const ScreenAttributes& attributes) {
  std::vector<std::string> faults;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto i = static_cast<std::size_t>(row - 1), j = static_cast<std::size_t>(column - 1);
      // At row 5, column 21 the pictures hold '(' and 'p', so the wanted cell is character 201 in
      // the picture attribute. Both parts are compared, and a right character in a wrong colour
      // counts as a fault.
      const platform::Cell want{fromPicture(text[i][j]), attributeOf(roles[i][j], attributes)};
      const platform::Cell got = video.cell(row, column);
      // The scan goes on after eight faults but records no more, which keeps the message short.
      // The first differing cell is always recorded, so an empty list means that the whole screen
      // matched.
      if (got != want && faults.size() < 8) {
        faults.push_back("row " + std::to_string(row) + " column " + std::to_string(column) +
                         ": got char " + std::to_string(got.character) + " attr " +
                         std::to_string(got.attribute) + ", want char " +
                         std::to_string(want.character) + " attr " +
                         std::to_string(want.attribute));
      }
    }
  }
  // The leading colons are needed: inside mousetest::testing, a plain testing would name this
  // namespace and not GoogleTest's.
  if (faults.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const auto& fault : faults) failure << fault << "\n";
  return failure;
}

}  // namespace mousetest::testing
