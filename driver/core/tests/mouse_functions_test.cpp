/*
 * Drives the mouse driver's state through its register interface and through device reports, then
 * compares the answers with figures worked out by hand. Small helpers build a started state, load
 * the registers, run one function and hand back the registers; position checks go through function
 * 3, so they see positions rounded to cells in text modes. The steps inside a test mostly share
 * one state, so each expected value rests on the calls before it. Reads count as steps too:
 * function 3, the press and release counts and the motion counters clear what they report.
 */
#include "driver/core/mouse_functions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace driver::core {
namespace {

// The registers are taken by value, so the caller's own set keeps its inputs and can be changed
// and sent again; the results are only in the returned copy.
Registers call(DriverState& state, Registers r) {
  callMouseFunction(state, r);
  return r;
}

// SI, DI and ES stay 0 here. Functions that read them, such as the exclusion area (SI, DI) or a
// handler with a real segment (ES), need the overload that takes a whole Registers.
Registers call(DriverState& state, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
               std::uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  return call(state, r);
}

// Unsigned like the registers, so a negative coordinate is compared as its two's complement word:
// -104 is 0xFF98. Some tests also use it as a plain triple of words to compare three registers at
// once.
struct Position {
  std::uint16_t buttons, x, y;
  friend bool operator==(const Position&, const Position&) = default;
};

// Not a neutral look: function 3 clears pressedSinceRead, so a button pressed and let go before
// this call shows up here and is gone at the next call.
Position stateOf(DriverState& state) {
  const Registers r = call(state, StateFunction);
  return Position{r.bx, r.cx, r.dx};
}

// The default identity: two buttons, serial port, IRQ 4. The state comes back reset, with the
// pointer hidden (counter -1) at the centre of the mode's screen.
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
  // The unrounded position runs on from row to row. The centre's y is 100, reported as 96. Four
  // mickeys down at 16 per 8 units make 2, so y is 102 and still reports 96; 13 more make 6 and a
  // half, so y is 108 and reports 104. At the right edge x is 639, reported as 632, and 8 back
  // gives 631, reported as 624.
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
  // Narrows the range and clips x from 320 to 200, so the 639 and the 320 checked after the reset
  // can only come from the reset itself.
  call(state, HorizontalRangeFunction, 0, 100, 200);
  call(state, SetHandlerFunction, 0, 0x7F, 0x1234);
  applyReport(state, Report{LeftButton, 40, 0});
  const Registers r = call(state, ResetFunction);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  EXPECT_FALSE(pointerShown(state));
  EXPECT_EQ(state.eventMask, 0);
  EXPECT_EQ(state.maxX, 639);
  // The reset clears pressedSinceRead but not the held buttons, so the left button seen here comes
  // from the held state alone. Its press count is cleared, as the next check shows.
  EXPECT_EQ(stateOf(state), (Position{LeftButton, 320, 96})) << "a held button stays held";
  EXPECT_EQ(call(state, PressesFunction, 0).bx, 0) << "counts start again";

  const Registers soft = call(state, SoftwareResetFunction);
  EXPECT_EQ(soft.ax, 0xFFFF);
  EXPECT_EQ(soft.bx, 3);
}

// A reset gives every field its initialiser, whatever the state held before:
// one of every byte's values, then the reset's own inputs.
TEST(MouseFunctions, AResetLeavesNothingOfTheStateBefore) {
  DriverIdentity threeButtons;
  threeButtons.buttonCount = 3;
  for (const std::uint16_t function : {ResetFunction, SoftwareResetFunction}) {
    // Zero bytes expose a field whose initialiser isn't 0 and which the reset forgets, such as
    // mickeysPer8X with its 8; the other two patterns expose a field that should have been
    // cleared.
    for (const int pattern : {0x00, 0x5A, 0xFF}) {
      SCOPED_TRACE(testing::Message() << "function " << function << ", bytes " << pattern);
      DriverState state;
      std::memset(static_cast<void*>(&state), pattern, sizeof state);
      // These four lie before the part the reset clears and are its inputs, so they need real
      // values again after the fill.
      state.identity = threeButtons;
      state.videoMode = 0x12;
      state.text = TextSize{};
      state.buttons = RightButton;
      call(state, function);
      // Built from the member initialisers and followVideoMode, not by a reset, so that the
      // reset's clearing isn't compared with itself. Comparing members also leaves padding bytes
      // out.
      DriverState expected;  // the initialisers, the mode's screen, the hand on the mouse
      expected.identity = threeButtons;
      followVideoMode(expected, 0x12, TextSize{});
      expected.buttons = RightButton;
      EXPECT_TRUE(state == expected);
      EXPECT_TRUE(state.graphics == DefaultArrow);
    }
  }
}

