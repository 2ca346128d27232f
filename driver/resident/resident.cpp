#include "driver/resident/resident.h"

#include <cstddef>

#include "driver/resident/machine_access.h"

namespace driver::resident {

Resident resident;

namespace {

// The mode and the text screen's size as the BIOS data area holds them.
std::uint8_t biosMode() { return peekByte(BiosData, VideoModeByte) & 0x7F; }
core::TextSize biosTextSize() {
  const std::uint8_t rowsLessOne = peekByte(BiosData, RowsByte);
  return core::TextSize{static_cast<std::uint8_t>(rowsLessOne == 0 ? 25 : rowsLessOne + 1),
                        static_cast<std::uint8_t>(peekWord(BiosData, ColumnsWord))};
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
static_assert(offsetof(Resident, state) == 0 && offsetof(core::DriverState, videoMode) == 0x06 &&
              offsetof(core::DriverState, screen.cellWidth) == 0x0E &&
              offsetof(core::DriverState, screen.cellHeight) == 0x0F &&
              offsetof(core::DriverState, screen.pointer) == 0x10 &&
              offsetof(core::DriverState, x) == 0x12 && offsetof(core::DriverState, y) == 0x14 &&
              offsetof(core::DriverState, screenMask) == 0x64 &&
              offsetof(core::DriverState, cursorMask) == 0x66 &&
              offsetof(core::DriverState, graphics) == 0x7C &&
              offsetof(core::DriverState, displayPage) == 0x78);
static_assert(offsetof(Resident, pointerDrawn) == 0xE0 &&
              offsetof(Resident, pointerOffset) == 0xE2 &&
              offsetof(Resident, pointerSegment) == 0xE4 && offsetof(Resident, cellUnder) == 0xE6 &&
              offsetof(Resident, cellDrawn) == 0xE8 && offsetof(Resident, redrawDue) == 0xEA &&
              offsetof(Resident, graphicsDrawn) == 0xEB &&
              offsetof(Resident, graphicsMode) == 0xEC);
static_assert(offsetof(Resident, decoder) == 0xC0 && offsetof(Resident, port.uartBase) == 0xCC &&
              offsetof(Resident, lastByteTick) == 0xDE && sizeof(core::Report) == 12);
static_assert(offsetof(core::DriverState, buttons) == 0x28 &&
              offsetof(core::DriverState, mickeysX) == 0x56 &&
              offsetof(core::DriverState, mickeysY) == 0x58 &&
              offsetof(core::DriverState, eventMask) == 0x68 &&
              offsetof(core::DriverState, handlerOffset) == 0x6A &&
              offsetof(core::DriverState, handlerSegment) == 0x6C &&
              offsetof(HandlerCall, handler) == 12 && sizeof(HandlerCall) == 16);
static_assert(static_cast<int>(core::PointerKind::Text) == 1 &&
              static_cast<int>(core::PointerKind::Graphics) == 2);

void erasePointer() { driver_erase_pointer(); }
void refreshPointer() { driver_refresh_pointer(); }

}  // namespace
}  // namespace driver::resident

using namespace driver::resident;

HandlerCall driver_handler_call{};
GraphicsBox driver_box{};

void residentMouseCall(driver::core::Registers* registers) {
  namespace core = driver::core;
  core::DriverState& s = resident.state;
  switch (registers->ax) {
    case core::ResetFunction:
    case core::SoftwareResetFunction:
      // A reset takes the mode as the BIOS has it now.
      s.videoMode = biosMode();
      s.text = biosTextSize();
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

void residentVideoChanging(std::uint32_t ax) {
  if (!driver::core::changesVideoMode(static_cast<std::uint16_t>(ax))) return;
  // Still inside the call, but before the BIOS has touched anything.
  driver_video_busy = static_cast<std::uint8_t>(driver_video_busy - 1);
  erasePointer();
  driver_video_busy = static_cast<std::uint8_t>(driver_video_busy + 1);
}

void residentVideoDone(std::uint32_t ax) {
  if (driver_video_busy != 0) return;  // a call the BIOS made of itself
  if (driver::core::changesVideoMode(static_cast<std::uint16_t>(ax))) {
    resident.pointerDrawn = resident.graphicsDrawn = false;  // gone with the old mode
    driver::core::followVideoMode(resident.state, biosMode(), biosTextSize());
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
