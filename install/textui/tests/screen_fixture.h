// A picture of the whole 80x25 screen (character and attribute of every cell)
// to compare the headless machine's visible page with, and the fixture that
// brings the toolkit up on a headless machine over a patterned screen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/fake/headless_machine.h"

namespace install::testing_support {

class ScreenPicture {
 public:
  static ScreenPicture of(const platform::Video& video);

  platform::Cell& at(int row, int column);
  const platform::Cell& at(int row, int column) const;
  // Characters from (row, column) on, all in one attribute.
  void text(int row, int column, std::string_view characters, std::uint8_t attribute);
  void fill(int left, int top, int right, int bottom, char character, std::uint8_t attribute);
  void repeat(int row, int left, int right, char character, std::uint8_t attribute);
  void dim(int row, int column);  // attribute AND 0x87
  // Double-line frame with its corners at (top, left) and (bottom, right).
  void frame(int left, int top, int right, int bottom, std::uint8_t attribute);

  // Notice-look window drawn the way the toolkit does, with its title.
  struct NoticeColours {
    std::uint8_t panel, title, titleShadow;
  };
  void noticeWindow(int left, int top, int right, int bottom, std::string_view title,
                    NoticeColours colours);

 private:
  std::array<platform::Cell, platform::ScreenRows * platform::ScreenColumns> cells_{};
};

// Lists the first differing cells.
::testing::AssertionResult sameScreen(const ScreenPicture& expected, const platform::Video& video);

// Fills every cell with a character and an attribute that vary from cell to
// cell (bright, background and blink bits included), through the text library.
void paintPattern(platform::Video& video);

// A headless machine with the toolkit and the event hooks up, for one test or
// one row of a table; the hooks come down with it.
class Toolkit {
 public:
  explicit Toolkit(platform::fake::HeadlessOptions options = {});
  ~Toolkit();
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  platform::Video& video() { return machine.video(); }

  platform::fake::HeadlessMachine machine;

 private:
  platform::MachineBinding binding_;
};

inline platform::fake::HeadlessOptions monochrome() {
  platform::fake::HeadlessOptions options;
  options.videoMode = platform::MonochromeTextMode;
  return options;
}

inline platform::fake::HeadlessOptions pageOffset(std::uint16_t offset) {
  platform::fake::HeadlessOptions options;
  options.pageOffset = offset;
  return options;
}

}  // namespace install::testing_support
