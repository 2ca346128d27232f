/*
 * Carries screen access to video memory and INT 10h, and remembers what must be undone.
 * videoOnAdapter records the cursor shape the BIOS reports before the program can change it.
 * putBack restores that shape if it differs, and clears the screen only after a write or mode set.
 */
#include "platform/dos/dos_video.h"

#include "platform/dos/runtime/real_mode.h"

namespace platform::dos {
namespace {
constexpr std::uint16_t BiosData = 0x40;
constexpr std::uint16_t ActivePage = 0x62;
constexpr std::uint16_t PageOffset = 0x4E;
}  // namespace

std::uint8_t AdapterMemory::read(std::uint16_t segment, std::size_t offset) const {
  return peekByte(segment, static_cast<std::uint16_t>(offset));
}

void AdapterMemory::write(std::uint16_t segment, std::size_t offset, std::uint8_t value) {
  touched_ = true;
  pokeByte(segment, static_cast<std::uint16_t>(offset), value);
}

void AdapterMemory::modeSet(std::uint8_t mode) {
  touched_ = true;
  Registers r;
  r.ax = mode;
  videoBios(r);
}

void AdapterMemory::cursorShapeSet(std::uint16_t shape) {
  shape_ = shape;
  Registers r;
  r.ax = 0x0100;
  r.cx = shape;
  videoBios(r);
}

void AdapterMemory::putBack(bool screenToo) {
  if (shape_ != startShape_) cursorShapeSet(startShape_);
  if (!screenToo || !touched_) return;
  // The whole screen light grey on black, the cursor at the top left, as a
  // program leaves it when it ends.
  Registers scroll;
  // AL 0 blanks the whole window instead of scrolling it by some lines.
  scroll.ax = 0x0600;
  scroll.bx = 0x0700;
  scroll.cx = 0x0000;
  scroll.dx = 0x184F;  // row 24, column 79
  videoBios(scroll);
  cursorMoved(1, 1);
}

void AdapterMemory::cursorMoved(int row, int column) {
  Registers r;
  r.ax = 0x0200;
  r.bx = static_cast<std::uint16_t>(peekByte(BiosData, ActivePage) << 8);
  // Rows and columns count from 1 here, from 0 in the BIOS: row 25, column 80 gives DX 184Fh.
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
  adapter.startWith(cursor.cx);
  // Bit 7 of the reported mode is the flag for a mode set without clearing, so it is masked off.
  return Video(adapter, static_cast<std::uint8_t>(mode.ax & 0x7F), peekWord(BiosData, PageOffset),
               cursor.cx);
}

}  // namespace platform::dos