TEST(MouseFunctions, ShowCounterClimbsNoHigherThanZero) {
  DriverState state = serialDriver();
  EXPECT_FALSE(pointerShown(state));
  // The counter goes from -1 to 0 and the second show leaves it there. The hides and shows that
  // follow take it to -1, -2, -1 and 0.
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
  // Across, 100 - 300 is clamped to 100. Down, 300 mickeys make 150 units, and 30 + 150 is clamped
  // to 48. The single mickey after it moves x to 101, still in the cell that starts at 96.
  applyReport(state, Report{0, -300, 300});
  EXPECT_EQ(stateOf(state), (Position{0, 96, 48}));
  applyReport(state, Report{0, 1, 0});
  EXPECT_EQ(stateOf(state), (Position{0, 96, 48})) << "no overshoot was kept at the edge";
}

TEST(MouseFunctions, PressAndReleaseCountsWithTheirPositions) {
  DriverState state = serialDriver();
  applyReport(state, Report{LeftButton, 16, 0});  // press at 336
  applyReport(state, Report{0, 8, 0});            // release at 344
  // Motion is applied before the buttons are counted, so the latch holds the place after the move:
  // x is 344 + 8 = 352, and y is 100 + 16 = 116, reported as 112.
  applyReport(state, Report{LeftButton | MiddleButton, 8, 32});

  Registers r = call(state, PressesFunction, 0);
  EXPECT_EQ(r.ax, LeftButton | MiddleButton) << "AX: the buttons held now";
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 352);
  EXPECT_EQ(r.dx, 112) << "the last press's position";
  EXPECT_EQ(call(state, PressesFunction, 0).bx, 0) << "reading clears the count";

  // Presses and releases are separate counts in one latch: the two reads of the presses above have
  // not touched the release count.
  r = call(state, ReleasesFunction, 0);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 344);
  EXPECT_EQ(call(state, PressesFunction, 2).bx, 1) << "the middle button is number 2";
  EXPECT_EQ(call(state, PressesFunction, 1).bx, 0);

  // The button number is checked against the three latches before it is used as an index; AX still
  // brings the held buttons.
  r = call(state, PressesFunction, 7);
  EXPECT_EQ(r.ax, LeftButton | MiddleButton);
  EXPECT_EQ(r.bx, 0) << "no such button: nothing counted";
}

TEST(MouseFunctions, AClickBetweenTwoReadsIsSeenOnce) {
  DriverState state = serialDriver();
  applyReport(state, Report{RightButton, 0, 0});
  // The release clears the held button, but the press stays noted until function 3 reads it, once.
  applyReport(state, Report{0, 0, 0});
  EXPECT_EQ(stateOf(state).buttons, RightButton);
  EXPECT_EQ(stateOf(state).buttons, 0);
}

