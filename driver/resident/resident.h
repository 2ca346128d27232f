// The part of TALVORN.COM that stays in memory: the driver core's state, the
// port it reads, what it saved to put back at unloading, and the C++ side of
// its interrupt entries (stub.S). Nothing here calls DOS: it all runs at
// interrupt time.
//
// Thread role: every function runs with interrupts off, entered from stub.S
// on the driver's own stack; the user handler is called by the serial or
// PS/2 entry back on the stack the interrupt found, and may call INT 33h
// itself (which takes the driver's stack again).
#pragma once

#include <cstdint>

#include "driver/core/mouse_functions.h"
#include "driver/core/packet_decoder.h"

namespace driver::resident {

// A far address as the vector table holds it.
struct FarAddress {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;
};

// What the driver reads and what it found there before it took it over; the
// unloading copy reads it from the resident copy, at the same offset.
struct PortSetup {
  core::Protocol protocol = core::Protocol::Microsoft;
  std::uint16_t uartBase = 0;  // 0 for the PS/2 port
  std::uint8_t irq = 0;
  std::uint8_t vector = 0;  // the IRQ's interrupt vector
  FarAddress previousMouseVector;
  FarAddress previousIrqVector;      // INT 10h's is the stub's driver_previous_video
  std::uint8_t previousPicMask = 0;  // the IRQ's bit as it was
  std::uint8_t previousInterruptEnable = 0, previousModemControl = 0, previousLineControl = 0;
  std::uint8_t previousDivisorLow = 0, previousDivisorHigh = 0;
};

struct Resident {
  core::DriverState state;
  core::PacketDecoder decoder;
  PortSetup port;
  std::uint16_t lastByteTick = 0;
  // The text pointer on screen: where, what it replaced, what it drew.
  bool pointerDrawn = false;
  std::uint16_t pointerOffset = 0, pointerSegment = 0;  // as a far address (stub.S)
  std::uint16_t cellUnder = 0, cellDrawn = 0;
  bool redrawDue = false;  // asked for while the BIOS drew
  // The graphics pointer on screen: the mode it was drawn in (its box is
  // driver_box).
  bool graphicsDrawn = false;
  std::uint8_t graphicsMode = 0;
};

// The graphics pointer's box on the screen: its first byte column, its first
// pixel row, the pixels into that byte, and the bytes under it (every
// plane's), as the walk (stub.S, by these offsets) went over them.
struct GraphicsBox {
  std::int16_t column = 0, row = 0;
  std::uint8_t shift = 0;
  std::uint8_t under[256] = {};
};

extern Resident resident;

// The user handler's registers and address, for the stub's far call
// (stub.S reads it by these offsets).
struct HandlerCall {
  std::uint16_t ax, bx, cx, dx, si, di;
  FarAddress handler;
};

}  // namespace driver::resident

// Interrupt entries (stub.S) and their C++ sides.
extern "C" {
void driver_mouse_entry();
void driver_irq_entry();
void driver_ps2_entry();
void driver_video_entry();
void driver_break_entry();
void driver_critical_error_entry();
extern const char driver_signature[8];
// The driver's stack: its offset and size (the transient part fills it
// with StackPattern, for measuring how deep it was used).
extern const std::uint16_t driver_stack_extent[2];
extern driver::resident::HandlerCall driver_handler_call;
extern driver::resident::GraphicsBox driver_box;
// The pointer on the screen (stub.S): drawn where the state says, while it
// is visible, or taken off (the bytes under it put back).
void driver_refresh_pointer();
void driver_erase_pointer();
extern volatile std::uint8_t driver_video_busy;             // inside INT 10h
extern driver::resident::FarAddress driver_previous_video;  // INT 10h before ours

void residentMouseCall(driver::core::Registers* registers);
// Around an INT 10h call: AX as the caller gave it.
void residentVideoChanging(std::uint32_t ax);
void residentVideoDone(std::uint32_t ax);
}

namespace driver::resident {
inline constexpr std::uint8_t StackPattern = 0xA5;
}
