#include "toolkit_fixture.h"

#include "install/events/event_ring.h"
#include "install/textui/screen.h"
#include "platform/cp437.h"

namespace install::testing_support {

void noticeWindow(ScreenPicture& picture, int left, int top, int right, int bottom,
                  std::string_view title, NoticeColours colours) {
  // Panel up to two columns and one row short of the footprint.
  picture.fill(left, top, right - 2, bottom - 1, ' ', colours.panel);
  // Double frame from column left+1 to right-3, rows top to bottom-1.
  picture.frame(left + 1, top, right - 3, bottom - 1, colours.panel);
  // Darkened: the two right columns below the top row, the bottom row from left+2.
  for (int row = top + 1; row <= bottom - 1; ++row) {
    picture.dim(row, right - 1);
    picture.dim(row, right);
  }
  for (int column = left + 2; column <= right; ++column) picture.dim(bottom, column);
  if (title.empty()) return;
  const int titleColumn = left + 4;
  const int end = titleColumn + static_cast<int>(title.size());
  picture.text(top, titleColumn, title, colours.title);
  picture.repeat(top, end, end, platform::cp437::LowerHalfBlock, colours.titleShadow);
  picture.text(top + 1, titleColumn, " ", colours.titleShadow);
  picture.repeat(top + 1, titleColumn + 1, end, platform::cp437::UpperHalfBlock,
                 colours.titleShadow);
}

Toolkit::Toolkit(platform::fake::HeadlessOptions options)
    : machine(options), binding_(machine.machine()) {
  initScreen();
  startEvents();
}

Toolkit::~Toolkit() { stopEvents(); }

}  // namespace install::testing_support