TEST(MouseFunctions, ReportsGiveTheHandlersConditions) {
  DriverState state = serialDriver();
  EXPECT_EQ(applyReport(state, Report{0, 0, 0}), 0);
  // The position goes from 320 to 321, within the same cell, so function 3 would report no change;
  // the condition follows the mickeys, not the reported position.
  EXPECT_EQ(applyReport(state, Report{0, 1, 0}), MovedEvent) << "a mickey is a motion";
  EXPECT_EQ(applyReport(state, Report{LeftButton | RightButton, 0, 0}),
            LeftPressEvent | RightPressEvent);
  // Only buttons that changed give conditions: the right one is held through both reports and adds
  // nothing here.
  EXPECT_EQ(applyReport(state, Report{RightButton | MiddleButton, 0, 2}),
            MovedEvent | LeftReleaseEvent | MiddlePressEvent);
  EXPECT_EQ(applyReport(state, Report{0, 0, 0}), RightReleaseEvent | MiddleReleaseEvent);
  EXPECT_EQ(placePointer(state, 40, 40, 0), MovedEvent);
  // The same place again gives no MovedEvent, since placePointer compares the clamped position
  // with the old one; only the press is left.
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

  // ES goes in with the new segment and comes back with the old one, so the answer is kept apart
  // from r, which still holds the new handler's values.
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
  // 16 mickeys per 8 units across and 8 down: 10 mickeys each way make 5 units and 10, from the
  // centre at 320, 240. The motion counters still give 10 and 10, as they count mickeys before any
  // scaling.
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
  // Setting the position also drops the kept fractions. The -3 mickeys above left half a unit to
  // the left, which would make the next move across 7 units instead of 8.
  call(state, SetPositionFunction, 0, 100, 100);
  // Across: 8 * 100 * 8 / (16 * 50) = 8 units. Down: 16 * 25 * 8 / (8 * 50) = 8 units.
  applyReport(state, Report{0, 8, 16});
  EXPECT_EQ(stateOf(state), (Position{0, 108, 108})) << "twice the speed across, half down";
}

TEST(MouseFunctions, VirtualScreenOfEachModeFamily) {
  struct Row {
    std::uint8_t mode;
    Position centre;  // function 3 after a reset
    std::int16_t maxX, maxY;
    // Tells the cell widths apart: x becomes 329 in each mode, which reports as 320 in cells of
    // 16, 328 in cells of 8 and 329 where a position is a single unit.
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
  // In field order: three buttons, 0x67 answered, with mode 3, serial port, IRQ 3. Function 24h
  // packs the last two into CX as 2 << 8 | 3.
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

  // Numbers the switch has no case for, some right beside known ones (0x32 after 0x31, 0x66 before
  // 0x67). Such a call must hand each register back as it came.
  for (const std::uint16_t unknown : {std::uint16_t{0x0D}, std::uint16_t{0x22}, std::uint16_t{0x32},
                                      std::uint16_t{0x66}, std::uint16_t{0xFFFF}}) {
    SCOPED_TRACE(unknown);
    r = call(state, unknown, 1, 2, 3);
    EXPECT_EQ(r.ax, unknown);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 2);
    EXPECT_EQ(r.dx, 3);
  }
}

TEST(MouseFunctions, TextScreensOfEverySizeTheBiosGives) {
  struct Row {
    std::uint8_t mode;
    TextSize text;
    Position centre;
    std::int16_t maxX, maxY;
  };
  const Row rows[] = {
      {0x03, {25, 80}, {0, 320, 96}, 639, 199},  {0x03, {43, 80}, {0, 320, 168}, 639, 343},
      {0x03, {50, 80}, {0, 320, 200}, 639, 399}, {0x07, {50, 80}, {0, 320, 200}, 639, 399},
      {0x01, {25, 40}, {0, 320, 96}, 639, 199},  {0x01, {50, 40}, {0, 320, 200}, 639, 399},
      {0x03, {0, 80}, {0, 320, 96}, 639, 199},  // a BIOS that keeps no row count: 25
  };
  for (const Row& row : rows) {
    // The braces widen the bytes to int, as a stream would print a std::uint8_t as a character.
    SCOPED_TRACE(testing::Message() << int{row.mode} << " " << int{row.text.rows});
    DriverState state = serialDriver(row.mode);
    // The text size is the caller's to keep current and a reset doesn't clear it, so the second
    // reset takes the new size: 43 rows of 8 make 344 units, centre 172, reported as 168.
    state.text = row.text;
    call(state, ResetFunction);
    EXPECT_EQ(stateOf(state), row.centre);
    EXPECT_EQ(state.maxX, row.maxX);
    EXPECT_EQ(state.maxY, row.maxY);
    applyReport(state, Report{0, 0, 10000});
    // The position stops at maxY, the last unit of the last row, and is reported as that row's
    // top: 343 gives 336, which is row 42 counted from 0.
    EXPECT_EQ(stateOf(state).y, row.maxY - 7) << "the last row reachable";
  }
}

