#include "driver/core/mouse_functions.h"

#include <cstddef>

namespace driver::core {
namespace {

constexpr std::uint16_t Supported = 0xFFFF;
// The sensitivity that leaves motion as the device counts it.
constexpr std::int32_t PlainSensitivity = 50;
// Function 24h: release 2.10 of this driver.
constexpr std::uint16_t DriverVersion = 0x020A;

std::int16_t clampTo(int value, int low, int high) {
  return static_cast<std::int16_t>(value < low ? low : value > high ? high : value);
}

void clipPosition(DriverState& s) {
  s.x = clampTo(s.x, s.minX, s.maxX);
  s.y = clampTo(s.y, s.minY, s.maxY);
}

// Counts presses and releases of the buttons that changed; the conditions.
std::uint16_t takeButtons(DriverState& s, std::uint16_t buttons) {
  static constexpr std::uint16_t PressEvents[3] = {LeftPressEvent, RightPressEvent,
                                                   MiddlePressEvent};
  buttons &= LeftButton | RightButton | MiddleButton;
  const auto changed = static_cast<std::uint16_t>(buttons ^ s.buttons);
  if (changed == 0) return 0;  // most reports: motion alone
  const std::int16_t x = reportedX(s), y = reportedY(s);
  std::uint16_t events = 0;
  for (unsigned i = 0; i < 3; ++i) {
    const auto bit = static_cast<std::uint16_t>(1u << i);
    if ((changed & bit) == 0) continue;
    ButtonLatch& latch = s.latches[i];
    if ((buttons & bit) != 0) {
      ++latch.presses;
      latch.pressX = x;
      latch.pressY = y;
      events |= PressEvents[i];
    } else {
      ++latch.releases;
      latch.releaseX = x;
      latch.releaseY = y;
      events |= static_cast<std::uint16_t>(PressEvents[i] << 1);
    }
  }
  s.pressedSinceRead |= static_cast<std::uint16_t>(buttons & ~s.buttons);
  s.buttons = buttons;
  return events;
}

// Mickeys into units, at the mickey ratio and the sensitivity; what falls
// below one unit is kept for the next motion.
int unitsOf(int mickeys, std::uint16_t sensitivity, std::uint16_t mickeysPer8, std::int32_t& rest) {
  const std::int32_t divisor = static_cast<std::int32_t>(mickeysPer8) * PlainSensitivity;
  rest += static_cast<std::int32_t>(mickeys) * sensitivity * 8;
  const std::int32_t units = rest / divisor;
  rest -= units * divisor;
  return static_cast<int>(units);
}

// At an edge the motion beyond it is lost, its fraction too: the pointer
// leaves the edge at the first motion back.
std::int16_t moveWithin(int position, int units, int low, int high, std::int32_t& rest) {
  const int moved = position + units;
  if (moved < low || moved > high) rest = 0;
  return clampTo(moved, low, high);
}

// The screen of the mode, the ranges over it, the pointer hidden at its centre.
void takeScreen(DriverState& s) {
  takeVirtualScreen(s.screen, s.videoMode, s.text);
  // Halved unsigned: a shift, where a signed halving divides.
  const auto width = static_cast<std::uint16_t>(s.screen.width);
  const auto height = static_cast<std::uint16_t>(s.screen.height);
  s.minX = s.minY = 0;
  s.maxX = static_cast<std::int16_t>(width - 1);
  s.maxY = static_cast<std::int16_t>(height - 1);
  s.x = static_cast<std::int16_t>(width / 2);
  s.y = static_cast<std::int16_t>(height / 2);
  s.restX = s.restY = 0;
  s.showCounter = -1;
  s.excluding = false;
}

void resetSoftware(DriverState& s, Registers& r) {
  // Every field as its initialiser gives it: zeros from the screen on (the
  // identity, the mode, the text size and the buttons held before it stay:
  // the hand on the mouse stays where it is), then the few that are not
  // (the rest takeScreen sets), in fewer of the resident driver's bytes than
  // a record to copy from (the core's tests hold both the same).
  static_assert(offsetof(DriverState, identity) < offsetof(DriverState, screen) &&
                offsetof(DriverState, videoMode) < offsetof(DriverState, screen) &&
                offsetof(DriverState, text) < offsetof(DriverState, screen) &&
                offsetof(DriverState, buttons) < offsetof(DriverState, screen));
  __builtin_memset(reinterpret_cast<char*>(&s) + offsetof(DriverState, screen), 0,
                   sizeof s - offsetof(DriverState, screen));
  s.mickeysPer8X = 8;
  s.mickeysPer8Y = 16;
  s.sensitivityX = s.sensitivityY = s.doubleSpeed = PlainSensitivity;
  s.screenMask = 0x77FF;
  s.cursorMask = 0x7700;
  s.graphics = DefaultArrow;
  takeScreen(s);
  r.ax = Supported;
  r.bx = s.identity.buttonCount;
}

// Showing ends an exclusion area.
void show(DriverState& s, Registers&) {
  s.excluding = false;
  if (s.showCounter < 0) ++s.showCounter;  // no higher than 0
}

void hide(DriverState& s, Registers&) {
  if (s.showCounter > -32767) --s.showCounter;
}

void readState(DriverState& s, Registers& r) {
  // A click shorter than the time between two reads is still seen once.
  r.bx = s.buttons | s.pressedSinceRead;
  s.pressedSinceRead = 0;
  r.cx = static_cast<std::uint16_t>(reportedX(s));
  r.dx = static_cast<std::uint16_t>(reportedY(s));
}

void setPosition(DriverState& s, Registers& r) {
  s.x = static_cast<std::int16_t>(r.cx);
  s.y = static_cast<std::int16_t>(r.dx);
  s.restX = s.restY = 0;
  clipPosition(s);
}

// Functions 05h and 06h, one body: the latch's press or release side.
void buttonCounts(DriverState& s, Registers& r) {
  const bool presses = r.ax == PressesFunction;
  const std::uint16_t button = r.bx;
  r.ax = s.buttons;
  if (button >= 3) {
    r.bx = r.cx = r.dx = 0;
    return;
  }
  ButtonLatch& latch = s.latches[button];
  std::uint16_t& count = presses ? latch.presses : latch.releases;
  r.bx = count;
  count = 0;
  r.cx = static_cast<std::uint16_t>(presses ? latch.pressX : latch.releaseX);
  r.dx = static_cast<std::uint16_t>(presses ? latch.pressY : latch.releaseY);
}

// Functions 07h, 08h and 10h: the lower and the higher of two, into a
// range's low and high ends.
void setRange(std::int16_t& low, std::int16_t& high, std::uint16_t a, std::uint16_t b) {
  const auto first = static_cast<std::int16_t>(a), second = static_cast<std::int16_t>(b);
  low = first < second ? first : second;
  high = first < second ? second : first;
}
void range(DriverState& s, Registers& r) {
  if (r.ax == HorizontalRangeFunction) {
    setRange(s.minX, s.maxX, r.cx, r.dx);
  } else {
    setRange(s.minY, s.maxY, r.cx, r.dx);
  }
  clipPosition(s);
}

void graphicsPointer(DriverState& s, Registers& r) {
  s.graphics.hotX = static_cast<std::int16_t>(r.bx);
  s.graphics.hotY = static_cast<std::int16_t>(r.cx);
}

// Only the software pointer is drawn; a request for the hardware cursor
// keeps the masks it had.
void textPointer(DriverState& s, Registers& r) {
  if (r.bx != 0) return;
  s.screenMask = r.cx;
  s.cursorMask = r.dx;
}

void motion(DriverState& s, Registers& r) {
  r.cx = static_cast<std::uint16_t>(s.motionX);
  r.dx = static_cast<std::uint16_t>(s.motionY);
  s.motionX = s.motionY = 0;
}

void setHandler(DriverState& s, Registers& r) {
  s.eventMask = r.cx;
  s.handlerOffset = r.dx;
  s.handlerSegment = r.es;
}

void swapHandler(DriverState& s, Registers& r) {
  const std::uint16_t mask = s.eventMask, offset = s.handlerOffset, segment = s.handlerSegment;
  setHandler(s, r);
  r.cx = mask;
  r.dx = offset;
  r.es = segment;
}

// A ratio of 0 would divide by zero; it is refused, as out of range.
void mickeyRatio(DriverState& s, Registers& r) {
  if (r.cx != 0 && r.cx < 0x8000) s.mickeysPer8X = r.cx;
  if (r.dx != 0 && r.dx < 0x8000) s.mickeysPer8Y = r.dx;
}

void exclusion(DriverState& s, Registers& r) {
  setRange(s.excludeLeft, s.excludeRight, r.cx, r.si);
  setRange(s.excludeTop, s.excludeBottom, r.dx, r.di);
  s.excluding = true;
}

void setPage(DriverState& s, Registers& r) { s.displayPage = r.bx; }
void getPage(DriverState& s, Registers& r) { r.bx = s.displayPage; }

void disable(DriverState& s, Registers& r) {
  s.disabled = true;
  r.ax = DisableFunction;
}
void enable(DriverState& s, Registers& r) {
  s.disabled = false;
  r.ax = Supported;
}

// AX: the pointer's kind in bits 13-12 (00 the software text pointer, 10 a
// graphics pointer); a .COM, no display drivers; BX, CX, DX: not inside the
// driver, not busy (a program asking is never called from inside it).
void driverInfo(DriverState& s, Registers& r) {
  r.ax = s.screen.pointer == PointerKind::Graphics ? 0x2000 : 0;
  r.bx = r.cx = r.dx = 0;
}

void maximum(DriverState& s, Registers& r) {
  r.bx = s.disabled ? 0xFFFF : 0;
  r.cx = static_cast<std::uint16_t>(s.screen.width - 1);
  r.dx = static_cast<std::uint16_t>(s.screen.height - 1);
}

void hotSpot(DriverState& s, Registers& r) {
  r.ax = static_cast<std::uint16_t>(s.showCounter);
  r.bx = static_cast<std::uint16_t>(s.graphics.hotX);
  r.cx = static_cast<std::uint16_t>(s.graphics.hotY);
  r.dx = s.identity.portType;
}

void ranges(DriverState& s, Registers& r) {
  r.ax = static_cast<std::uint16_t>(s.minX);
  r.bx = static_cast<std::uint16_t>(s.minY);
  r.cx = static_cast<std::uint16_t>(s.maxX);
  r.dx = static_cast<std::uint16_t>(s.maxY);
}

// 0 to 100, 50 the device's own speed.
void setSensitivity(DriverState& s, Registers& r) {
  s.sensitivityX = r.bx > 100 ? 100 : r.bx;
  s.sensitivityY = r.cx > 100 ? 100 : r.cx;
  s.doubleSpeed = r.dx > 100 ? 100 : r.dx;
}

void getSensitivity(DriverState& s, Registers& r) {
  r.bx = s.sensitivityX;
  r.cx = s.sensitivityY;
  r.dx = s.doubleSpeed;
}

void version(DriverState& s, Registers& r) {
  r.bx = DriverVersion;
  r.cx = static_cast<std::uint16_t>(s.identity.portType << 8 | s.identity.irq);
}

void protocolMode(DriverState& s, Registers& r) {
  if (!s.identity.modeSupported) return;  // AX and BX stay as the caller left them
  r.ax = Supported;
  r.bx = s.identity.mode;
}

}  // namespace

void followVideoMode(DriverState& state, std::uint8_t videoMode, TextSize text) {
  state.videoMode = videoMode;
  state.text = text;
  takeScreen(state);
}

bool pointerVisible(DriverState& s) {
  if (!pointerShown(s) || s.disabled || s.screen.pointer == PointerKind::None) return false;
  if (!s.excluding) return true;
  // The pointer's cell, or its 16x16 pixels from the hot spot.
  int left, top, width, height;
  if (s.screen.pointer == PointerKind::Text) {
    left = reportedX(s);
    top = reportedY(s);
    width = s.screen.cellWidth;
    height = s.screen.cellHeight;
  } else {
    const unsigned shift = graphicsLayoutOf(s.videoMode).xShift;
    left = s.x - (s.graphics.hotX << shift);
    top = s.y - s.graphics.hotY;
    width = 16 << shift;
    height = 16;
  }
  if (left + width <= s.excludeLeft || left > s.excludeRight || top + height <= s.excludeTop ||
      top > s.excludeBottom) {
    return true;
  }
  // In the area: hidden until function 01h shows it again.
  s.excluding = false;
  s.showCounter = -1;
  return false;
}

// A switch, in the resident driver smaller than a table of the functions'
// addresses: the small ones are inlined. AX of 100h and above matches none.
void callMouseFunction(DriverState& state, Registers& r) {
  switch (r.ax) {
    case ResetFunction:
      resetSoftware(state, r);
      return;
    case ShowFunction:
      show(state, r);
      return;
    case HideFunction:
      hide(state, r);
      return;
    case StateFunction:
      readState(state, r);
      return;
    case SetPositionFunction:
      setPosition(state, r);
      return;
    case PressesFunction:
    case ReleasesFunction:
      buttonCounts(state, r);
      return;
    case HorizontalRangeFunction:
    case VerticalRangeFunction:
      range(state, r);
      return;
    case GraphicsPointerFunction:
      graphicsPointer(state, r);
      return;
    case TextPointerFunction:
      textPointer(state, r);
      return;
    case MotionFunction:
      motion(state, r);
      return;
    case SetHandlerFunction:
      setHandler(state, r);
      return;
    case MickeyRatioFunction:
      mickeyRatio(state, r);
      return;
    case ExclusionFunction:
      exclusion(state, r);
      return;
    case SwapHandlerFunction:
      swapHandler(state, r);
      return;
    case SetSensitivityFunction:
      setSensitivity(state, r);
      return;
    case GetSensitivityFunction:
      getSensitivity(state, r);
      return;
    case SetPageFunction:
      setPage(state, r);
      return;
    case GetPageFunction:
      getPage(state, r);
      return;
    case DisableFunction:
      disable(state, r);
      return;
    case EnableFunction:
      enable(state, r);
      return;
    case SoftwareResetFunction:
      resetSoftware(state, r);
      return;
    case VersionFunction:
      version(state, r);
      return;
    case DriverInfoFunction:
      driverInfo(state, r);
      return;
    case MaximumFunction:
      maximum(state, r);
      return;
    case HotSpotFunction:
      hotSpot(state, r);
      return;
    case RangesFunction:
      ranges(state, r);
      return;
    case ProtocolModeFunction:
      protocolMode(state, r);
      return;
    default:
      return;
  }
}

std::uint16_t applyReport(DriverState& s, const Report& report) {
  std::uint16_t events = 0;
  if (s.disabled) return 0;
  if (report.dx != 0 || report.dy != 0) {
    s.motionX = static_cast<std::int16_t>(s.motionX + report.dx);
    s.motionY = static_cast<std::int16_t>(s.motionY + report.dy);
    s.mickeysX = static_cast<std::int16_t>(s.mickeysX + report.dx);
    s.mickeysY = static_cast<std::int16_t>(s.mickeysY + report.dy);
    s.x = moveWithin(s.x, unitsOf(report.dx, s.sensitivityX, s.mickeysPer8X, s.restX), s.minX,
                     s.maxX, s.restX);
    s.y = moveWithin(s.y, unitsOf(report.dy, s.sensitivityY, s.mickeysPer8Y, s.restY), s.minY,
                     s.maxY, s.restY);
    events |= MovedEvent;
  }
  return static_cast<std::uint16_t>(events | takeButtons(s, report.buttons));
}

std::uint16_t placePointer(DriverState& s, int x, int y, std::uint16_t buttons) {
  const std::int16_t oldX = s.x, oldY = s.y;
  s.x = clampTo(x, s.minX, s.maxX);
  s.y = clampTo(y, s.minY, s.maxY);
  const std::uint16_t moved = s.x != oldX || s.y != oldY ? MovedEvent : 0;
  return static_cast<std::uint16_t>(moved | takeButtons(s, buttons));
}

namespace {
// Down to a whole cell, below 0 too (-100 in cells of 8 is -104). One copy
// for both axes: in the resident driver's code fewer bytes than two.
[[gnu::noinline]] std::int16_t wholeCells(int position, int cell) {
  const int rest = position % cell;
  return static_cast<std::int16_t>(position - rest - (rest < 0 ? cell : 0));
}
}  // namespace

std::int16_t reportedX(const DriverState& s) { return wholeCells(s.x, s.screen.cellWidth); }

std::int16_t reportedY(const DriverState& s) { return wholeCells(s.y, s.screen.cellHeight); }

}  // namespace driver::core
