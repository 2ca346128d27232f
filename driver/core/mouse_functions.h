// The mouse driver's state and its software-interrupt functions, pure: the
// show counter, the button latches and counts, the ranges, the motion
// counters, the user handler's mask and address and the protocol-mode answer,
// in one fixed-size record that the resident driver keeps in its own memory
// and the host drivers keep under a lock. Where the input comes from (a UART,
// the BIOS, a terminal) and how the pointer is drawn are the callers' part.
//
// Thread role: none of its own; callers serialise every call on one state
// (the resident driver runs them with interrupts off, the host under a lock).
#pragma once

#include <cstdint>

#include "driver/core/packet_decoder.h"
#include "driver/core/video_modes.h"

namespace driver::core {

// The registers of one INT 33h call, in and out.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
};

// Function numbers (AX in).
enum MouseFunction : std::uint16_t {
  ResetFunction = 0x00,
  ShowFunction = 0x01,
  HideFunction = 0x02,
  StateFunction = 0x03,
  SetPositionFunction = 0x04,
  PressesFunction = 0x05,
  ReleasesFunction = 0x06,
  HorizontalRangeFunction = 0x07,
  VerticalRangeFunction = 0x08,
  GraphicsPointerFunction = 0x09,
  TextPointerFunction = 0x0A,
  MotionFunction = 0x0B,
  SetHandlerFunction = 0x0C,
  MickeyRatioFunction = 0x0F,
  ExclusionFunction = 0x10,
  SwapHandlerFunction = 0x14,
  SetSensitivityFunction = 0x1A,
  GetSensitivityFunction = 0x1B,
  SetPageFunction = 0x1D,
  GetPageFunction = 0x1E,
  DisableFunction = 0x1F,
  EnableFunction = 0x20,
  SoftwareResetFunction = 0x21,
  VersionFunction = 0x24,
  DriverInfoFunction = 0x25,
  MaximumFunction = 0x26,
  HotSpotFunction = 0x2A,
  RangesFunction = 0x31,
  ProtocolModeFunction = 0x67,
};

// Conditions of the user handler's mask (function 0Ch), as AX brings them.
inline constexpr std::uint16_t MovedEvent = 0x01;
inline constexpr std::uint16_t LeftPressEvent = 0x02;
inline constexpr std::uint16_t LeftReleaseEvent = 0x04;
inline constexpr std::uint16_t RightPressEvent = 0x08;
inline constexpr std::uint16_t RightReleaseEvent = 0x10;
inline constexpr std::uint16_t MiddlePressEvent = 0x20;
inline constexpr std::uint16_t MiddleReleaseEvent = 0x40;

// What the driver is, fixed when it starts.
struct DriverIdentity {
  std::uint8_t buttonCount = 2;
  bool modeSupported = true;  // false: 0x67 leaves every register as it was
  std::uint16_t mode = 2;     // the answer of 0x67 (BX)
  std::uint8_t portType = 2;  // function 24h CH: 2 serial, 4 PS/2
  std::uint8_t irq = 4;       // function 24h CL (0 for PS/2)
  friend bool operator==(const DriverIdentity&, const DriverIdentity&) = default;
};

// One button's counts of functions 5 and 6.
struct ButtonLatch {
  std::uint16_t presses = 0;
  std::uint16_t releases = 0;
  std::int16_t pressX = 0, pressY = 0;
  std::int16_t releaseX = 0, releaseY = 0;
  friend bool operator==(const ButtonLatch&, const ButtonLatch&) = default;
};

struct DriverState {
  DriverIdentity identity;
  std::uint8_t videoMode = 3;  // the caller keeps both current; reset takes their screen
  TextSize text;
  VirtualScreen screen;
  std::int16_t x = 320, y = 100;      // the position, unrounded
  std::int32_t restX = 0, restY = 0;  // motion below one unit, kept for the next
  std::int16_t minX = 0, maxX = 639, minY = 0, maxY = 199;
  std::uint16_t buttons = 0;                // held now
  std::uint16_t pressedSinceRead = 0;       // pressed since function 3 last looked
  std::int16_t showCounter = -1;            // visible at 0
  ButtonLatch latches[3];                   // left, right, middle
  std::int16_t motionX = 0, motionY = 0;    // function 0Bh, mickeys since last read
  std::int16_t mickeysX = 0, mickeysY = 0;  // running totals, SI and DI of the handler
  std::uint16_t mickeysPer8X = 8, mickeysPer8Y = 16;
  std::uint16_t sensitivityX = 50, sensitivityY = 50, doubleSpeed = 50;
  std::uint16_t screenMask = 0x77FF, cursorMask = 0x7700;
  std::uint16_t eventMask = 0;
  std::uint16_t handlerOffset = 0, handlerSegment = 0;
  // Function 10h: while set, the pointer entering the area hides it until
  // function 01h shows it again.
  bool excluding = false;
  std::int16_t excludeLeft = 0, excludeTop = 0, excludeRight = 0, excludeBottom = 0;
  std::uint16_t displayPage = 0;
  bool disabled = false;  // function 1Fh: no input taken, nothing drawn, until 20h
  // Last: the other fields within a short displacement of the record's start
  // in the resident driver's code.
  GraphicsPointer graphics = DefaultArrow;  // the caller copies function 09h's masks in
  friend bool operator==(const DriverState&, const DriverState&) = default;
};

// The state a freshly loaded driver starts in (function 0 already applied).
void startDriver(DriverState& state, const DriverIdentity& identity, std::uint8_t videoMode);

// Runs the function in r.ax; the results in r. Unknown functions leave r.
// Function 09h takes the hot spot; the masks are the caller's to copy into
// state.graphics (they lie at ES:DX). Function 1Fh answers AX; ES:BX, the
// vector before the driver's, are the caller's to give.
void callMouseFunction(DriverState& state, Registers& r);

// A new video mode (the caller follows INT 10h): its virtual screen, the
// ranges over all of it, the pointer hidden at its centre.
void followVideoMode(DriverState& state, std::uint8_t videoMode, TextSize text);

// Whether the pointer is to be drawn now: shown, the driver enabled, a mode
// it draws in, outside an exclusion area (entering one hides it).
bool pointerVisible(DriverState& state);

// Input: motion and the whole button state of a device report, or (the
// terminal's mouse) a position and the buttons. Both return the conditions
// that arose, whether or not the handler's mask takes them.
std::uint16_t applyReport(DriverState& state, const Report& report);
std::uint16_t placePointer(DriverState& state, int x, int y, std::uint16_t buttons);

// The position as the driver reports it (in whole cells in text modes,
// rounded down, negative positions too).
std::int16_t reportedX(const DriverState& state);
std::int16_t reportedY(const DriverState& state);
inline bool pointerShown(const DriverState& state) { return state.showCounter >= 0; }

}  // namespace driver::core