TEST(MouseFunctions, AModeChangeWithoutAResetIsFollowed) {
  struct Row {
    std::uint8_t from, to;
    TextSize text;
    Position centre;
    std::int16_t maxX, maxY;
    PointerKind pointer;
  };
  const Row rows[] = {
      {0x03, 0x12, {}, {0, 320, 240}, 639, 479, PointerKind::Graphics},
      {0x13, 0x03, {}, {0, 320, 96}, 639, 199, PointerKind::Text},
      {0x03, 0x03, {50, 80}, {0, 320, 200}, 639, 399, PointerKind::Text},  // 11xxh: 50 lines
      {0x12, 0x0F, {}, {0, 320, 175}, 639, 349, PointerKind::None},
      {0x03, 0x6A, {}, {0, 320, 100}, 639, 199, PointerKind::None},  // unknown: never drawn
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int{row.from} << " to " << int{row.to});
    DriverState state = serialDriver(row.from);
    call(state, ShowFunction);
    call(state, VerticalRangeFunction, 0, 10, 20);
    call(state, SetHandlerFunction, 0, 0x7F, 0x1234);
    // Replaces the ranges, the position and the show counter set up above, but not the handler or
    // its mask, which a full reset would clear.
    followVideoMode(state, row.to, row.text);
    EXPECT_EQ(stateOf(state), row.centre);
    EXPECT_EQ(state.maxX, row.maxX);
    EXPECT_EQ(state.maxY, row.maxY);
    EXPECT_EQ(state.minY, 0);
    EXPECT_EQ(state.screen.pointer, row.pointer);
    EXPECT_FALSE(pointerShown(state)) << "hidden, as after a reset";
    EXPECT_EQ(state.eventMask, 0x7F) << "the handler stays";
    applyReport(state, Report{0, 10000, 10000});
    // Both start from x at 639: text modes round it down to the last cell, 632, while graphics
    // modes and those without a pointer report it as it is.
    EXPECT_EQ(stateOf(state).x, row.pointer == PointerKind::Text ? 632 : 639);
  }
}

TEST(MouseFunctions, PagesDisablingAndTheDriversFigures) {
  DriverIdentity ps2{3, true, 2, 4, 0};
  DriverState state;
  startDriver(state, ps2, 0x12);
  call(state, SetPageFunction, 2);
  EXPECT_EQ(call(state, GetPageFunction).bx, 2);

  Registers r = call(state, DriverInfoFunction, 7, 7, 7);
  EXPECT_EQ(r.ax, 0x2000) << "a graphics pointer";
  EXPECT_EQ(r.bx | r.cx | r.dx, 0);
  call(state, HorizontalRangeFunction, 0, 600, 20);
  call(state, VerticalRangeFunction, 0, 30, 400);
  r = call(state, RangesFunction);
  EXPECT_EQ((Position{r.ax, r.bx, r.cx}), (Position{20, 30, 600}));
  EXPECT_EQ(r.dx, 400);
  r = call(state, MaximumFunction);
  EXPECT_EQ((Position{r.bx, r.cx, r.dx}), (Position{0, 639, 479}))
      << "the screen's, not the ranges";

  r = call(state, GraphicsPointerFunction, 3, 5);
  call(state, ShowFunction);
  r = call(state, HotSpotFunction);
  EXPECT_EQ((Position{r.ax, r.bx, r.cx}), (Position{0, 3, 5}));
  EXPECT_EQ(r.dx, 4) << "a PS/2 mouse";

  const Position before = stateOf(state);
  EXPECT_EQ(call(state, DisableFunction).ax, 0x1F);
  // The report is dropped whole, before the buttons are looked at, so the press isn't remembered;
  // the same button in the report after enabling counts as a new press.
  EXPECT_EQ(applyReport(state, Report{LeftButton, 40, 40}), 0) << "no input while disabled";
  EXPECT_EQ(stateOf(state), before);
  EXPECT_FALSE(pointerVisible(state));
  EXPECT_NE(call(state, MaximumFunction).bx, 0);
  EXPECT_EQ(call(state, EnableFunction).ax, 0xFFFF);
  // Disabling left the show counter at 0, so enabling alone brings the pointer back, with no
  // further show.
  EXPECT_TRUE(pointerVisible(state));
  applyReport(state, Report{LeftButton, 0, 0});
  EXPECT_EQ(stateOf(state).buttons, LeftButton);

  call(state, ResetFunction);
  EXPECT_EQ(call(state, GetPageFunction).bx, 0);
  r = call(state, HotSpotFunction);
  EXPECT_EQ((Position{r.ax, r.bx, r.cx}), (Position{0xFFFF, 0, 0})) << "hidden, the arrow's tip";
  EXPECT_EQ(call(state, DriverInfoFunction).ax, 0x2000);
  startDriver(state, ps2, 0x03);
  EXPECT_EQ(call(state, DriverInfoFunction).ax, 0) << "the text pointer";
}

