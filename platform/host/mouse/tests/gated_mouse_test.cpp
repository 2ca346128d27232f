/*
 * Checks that a mouse gated by a predicate gives its reader a frozen state while the predicate
 * holds, though reports still reach the driver beneath. Once it clears, the newest position comes
 * through and the click made in between does not.
 */
#include "platform/host/mouse/gated_mouse.h"

#include <gtest/gtest.h>

#include "platform/host/mouse/terminal_mouse.h"

namespace platform::host::mouse {
namespace {

TEST(GatedMouse, WhileHiddenNoClickOrMoveReachesProgramCode) {
  TerminalMouse driver;
  bool hidden = false;
  GatedMouse mouse(driver, [&hidden] { return hidden; });
  mouse.reset();
  driver.onReport({0, 10, 5});
  const MouseState before = mouse.readState();
  // Column 10 at 8 units a cell.
  EXPECT_EQ(before.x, 80);

  hidden = true;
  driver.onReport({LeftButtonBit, 20, 6});  // a click and a move on the hidden screen
  driver.onReport({0, 30, 7});
  for (int read = 0; read < 3; ++read) {
    const MouseState state = mouse.readState();
    EXPECT_EQ(state.buttons, before.buttons);
    EXPECT_EQ(state.x, before.x);
    EXPECT_EQ(state.y, before.y);
  }

  hidden = false;
  const MouseState after = mouse.readState();
  EXPECT_EQ(after.buttons, 0) << "the click made meanwhile is spent, not reported late";
  EXPECT_EQ(after.x, 30 * 8);
  EXPECT_EQ(after.y, 7 * 8);
}

}  // namespace
}  // namespace platform::host::mouse
