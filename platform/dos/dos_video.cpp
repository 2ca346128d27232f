#include "platform/dos/dos_video.h"

#include "platform/dos/runtime/real_mode.h"

namespace platform::dospc {
namespace {
constexpr std::uint16_t BiosData = 0x40;
constexpr std::uint16_t ActivePage = 0x62;
constexpr std::uint16_t PageOffset = 0x4E;
}  // namespace

std::uint8_t AdapterMemory::read(std::uint16_t segment, std::size_t offset) const {
  return peekByte(segment, static_cast<std::uint16_t>(offset));
}

void AdapterMemory::write(std::uint16_t segment, std::size_t offset, std::uint8_t value) {
  pokeByte(segment, static_cast<std::uint16_t>(offset), value);
}

void AdapterMemory::modeSet(std::uint8_t mode) {
  Registers r;
  r.ax = mode;
  videoBios(r);
}

void AdapterMemory::cursorShapeSet(std::uint16_t shape) {
  Registers r;
  r.ax = 0x0100;
  r.cx = shape;
  videoBios(r);
}

void AdapterMemory::cursorMoved(int row, int column) {
  Registers r;
  r.ax = 0x0200;
  r.bx = static_cast<std::uint16_t>(peekByte(BiosData, ActivePage) << 8);
  r.dx = static_cast<std::uint16_t>((row - 1) << 8 | (column - 1));
  videoBios(r);
}

Video videoOnAdapter(AdapterMemory& adapter) {
  Registers mode;
  mode.ax = 0x0F00;
  videoBios(mode);
  Registers cursor;
  cursor.ax = 0x0300;
  cursor.bx = 0;  // page 0
  videoBios(cursor);
  return Video(adapter, static_cast<std::uint8_t>(mode.ax & 0x7F), peekWord(BiosData, PageOffset),
               cursor.cx);
}

}  // namespace platform::dospc
