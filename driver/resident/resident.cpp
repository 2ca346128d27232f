#include "driver/resident/resident.h"

#include <cstddef>

#include "driver/resident/machine_access.h"
#include "driver/resident/stub_offsets.h"

namespace driver::resident {

Resident resident;

namespace {

// The mode and the text screen's size as the BIOS data area holds them.
std::uint8_t biosMode() { return peekByte(BiosData, VideoModeByte) & 0x7F; }
// Both into the state, for a reset or a mode change to take their screen.
void takeBiosMode(core::DriverState& s) {
  s.videoMode = biosMode();
  const std::uint8_t rowsLessOne = peekByte(BiosData, RowsByte);
  s.text.rows = static_cast<std::uint8_t>(rowsLessOne == 0 ? 25 : rowsLessOne + 1);
  s.text.columns = peekByte(BiosData, ColumnsWord);
}

// The offsets stub.S's pointer and walk read.
static_assert(offsetof(core::GraphicsLayout, segment) == 0 &&
              offsetof(core::GraphicsLayout, bytesPerRow) == 2 &&
              offsetof(core::GraphicsLayout, rows) == 4 &&
              offsetof(core::GraphicsLayout, bitsPerPixel) == 6 &&
              offsetof(core::GraphicsLayout, planes) == 7 &&
              offsetof(core::GraphicsLayout, xShift) == 8 &&
              offsetof(core::GraphicsLayout, interleaved) == 9 &&
              sizeof(core::GraphicsLayout) == 10);
static_assert(offsetof(core::GraphicsPointer, screenMask) == 4 &&
              offsetof(core::GraphicsPointer, cursorMask) == 36);
static_assert(offsetof(GraphicsBox, row) == 2 && offsetof(GraphicsBox, shift) == 4 &&
              offsetof(GraphicsBox, under) == 5);
static_assert(offsetof(core::GraphicsPointer, hotX) == 0 &&
              offsetof(core::GraphicsPointer, hotY) == 2);
static_assert(offsetof(HandlerCall, ax) == 0 && offsetof(HandlerCall, bx) == 2 &&
              offsetof(HandlerCall, cx) == 4 && offsetof(HandlerCall, dx) == 6 &&
              offsetof(HandlerCall, si) == 8 && offsetof(HandlerCall, di) == 10 &&
              offsetof(HandlerCall, handler) == 12 && sizeof(HandlerCall) == 16);
static_assert(offsetof(core::Registers, es) == 12 && sizeof(core::Registers) == REGISTERS_BYTES);
static_assert(sizeof(core::Report) == REPORT_BYTES && sizeof(core::GraphicsLayout) == LAYOUT_BYTES);
static_assert(static_cast<int>(core::PointerKind::Text) == 1 &&
              static_cast<int>(core::PointerKind::Graphics) == 2);
// The state's and the record's fields by stub_offsets.h.
static_assert(offsetof(Resident, state) == 0);
static_assert(offsetof(core::DriverState, videoMode) == STATE_MODE);
static_assert(offsetof(core::DriverState, buttons) == STATE_BUTTONS);
static_assert(offsetof(core::DriverState, screen.cellWidth) == STATE_CELL_WIDTH);
static_assert(offsetof(core::DriverState, screen.cellHeight) == STATE_CELL_HEIGHT);
static_assert(offsetof(core::DriverState, screen.pointer) == STATE_POINTER_KIND);
static_assert(offsetof(core::DriverState, x) == STATE_X);
static_assert(offsetof(core::DriverState, y) == STATE_Y);
static_assert(offsetof(core::DriverState, mickeysX) == STATE_MICKEYS &&
              offsetof(core::DriverState, mickeysY) == STATE_MICKEYS + 2);
static_assert(offsetof(core::DriverState, screenMask) == STATE_SCREEN_MASK);
static_assert(offsetof(core::DriverState, cursorMask) == STATE_CURSOR_MASK);
static_assert(offsetof(core::DriverState, eventMask) == STATE_EVENT_MASK);
static_assert(offsetof(core::DriverState, handlerOffset) == STATE_HANDLER &&
              offsetof(core::DriverState, handlerSegment) == STATE_HANDLER + 2);
static_assert(offsetof(core::DriverState, displayPage) == STATE_PAGE);
static_assert(offsetof(core::DriverState, graphics) == STATE_GRAPHICS);
static_assert(offsetof(Resident, decoder) == RESIDENT_DECODER);
static_assert(offsetof(Resident, port.uartBase) == RESIDENT_UART_BASE);
static_assert(offsetof(Resident, lastByteTick) == RESIDENT_LAST_BYTE_TICK);
static_assert(offsetof(Resident, pointerDrawn) == RESIDENT_TEXT_DRAWN);
static_assert(offsetof(Resident, pointerOffset) == RESIDENT_TEXT_OFFSET &&
              offsetof(Resident, pointerSegment) == RESIDENT_TEXT_SEGMENT &&
              RESIDENT_TEXT_SEGMENT == RESIDENT_TEXT_OFFSET + 2);
static_assert(offsetof(Resident, cellUnder) == RESIDENT_CELL_UNDER);
static_assert(offsetof(Resident, cellDrawn) == RESIDENT_CELL_DRAWN);
static_assert(offsetof(Resident, redrawDue) == RESIDENT_REDRAW_DUE);
static_assert(offsetof(Resident, graphicsDrawn) == RESIDENT_GRAPHICS_DRAWN);
static_assert(offsetof(Resident, graphicsMode) == RESIDENT_GRAPHICS_MODE);

void erasePointer() { driver_erase_pointer(); }
void refreshPointer() { driver_refresh_pointer(); }

}  // namespace
}  // namespace driver::resident

