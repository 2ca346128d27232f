// The fixture that brings the toolkit up on a headless machine, and the
// toolkit's notice window drawn into a screen picture the way the toolkit
// draws it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/fake/headless_machine.h"
#include "platform/fake/screen_picture.h"

namespace install::testing_support {

using platform::fake::paintPattern;
using platform::fake::sameScreen;
using platform::fake::ScreenPicture;

// Notice-look window with its title.
struct NoticeColours {
  std::uint8_t panel, title, titleShadow;
};
void noticeWindow(ScreenPicture& picture, int left, int top, int right, int bottom,
                  std::string_view title, NoticeColours colours);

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
