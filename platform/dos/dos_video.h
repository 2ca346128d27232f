// The text screen on the real adapter: video memory at B800h (colour) or
// B000h (mode 7), and the BIOS video service (INT 10h) for the mode, the
// cursor shape and the cursor position. Thread role: program code only.
#pragma once

#include <cstdint>

#include "platform/video.h"

namespace platform::dos {

class AdapterMemory final : public VideoAdapter {
 public:
  std::uint8_t read(std::uint16_t segment, std::size_t offset) const override;
  void write(std::uint16_t segment, std::size_t offset, std::uint8_t value) override;
  void modeSet(std::uint8_t mode) override;
  void cursorShapeSet(std::uint16_t shape) override;
  void cursorMoved(int row, int column) override;

  // The cursor shape the program found, which putBack gives back.
  void startWith(std::uint16_t cursorShape) { startShape_ = shape_ = cursorShape; }
  // The way out: the cursor shape found at the start and, with `screenToo`
  // when the program drew on the screen, a cleared screen. BIOS calls only.
  void putBack(bool screenToo);

 private:
  std::uint16_t startShape_ = 0;
  std::uint16_t shape_ = 0;
  bool touched_ = false;
};

// A Video on `adapter` in the mode, page and cursor shape the BIOS reports.
Video videoOnAdapter(AdapterMemory& adapter);

}  // namespace platform::dos
