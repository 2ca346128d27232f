// The calibration screen the DOSBox suites read DOSBox's screenshots by: every
// character 0-255 in light grey on black (rows 1 to 4), then character 221,
// whose left half is text colour and right half background, in every text
// colour on every background (rows 5 to 6, 16 colours on background 0, then
// on 1, ...). Blinking is on, as the programs have it, so the backgrounds are
// 0-7. The hardware cursor is hidden while the screen stands, so that it
// covers no cell, and its shape and place put back as they were. Space ends the program,
// no other key: a screenshot's Ctrl+F5 that DOSBox takes while its shell
// still runs the batch can reach the program as a plain F5.
#include "tests/dos_programs/calibration/calibration.h"

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace calibration {

int calibrationMain() {
  platform::Video& video = platform::video();
  const std::uint16_t segment = video.videoMode() == platform::MonochromeTextMode
                                    ? platform::MonochromeSegment
                                    : platform::ColourSegment;
  const std::uint16_t page = video.biosPageOffset();
  auto put = [&](int cell, std::uint8_t character, std::uint8_t attribute) {
    const auto offset = static_cast<std::uint16_t>(page + 2 * cell);
    video.writeByte(segment, offset, character);
    video.writeByte(segment, static_cast<std::uint16_t>(offset + 1), attribute);
  };
  for (int cell = 0; cell < platform::ScreenColumns * platform::ScreenRows; ++cell)
    put(cell, ' ', 0x07);
  for (int character = 0; character < 256; ++character) {
    put(character, static_cast<std::uint8_t>(character), 0x07);
  }
  for (int attribute = 0; attribute < 128; ++attribute) {
    put(ColourCellsStart + attribute, HalfBlock, static_cast<std::uint8_t>(attribute));
  }
  const std::uint16_t shape = video.cursorShape();
  const int row = video.cursorRow(), column = video.cursorColumn();
  video.setCursorShape(platform::HiddenCursorBit);
  // DOSBox's Hercules shows the cursor all the same: it goes to the last
  // cell, which nothing is learnt from.
  video.setTextPosition(platform::ScreenRows, platform::ScreenColumns);
  while ((platform::keyboard().readKey() & 0xFF) != ' ') {
  }
  video.setTextPosition(row, column);
  video.setCursorShape(shape);
  return 0;
}

}  // namespace calibration
