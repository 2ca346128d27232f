#include "driver/core/mouse_functions.h"

#include <gtest/gtest.h>

namespace driver::core {
namespace {

Registers call(DriverState& state, Registers r) {
  callMouseFunction(state, r);
  return r;
}

Registers call(DriverState& state, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
               std::uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  return call(state, r);
}

struct Position {
  std::uint16_t buttons, x, y;
  friend bool operator==(const Position&, const Position&) = default;
};

Position stateOf(DriverState& state) {
  const Registers r = call(state, StateFunction);
  return Position{r.bx, r.cx, r.dx};
}

DriverState serialDriver(std::uint8_t videoMode = 3) {
  DriverState state;
  startDriver(state, DriverIdentity{}, videoMode);
  return state;
}

TEST(MouseFunctions, MotionAccumulatesAndClampsOnTheVirtualScreen) {
  struct Step {
    const char* what;
    Report report;
    Position after;  // function 3 after the step
  };
  const Step steps[] = {
      {"a reset centres the pointer", {0, 0, 0}, {0, 320, 96}},
      {"under a cell's width stays in the cell", {0, 5, 0}, {0, 320, 96}},
      {"and crosses into the next", {0, 3, 0}, {0, 328, 96}},
      {"two mickeys a unit down", {0, 0, 4}, {0, 328, 96}},
      {"half units are kept", {0, 0, 13}, {0, 328, 104}},
      {"buttons come with the report", {5, 0, 0}, {5, 328, 104}},
      {"clamped at the right edge", {0, 1000, 0}, {0, 632, 104}},
      {"no overshoot is kept", {0, -8, 0}, {0, 624, 104}},
      {"clamped at the bottom", {0, 0, 1000}, {0, 624, 192}},
      {"clamped at the left", {0, -5000, 0}, {0, 0, 192}},
      {"clamped at the top", {0, 0, -5000}, {0, 0, 0}},
      {"one cell down from the top", {0, 7, 16}, {0, 0, 8}},
  };
  DriverState state = serialDriver();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    applyReport(state, step.report);
    EXPECT_EQ(stateOf(state), step.after);
  }
}

TEST(MouseFunctions, ResetAnswersAndPutsTheDriverBack) {
  DriverIdentity threeButtons;
  threeButtons.buttonCount = 3;
  DriverState state;
  startDriver(state, threeButtons, 3);
  call(state, ShowFunction);
  call(state, HorizontalRangeFunction, 0, 100, 200);
  call(state, SetHandlerFunction, 0, 0x7F, 0x1234);
  applyReport(state, Report{LeftButton, 40, 0});
  const Registers r = call(state, ResetFunction);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  EXPECT_FALSE(pointerShown(state));
  EXPECT_EQ(state.eventMask, 0);
  EXPECT_EQ(state.maxX, 639);
  EXPECT_EQ(stateOf(state), (Position{LeftButton, 320, 96})) << "a held button stays held";
  EXPECT_EQ(call(state, PressesFunction, 0).bx, 0) << "counts start again";

  const Registers soft = call(state, SoftwareResetFunction);
  EXPECT_EQ(soft.ax, 0xFFFF);
  EXPECT_EQ(soft.bx, 3);
}

TEST(MouseFunctions, ShowCounterClimbsNoHigherThanZero) {
  DriverState state = serialDriver();
  EXPECT_FALSE(pointerShown(state));
  call(state, ShowFunction);
  call(state, ShowFunction);
  EXPECT_TRUE(pointerShown(state));
  call(state, HideFunction);
  EXPECT_FALSE(pointerShown(state)) << "one hide after two shows hides it";
  call(state, HideFunction);
  call(state, ShowFunction);
  EXPECT_FALSE(pointerShown(state)) << "two hides need two shows";
  call(state, ShowFunction);
  EXPECT_TRUE(pointerShown(state));
}

TEST(MouseFunctions, RangesClipThePositionAndTakeTheirEndsInEitherOrder) {
  DriverState state = serialDriver();
  call(state, HorizontalRangeFunction, 0, 400, 100);  // swapped ends
  call(state, VerticalRangeFunction, 0, 16, 48);
  EXPECT_EQ(stateOf(state), (Position{0, 320, 48})) << "the centre's y lies below the range";
  call(state, SetPositionFunction, 0, 600, 0);
  EXPECT_EQ(stateOf(state), (Position{0, 400, 16}));
  call(state, SetPositionFunction, 0, 0xFFF0, 30);  // -16
  EXPECT_EQ(stateOf(state), (Position{0, 96, 24})) << "100, rounded down to its cell";
  applyReport(state, Report{0, -300, 300});
  EXPECT_EQ(stateOf(state), (Position{0, 96, 48}));
  applyReport(state, Report{0, 1, 0});
  EXPECT_EQ(stateOf(state), (Position{0, 96, 48})) << "no overshoot was kept at the edge";
}

TEST(MouseFunctions, PressAndReleaseCountsWithTheirPositions) {
  DriverState state = serialDriver();
  applyReport(state, Report{LeftButton, 16, 0});  // press at 336
  applyReport(state, Report{0, 8, 0});            // release at 344
  applyReport(state, Report{LeftButton | MiddleButton, 8, 32});

  Registers r = call(state, PressesFunction, 0);
  EXPECT_EQ(r.ax, LeftButton | MiddleButton) << "AX: the buttons held now";
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 352);
  EXPECT_EQ(r.dx, 112) << "the last press's position";
  EXPECT_EQ(call(state, PressesFunction, 0).bx, 0) << "reading clears the count";

