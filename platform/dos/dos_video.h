// The text screen on the real adapter: video memory at B800h (colour) or
// B000h (mode 7), and the BIOS video service (INT 10h) for the mode, the
// cursor shape and the cursor position. Thread role: program code only.
#pragma once

#include <cstdint>

#include "platform/video.h"

namespace platform::dospc {

class AdapterMemory final : public VideoAdapter {
 public:
  std::uint8_t read(std::uint16_t segment, std::size_t offset) const override;
  void write(std::uint16_t segment, std::size_t offset, std::uint8_t value) override;
  void modeSet(std::uint8_t mode) override;
  void cursorShapeSet(std::uint16_t shape) override;
  void cursorMoved(int row, int column) override;
};

// A Video on `adapter` in the mode, page and cursor shape the BIOS reports.
Video videoOnAdapter(AdapterMemory& adapter);

}  // namespace platform::dospc