TEST(MouseFunctions, AnExclusionAreaHidesThePointerUntilShownAgain) {
  struct Step {
    const char* what;
    std::int16_t x, y;  // function 04h
    bool visible;
  };
  // Graphics 640x480, the arrow's hot spot at (4, 2): its 16x16 box from
  // (x-4, y-2); the area 100-199 across, 50-99 down.
  const Step steps[] = {
      {"left of the area", 80, 60, true},
      {"its box's right edge one short of it", 88, 60, true},
      {"touching it", 89, 60, false},
      {"out again, still hidden", 20, 20, false},
  };
  DriverState state = serialDriver(0x12);
  call(state, GraphicsPointerFunction, 4, 2);
  call(state, ShowFunction);
  Registers area;
  area.ax = ExclusionFunction;
  area.cx = 199;  // the corners in either order
  area.dx = 50;
  area.si = 100;
  area.di = 99;
  call(state, area);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    call(state, SetPositionFunction, 0, static_cast<std::uint16_t>(step.x),
         static_cast<std::uint16_t>(step.y));
    // The check itself does the hiding: on finding the box in the area it ends the exclusion and
    // hides the pointer. It therefore has to run at each step, in this order.
    EXPECT_EQ(pointerVisible(state), step.visible);
  }
  call(state, ShowFunction);
  EXPECT_TRUE(pointerVisible(state)) << "01h shows it and ends the area";
  call(state, SetPositionFunction, 0, 150, 70);
  EXPECT_TRUE(pointerVisible(state));

  state = serialDriver(0x03);  // text: the pointer's cell against the area
  call(state, ShowFunction);
  // The area is now 0 to 79 across and 0 to 15 down. At 80, 16 the cell lies beyond both edges; at
  // 72, 16 it lies below only, which is enough to stay visible; 79, 15 rounds to the cell at 72,
  // 8, which is inside.
  area.cx = 0;
  area.dx = 0;
  area.si = 79;
  area.di = 15;
  call(state, area);
  call(state, SetPositionFunction, 0, 80, 16);
  EXPECT_TRUE(pointerVisible(state));
  call(state, SetPositionFunction, 0, 72, 16);
  EXPECT_TRUE(pointerVisible(state)) << "the cell at 72-79 across, 16-23 down";
  call(state, SetPositionFunction, 0, 79, 15);
  EXPECT_FALSE(pointerVisible(state));
}

TEST(MouseFunctions, NegativePositionsRoundDownToTheirCell) {
  DriverState state = serialDriver(0x03);
  // The ranges must reach below 0 first, or function 4 would clip the negative positions to 0.
  call(state, HorizontalRangeFunction, 0, static_cast<std::uint16_t>(-200), 200);
  call(state, VerticalRangeFunction, 0, static_cast<std::uint16_t>(-50), 100);
  // C++ division truncates towards zero, which would put -100 in the cell at -96 and -1 in the
  // cell at 0. Rounding down gives -104 and -8, while exact multiples such as -96 stay where they
  // are.
  const struct {
    std::int16_t x, y;
    Position reported;
  } rows[] = {
      {-100, -1, {0, static_cast<std::uint16_t>(-104), static_cast<std::uint16_t>(-8)}},
      {-96, -8, {0, static_cast<std::uint16_t>(-96), static_cast<std::uint16_t>(-8)}},
      {-97, -9, {0, static_cast<std::uint16_t>(-104), static_cast<std::uint16_t>(-16)}},
      {7, 0, {0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.x);
    call(state, SetPositionFunction, 0, static_cast<std::uint16_t>(row.x),
         static_cast<std::uint16_t>(row.y));
    EXPECT_EQ(stateOf(state), row.reported);
  }
}

}  // namespace
}  // namespace driver::core