  r = call(state, ReleasesFunction, 0);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 344);
  EXPECT_EQ(call(state, PressesFunction, 2).bx, 1) << "the middle button is number 2";
  EXPECT_EQ(call(state, PressesFunction, 1).bx, 0);

  r = call(state, PressesFunction, 7);
  EXPECT_EQ(r.ax, LeftButton | MiddleButton);
  EXPECT_EQ(r.bx, 0) << "no such button: nothing counted";
}

TEST(MouseFunctions, AClickBetweenTwoReadsIsSeenOnce) {
  DriverState state = serialDriver();
  applyReport(state, Report{RightButton, 0, 0});
  applyReport(state, Report{0, 0, 0});
  EXPECT_EQ(stateOf(state).buttons, RightButton);
  EXPECT_EQ(stateOf(state).buttons, 0);
}

TEST(MouseFunctions, ReportsGiveTheHandlersConditions) {
  DriverState state = serialDriver();
  EXPECT_EQ(applyReport(state, Report{0, 0, 0}), 0);
  EXPECT_EQ(applyReport(state, Report{0, 1, 0}), MovedEvent) << "a mickey is a motion";
  EXPECT_EQ(applyReport(state, Report{LeftButton | RightButton, 0, 0}),
            LeftPressEvent | RightPressEvent);
  EXPECT_EQ(applyReport(state, Report{RightButton | MiddleButton, 0, 2}),
            MovedEvent | LeftReleaseEvent | MiddlePressEvent);
  EXPECT_EQ(applyReport(state, Report{0, 0, 0}), RightReleaseEvent | MiddleReleaseEvent);
  EXPECT_EQ(placePointer(state, 40, 40, 0), MovedEvent);
  EXPECT_EQ(placePointer(state, 40, 40, LeftButton), LeftPressEvent);
}

TEST(MouseFunctions, HandlerSetAndSwapped) {
  DriverState state = serialDriver();
  Registers r;
  r.ax = SetHandlerFunction;
  r.cx = 0x0006;
  r.dx = 0x0120;
  r.es = 0x2000;
  call(state, r);
  EXPECT_EQ(state.eventMask, 0x0006);
  EXPECT_EQ(state.handlerOffset, 0x0120);
  EXPECT_EQ(state.handlerSegment, 0x2000);

  r.ax = SwapHandlerFunction;
  r.cx = 0x001F;
  r.dx = 0x0300;
  r.es = 0x3000;
  const Registers old = call(state, r);
  EXPECT_EQ(old.cx, 0x0006);
  EXPECT_EQ(old.dx, 0x0120);
  EXPECT_EQ(old.es, 0x2000);
  EXPECT_EQ(state.eventMask, 0x001F);
  EXPECT_EQ(state.handlerSegment, 0x3000);
}