using namespace driver::resident;

// In the PSP, as the stub's records there: written before it is read.
[[gnu::section(".bss.psp")]] HandlerCall driver_handler_call;
GraphicsBox driver_box{};

void residentMouseCall(driver::core::Registers* registers) {
  namespace core = driver::core;
  core::DriverState& s = resident.state;
  switch (registers->ax) {
    case core::ResetFunction:
    case core::SoftwareResetFunction:
      // A reset takes the mode as the BIOS has it now.
      takeBiosMode(s);
      erasePointer();
      break;
    case core::GraphicsPointerFunction:
      erasePointer();
      // The screen mask's 16 words, then the cursor mask's, as the record
      // holds them.
      static_assert(offsetof(core::GraphicsPointer, cursorMask) ==
                    offsetof(core::GraphicsPointer, screenMask) + 32);
      copyFarWords(s.graphics.screenMask, registers->es, registers->dx, 32);
      break;
    case core::TextPointerFunction:
    case core::SetPageFunction:
      erasePointer();  // drawn again at once, with the new masks or on the new page
      break;
    default:
      break;
  }
  core::callMouseFunction(s, *registers);
  if (registers->ax == core::DisableFunction) {
    registers->bx = resident.port.previousMouseVector.offset;
    registers->es = resident.port.previousMouseVector.segment;
  }
  refreshPointer();
}

// Before the BIOS has touched anything (the stub counts the call as the
// BIOS's once this is done).
void residentVideoChanging(std::uint32_t ax) {
  if (driver::core::changesVideoMode(static_cast<std::uint16_t>(ax))) erasePointer();
}

void residentVideoDone(std::uint32_t ax) {
  if (driver_video_busy != 0) return;  // a call the BIOS made of itself
  if (driver::core::changesVideoMode(static_cast<std::uint16_t>(ax))) {
    resident.pointerDrawn = resident.graphicsDrawn = false;  // gone with the old mode
    takeBiosMode(resident.state);
    driver::core::followVideoMode(resident.state, resident.state.videoMode, resident.state.text);
    resident.redrawDue = true;
  }
  if (resident.redrawDue) refreshPointer();
}

// GCC's own calls for copying and clearing records.
extern "C" void* memcpy(void* to, const void* from, unsigned bytes) {
  auto* t = static_cast<char*>(to);
  const auto* f = static_cast<const char*>(from);
  while (bytes-- != 0) *t++ = *f++;
  return to;
}
extern "C" void* memset(void* to, int value, unsigned bytes) {
  auto* t = static_cast<char*>(to);
  while (bytes-- != 0) *t++ = static_cast<char>(value);
  return to;
}
