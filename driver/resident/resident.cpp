#include "driver/resident/resident.h"

#include <cstddef>

#include "driver/resident/machine_access.h"

namespace driver::resident {

Resident resident;

namespace {

// Line silence that ends a packet in progress: a mouse sends each packet's
// bytes back to back (8 ms apart at 1200 baud); two ticks are 110 ms.
constexpr std::uint16_t PacketGapTicks = 2;

constexpr std::uint16_t ColourText = 0xB800;
constexpr std::uint16_t MonoText = 0xB000;

// The mode and the text screen's size as the BIOS data area holds them.
std::uint8_t biosMode() { return peekByte(BiosData, VideoModeByte) & 0x7F; }
// Both into the state, for a reset or a mode change to take their screen.
void takeBiosMode(core::DriverState& s) {
  s.videoMode = biosMode();
  const std::uint8_t rowsLessOne = peekByte(BiosData, RowsByte);
  s.text.rows = static_cast<std::uint8_t>(rowsLessOne == 0 ? 25 : rowsLessOne + 1);
  s.text.columns = peekByte(BiosData, ColumnsWord);
}

// The offsets stub.S's walk reads.
static_assert(offsetof(core::GraphicsLayout, segment) == 0 &&
              offsetof(core::GraphicsLayout, bytesPerRow) == 2 &&
              offsetof(core::GraphicsLayout, rows) == 4 &&
              offsetof(core::GraphicsLayout, bitsPerPixel) == 6 &&
              offsetof(core::GraphicsLayout, planes) == 7 &&
              offsetof(core::GraphicsLayout, interleaved) == 9);
static_assert(offsetof(core::GraphicsPointer, screenMask) == 4 &&
              offsetof(core::GraphicsPointer, cursorMask) == 36);
static_assert(offsetof(GraphicsBox, row) == 2 && offsetof(GraphicsBox, shift) == 4 &&
              offsetof(GraphicsBox, under) == 5);

void walkBox(const core::GraphicsLayout& layout, bool draw) {
  driver_walk_box(layout, draw, resident.state.graphics);
}

void erasePointer() {
  Resident& r = resident;
  if (driver_video_busy != 0) return;
  if (r.graphicsDrawn) {
    // Not into a mode the program set since behind the BIOS's back.
    if (biosMode() == r.graphicsMode) walkBox(core::graphicsLayoutOf(r.graphicsMode), false);
    r.graphicsDrawn = false;
  }
  if (!r.pointerDrawn) return;
  // A cell the program wrote over since is left as the program wrote it.
  if (peekWord(r.pointerSegment, r.pointerOffset) == r.cellDrawn) {
    pokeWord(r.pointerSegment, r.pointerOffset, r.cellUnder);
  }
  r.pointerDrawn = false;
}

// The graphics pointer at the position: its box from the hot spot, drawn
// again only when it moved.
void drawGraphicsPointer() {
  Resident& r = resident;
  const core::DriverState& s = r.state;
  const core::GraphicsLayout layout = core::graphicsLayoutOf(s.videoMode);
  const auto pixels = static_cast<int>(core::pixelsPerByte(layout));
  const int x = (s.x >> layout.xShift) - s.graphics.hotX;
  int column = x / pixels;
  if (column * pixels > x) --column;  // down, left of the screen too
  const auto row = static_cast<std::int16_t>(s.y - s.graphics.hotY);
  const auto shift = static_cast<std::uint8_t>(x - column * pixels);
  GraphicsBox& box = driver_box;
  if (r.graphicsDrawn && r.graphicsMode == s.videoMode && box.column == column && box.row == row &&
      box.shift == shift) {
    return;
  }
  erasePointer();
  r.graphicsMode = s.videoMode;
  box.column = static_cast<std::int16_t>(column);
  box.row = row;
  box.shift = shift;
  walkBox(layout, true);
  r.graphicsDrawn = true;
}

// The pointer follows the state: drawn while visible, in the mode the
// driver followed last (not in one it does not know, nor in one the program
// set behind the BIOS's back), never while the BIOS draws.
void refreshPointer() {
  Resident& r = resident;
  core::DriverState& s = r.state;
  if (driver_video_busy != 0) {
    r.redrawDue = true;
    return;
  }
  r.redrawDue = false;
  const std::uint8_t mode = biosMode();
  if (!core::pointerVisible(s) || mode != s.videoMode ||
      s.screen.pointer == core::PointerKind::None) {
    erasePointer();
    return;
  }
  if (s.screen.pointer == core::PointerKind::Graphics) {
    drawGraphicsPointer();
    return;
  }
  const std::uint16_t segment = mode == 7 ? MonoText : ColourText;
  const auto column = static_cast<std::uint16_t>(core::reportedX(s) / s.screen.cellWidth);
  const auto row = static_cast<std::uint16_t>(core::reportedY(s) / s.screen.cellHeight);
  const auto offset =
      static_cast<std::uint16_t>(s.displayPage * peekWord(BiosData, PageSizeWord) +
                                 (row * peekWord(BiosData, ColumnsWord) + column) * 2);
  if (r.pointerDrawn && r.pointerOffset == offset && r.pointerSegment == segment &&
      peekWord(segment, offset) == r.cellDrawn) {
    return;
  }
  erasePointer();
  r.pointerSegment = segment;
  r.pointerOffset = offset;
  r.cellUnder = peekWord(segment, offset);
  r.cellDrawn = static_cast<std::uint16_t>((r.cellUnder & s.screenMask) ^ s.cursorMask);
  pokeWord(segment, offset, r.cellDrawn);
  r.pointerDrawn = true;
}

// The user handler's call, for the conditions its mask takes: the record
// the stub calls it with, once back on the stack the interrupt found. Never
// re-entered. True: the stub is to call it.
bool prepareUserHandler(std::uint16_t events) {
  const core::DriverState& s = resident.state;
  events &= s.eventMask;
  if (events == 0 || driver_in_handler != 0 || (s.handlerOffset | s.handlerSegment) == 0) {
    return false;
  }
  driver_handler_call = HandlerCall{events,
                                    s.buttons,
                                    static_cast<std::uint16_t>(core::reportedX(s)),
                                    static_cast<std::uint16_t>(core::reportedY(s)),
                                    static_cast<std::uint16_t>(s.mickeysX),
                                    static_cast<std::uint16_t>(s.mickeysY),
                                    {s.handlerOffset, s.handlerSegment}};
  return true;
}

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

std::uint32_t residentSerialInterrupt() {
  Resident& r = resident;
  const std::uint16_t base = r.port.uartBase;
  const std::uint16_t now = biosTicks();
  std::uint16_t events = 0;
  while ((inPort(base + UartLineStatus) & LineStatusDataReady) != 0) {
    const std::uint8_t byte = inPort(base + UartData);
    if (driver::core::partialPacket(r.decoder) &&
        static_cast<std::uint16_t>(now - r.lastByteTick) >= PacketGapTicks) {
      driver::core::dropPartialPacket(r.decoder);
    }
    r.lastByteTick = now;
    driver::core::Report report;
    if (driver::core::decodeSerialByte(r.decoder, byte, report)) {
      events |= driver::core::applyReport(r.state, report);
    }
  }
  refreshPointer();
  return prepareUserHandler(events);
}

std::uint32_t residentPs2Packet(std::uint32_t status, std::uint32_t x, std::uint32_t y) {
  Resident& r = resident;
  const std::uint16_t events = driver::core::applyReport(
      r.state,
      driver::core::decodePs2Packet(static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(x),
                                    static_cast<std::uint8_t>(y)));
  refreshPointer();
  return prepareUserHandler(events);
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