TEST(MouseFunctions, MickeyRatioSensitivityAndMotionCounters) {
  DriverState state = serialDriver(0x12);  // 640x480: one unit a pixel
  call(state, MickeyRatioFunction, 0, 16, 8);
  applyReport(state, Report{0, 10, 10});
  EXPECT_EQ(stateOf(state), (Position{0, 325, 250}));
  Registers r = call(state, MotionFunction);
  EXPECT_EQ(r.cx, 10);
  EXPECT_EQ(r.dx, 10);
  applyReport(state, Report{0, -3, -4});
  r = call(state, MotionFunction);
  EXPECT_EQ(static_cast<std::int16_t>(r.cx), -3) << "counted since the last read";
  EXPECT_EQ(static_cast<std::int16_t>(r.dx), -4);

  call(state, MickeyRatioFunction, 0, 0, 0);  // refused: it would divide by zero
  EXPECT_EQ(state.mickeysPer8X, 16);

  call(state, SetSensitivityFunction, 100, 25, 200);
  r = call(state, GetSensitivityFunction);
  EXPECT_EQ(r.bx, 100);
  EXPECT_EQ(r.cx, 25);
  EXPECT_EQ(r.dx, 100) << "at most 100";
  call(state, SetPositionFunction, 0, 100, 100);
  applyReport(state, Report{0, 8, 16});
  EXPECT_EQ(stateOf(state), (Position{0, 108, 108})) << "twice the speed across, half down";
}

TEST(MouseFunctions, VirtualScreenOfEachModeFamily) {
  struct Row {
    std::uint8_t mode;
    Position centre;  // function 3 after a reset
    std::int16_t maxX, maxY;
    std::uint16_t nineRight;  // x after 9 mickeys to the right
  };
  const Row rows[] = {
      {0x00, {0, 320, 96}, 639, 199, 320},  // 40 columns: cells 16 wide
      {0x03, {0, 320, 96}, 639, 199, 328},  {0x07, {0, 320, 96}, 639, 199, 328},
      {0x04, {0, 320, 100}, 639, 199, 329}, {0x06, {0, 320, 100}, 639, 199, 329},
      {0x0D, {0, 320, 100}, 639, 199, 329}, {0x10, {0, 320, 175}, 639, 349, 329},
      {0x12, {0, 320, 240}, 639, 479, 329}, {0x13, {0, 320, 100}, 639, 199, 329},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    DriverState state = serialDriver(row.mode);
    EXPECT_EQ(stateOf(state), row.centre);
    EXPECT_EQ(state.maxX, row.maxX);
    EXPECT_EQ(state.maxY, row.maxY);
    applyReport(state, Report{0, 9, 0});
    EXPECT_EQ(stateOf(state).x, row.nineRight);
  }
}

TEST(MouseFunctions, VendorModeVersionAndUnknownFunctions) {
  DriverIdentity mouseSystems{3, true, 3, 2, 3};
  DriverState state;
  startDriver(state, mouseSystems, 3);
  Registers r = call(state, ProtocolModeFunction, 0x5555);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  r = call(state, VersionFunction);
  EXPECT_EQ(r.bx, 0x020A);
  EXPECT_EQ(r.cx, 0x0203) << "CH serial, CL IRQ 3";

  DriverIdentity silent;
  silent.modeSupported = false;
  startDriver(state, silent, 3);
  r = call(state, ProtocolModeFunction, 0x5555, 0x6666, 0x7777);
  EXPECT_EQ(r.ax, 0x67);
  EXPECT_EQ(r.bx, 0x5555) << "BX as the previous call left it";

  for (const std::uint16_t unknown : {std::uint16_t{0x09}, std::uint16_t{0x10}, std::uint16_t{0x1D},
                                      std::uint16_t{0x66}, std::uint16_t{0xFFFF}}) {
    SCOPED_TRACE(unknown);
    r = call(state, unknown, 1, 2, 3);
    EXPECT_EQ(r.ax, unknown);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 2);
    EXPECT_EQ(r.dx, 3);
  }
}

}  // namespace
}  // namespace driver::core
