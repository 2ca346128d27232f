#include "driver/resident/resident.h"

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
core::TextSize biosTextSize() {
  const std::uint8_t rowsLessOne = peekByte(BiosData, RowsByte);
  return core::TextSize{static_cast<std::uint8_t>(rowsLessOne == 0 ? 25 : rowsLessOne + 1),
                        static_cast<std::uint8_t>(peekWord(BiosData, ColumnsWord))};
}

// The graphics controller's and sequencer's registers the drawing uses, as
// the program left them: both index registers, then each register by its
// index.
struct PlaneRegisters {
  std::uint8_t graphicsIndex, sequencerIndex;
  std::uint8_t values[6];
};
struct PlaneRegister {
  std::uint16_t port;
  std::uint8_t index;
  std::uint8_t drawing;  // the value the drawing wants: bytes as the CPU gives them
};
constexpr PlaneRegister PlaneRegisterList[6] = {
    {GraphicsIndex, SetResetEnableRegister, 0},  // no set/reset
    {GraphicsIndex, FunctionRegister, 0},        // no logical function
    {GraphicsIndex, GraphicsModeRegister, 0},    // write mode 0, read mode 0 (and kept bits)
    {GraphicsIndex, BitMaskRegister, 0xFF},      // every bit
    {GraphicsIndex, ReadMapRegister, 0},         // set for each plane
    {SequencerIndex, MapMaskRegister, 0},        // set for each plane
};

PlaneRegisters takePlanes() {
  PlaneRegisters saved;
  saved.graphicsIndex = inPort(GraphicsIndex);
  saved.sequencerIndex = inPort(SequencerIndex);
  for (std::uint8_t i = 0; i < 6; ++i) {
    const PlaneRegister& reg = PlaneRegisterList[i];
    outPort(reg.port, reg.index);
    const std::uint8_t value = inPort(static_cast<std::uint16_t>(reg.port + 1));
    saved.values[i] = value;
    // The mode register's other bits (odd/even, shift modes) stay.
    outIndexed(reg.port, reg.index, static_cast<std::uint8_t>(i == 2 ? value & 0xF4 : reg.drawing));
  }
  return saved;
}

void givePlanes(const PlaneRegisters& saved) {
  for (std::uint8_t i = 0; i < 6; ++i) {
    outIndexed(PlaneRegisterList[i].port, PlaneRegisterList[i].index, saved.values[i]);
  }
  outPort(GraphicsIndex, saved.graphicsIndex);
  outPort(SequencerIndex, saved.sequencerIndex);
}

// Every byte of the pointer's box on the screen, each plane's: drawn through
// the masks (the byte under it kept), or put back from what was kept.
void walkBox(const core::GraphicsLayout& layout, bool draw) {
  Resident& r = resident;
  const core::GraphicsPointer& g = r.state.graphics;
  const auto span = static_cast<std::int16_t>(core::spanBytes(layout));
  const auto pixels = static_cast<std::int16_t>(core::pixelsPerByte(layout));
  const bool planar = layout.planes > 1;
  PlaneRegisters saved{};
  if (planar) saved = takePlanes();
  std::uint8_t* kept = r.under;
  for (std::int16_t row = 0; row < 16; ++row) {
    const auto y = static_cast<std::int16_t>(r.boxRow + row);
    if (y < 0 || y >= static_cast<std::int16_t>(layout.rows)) continue;
    const std::uint16_t start = core::rowOffset(layout, static_cast<std::uint16_t>(y));
    for (std::int16_t j = 0; j < span; ++j) {
      const auto column = static_cast<std::int16_t>(r.boxColumn + j);
      if (column < 0 || column >= static_cast<std::int16_t>(layout.bytesPerRow)) continue;
      const auto at = static_cast<std::uint16_t>(start + column);
      core::MaskByte mask;
      if (draw) {
        mask = core::pointerByte(g.screenMask[row], g.cursorMask[row], layout.bitsPerPixel,
                                 j * pixels - r.boxShift);
      }
      for (std::uint8_t plane = 0; plane < layout.planes; ++plane) {
        if (planar) {
          outIndexed(GraphicsIndex, ReadMapRegister, plane);
          outIndexed(SequencerIndex, MapMaskRegister, static_cast<std::uint8_t>(1u << plane));
        }
        std::uint8_t byte = *kept;
        if (draw) {
          *kept = byte = peekByte(layout.segment, at);
          byte = static_cast<std::uint8_t>((byte & mask.keep) ^ mask.flip);
        }
        ++kept;
        pokeByte(layout.segment, at, byte);
      }
    }
  }
  if (planar) givePlanes(saved);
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
  if (r.graphicsDrawn && r.graphicsMode == s.videoMode && r.boxColumn == column &&
      r.boxRow == row && r.boxShift == shift) {
    return;
  }
  erasePointer();
  r.graphicsMode = s.videoMode;
  r.boxColumn = static_cast<std::int16_t>(column);
  r.boxRow = row;
  r.boxShift = shift;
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

HandlerCall driver_handler_call{};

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
      for (std::uint16_t i = 0; i < 16; ++i) {
        s.graphics.screenMask[i] =
            peekWord(registers->es, static_cast<std::uint16_t>(registers->dx + i * 2));
        s.graphics.cursorMask[i] =
            peekWord(registers->es, static_cast<std::uint16_t>(registers->dx + 32 + i * 2));
      }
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
