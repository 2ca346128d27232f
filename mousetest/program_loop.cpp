/*
 * Runs the mouse test by polling the driver and drawing whatever differs from the last pass.
 * mouseTestMain first resets the driver and leaves early if there is none; otherwise it sets up
 * the screen, repeats runTestPass until Esc clears the running flag, and cleans up.
 * TestProgramState carries the last position, buttons and protocol mode between passes, so each
 * must be updated once its change has been shown.
 */
#include "mousetest/program_loop.h"

#include "mousetest/button_screen.h"
#include "platform/machine.h"

namespace mousetest {
namespace {

constexpr std::uint16_t ProtocolQuerySupported = 0xFFFF;
constexpr std::uint16_t HiddenCursorShape = 0x2000;  // CH 0x20, CL 0
constexpr std::uint16_t NormalCursorShape = 0x0C0D;  // lines 12 to 13

void tone(std::uint32_t frequency_hz, std::uint32_t duration_ms) {
  platform::speaker().soundOn(frequency_hz);
  platform::clock().pauseMilliseconds(duration_ms);
  platform::speaker().soundOff();
}

struct ButtonBit {
  std::uint16_t button;
  std::uint16_t bit;
};
// When several buttons change in one pass, they are drawn and sounded one after another in this
// order.
constexpr ButtonBit ButtonOrder[] = {
    {1, platform::LeftButtonBit}, {2, platform::RightButtonBit}, {3, platform::MiddleButtonBit}};

int endWithoutDriver() {
  platform::video().clear(platform::ClearArea::WholeScreen);
  tone(600, 150);
  platform::clock().pauseMilliseconds(20);
  tone(500, 100);
  platform::dosServices().writeStandardOutput(NoDriverLine);
  return ExitStatusNoDriver;
}

void startTestScreen(TestProgramState& state) {
  hideTextCursor();
  state.monochrome = isMonochrome();
  platform::video().setBackground(0);
  platform::video().clear(platform::ClearArea::WholeScreen);
  drawTestScreen(state.monochrome);
  drawModePicture(state.monochrome, state.protocolMode);
  // Shown only after the drawing is done, so that the picture is not written over it.
  showPointer();
  state.lastX = 0;
  state.lastY = 0;
  // Starting from no buttons, one already held down counts as a press in the first pass. Likewise
  // the readout keeps its "xxx, yyy" while the pointer stays at 0, 0.
  state.lastButtons = 0;
  state.running = true;
}

void endTestScreen() {
  hidePointer();
  platform::video().setTextAttribute(0x07);
  platform::video().clear(platform::ClearArea::WholeScreen);
  platform::dosServices().writeStandardOutput(ThanksLine);
  tone(500, 100);
  platform::clock().pauseMilliseconds(50);
  tone(800, 100);
  restoreTextCursor();
}

}  // namespace

bool driverPresent() { return platform::mouse().reset().ax != 0; }
void showPointer() { platform::mouse().showPointer(); }
void hidePointer() { platform::mouse().hidePointer(); }
platform::MouseState readPointer() { return platform::mouse().readState(); }

std::uint16_t queryProtocolMode() {
  const platform::ProtocolModeAnswer answer = platform::mouse().queryProtocolMode();
  // Any other answer in ax means the query is not supported, and bx is then ignored.
  return answer.ax == ProtocolQuerySupported ? answer.bx : TwoButtonMode;
}

bool isMonochrome() { return platform::video().videoMode() == platform::MonochromeTextMode; }
void hideTextCursor() { platform::video().setCursorShape(HiddenCursorShape); }
void restoreTextCursor() { platform::video().setCursorShape(NormalCursorShape); }

// Returns whether anything happened, which tells the loop to poll again at once instead of
// sleeping.
bool runTestPass(TestProgramState& state) {
  bool acted = false;
  const platform::MouseState pointer = readPointer();
  if (pointer.x != state.lastX || pointer.y != state.lastY) {
    showPosition(state.monochrome, pointer.x, pointer.y);
    state.lastX = pointer.x;
    state.lastY = pointer.y;
    acted = true;
  }
  if (pointer.buttons != state.lastButtons) {
    // The exclusive or leaves the bits that differ: 01 before and 10 now give 11, one release and
    // one press.
    const std::uint16_t changed = pointer.buttons ^ state.lastButtons;
    for (const ButtonBit& entry : ButtonOrder) {
      if ((changed & entry.bit) == 0) continue;
      if ((pointer.buttons & entry.bit) != 0) {
        drawButtonPress(state.monochrome, entry.button, state.protocolMode);
      } else {
        drawButtonRelease(state.monochrome, entry.button, state.protocolMode);
      }
    }
    state.lastButtons = pointer.buttons;
    acted = true;
  }
  // Asked after the buttons, so their changes in this pass are still drawn in the layout on the
  // screen.
  const std::uint16_t mode = queryProtocolMode();
  if (mode != state.protocolMode) {
    drawModePicture(state.monochrome, mode);
    state.protocolMode = mode;
    acted = true;
  }
  if (platform::console().keyWaiting()) {
    if (platform::console().readByte() == EscapeKey) state.running = false;
    // True for an ignored key as well: one byte is read per pass, and more may be waiting.
    acted = true;
  }
  return acted;
}

int mouseTestMain() {
  TestProgramState state;
  if (!driverPresent()) return endWithoutDriver();
  startTestScreen(state);
  while (state.running) {
    // A pass that saw nothing new sleeps until the next tick or input: nothing
    // the user sees or hears can change before then.
    if (!runTestPass(state)) platform::interrupts().waitForInterrupt();
  }
  endTestScreen();
  return ExitStatusAfterEscape;
}

}  // namespace mousetest
