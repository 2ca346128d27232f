/*
 * Edits one line of text on the screen in a private working copy and gives it back only when Enter
 * ends the edit. editLine draws the field with dots, then takes events from the ring one at a time
 * and keeps the working text, its length and the cursor in step. At the end it draws the field
 * again from the caller's buffer, with blanks for the dots. So after F3 the starting text
 * reappears.
 */
#include "install/textui/line_editor.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "install/events/event_ring.h"
#include "install/textui/screen.h"
#include "platform/machine.h"

namespace install {
namespace {

std::string_view textIn(std::span<const char> buffer) {
  // Without a NUL, find gives npos and substr takes the whole buffer, so the view never runs past
  // its end.
  const std::string_view all(buffer.data(), buffer.size());
  return all.substr(0, all.find('\0'));
}

// `width` is the field's, at most EditorWorkingBytes - 1: the field is made
// in place.
void drawField(std::string_view text, int width, int row, int column, char filler) {
  std::array<char, EditorWorkingBytes> field;
  const auto shown = static_cast<std::size_t>(width);
  // Filled first and then overlaid from the left, so a short text leaves the filler behind it:
  // "AB" at width 5 becomes "AB...".
  field.fill(filler);
  text.substr(0, shown).copy(field.data(), shown);
  platform::video().setTextPosition(row, column);
  platform::video().writeText(std::string_view(field.data(), shown));
}

bool printable(std::uint16_t code) { return code >= 33 && code <= 126; }

}  // namespace

std::uint8_t editLine(std::span<char> buffer, std::int16_t width, std::int16_t column,
                      std::int16_t row) {
  // With no room even for the NUL, size - 1 would be -1 and clamp would get an upper limit below
  // its lower one.
  if (buffer.empty()) return 0;
  // The field never outgrows the working copy nor the caller's buffer.
  const int fieldWidth = std::clamp<int>(
      width, 0, std::min<int>(EditorWorkingBytes - 1, static_cast<int>(buffer.size()) - 1));
  platform::Video& video = platform::video();
  // The colours are set before drawField, which sets none itself; the characters echoed later use
  // them too.
  video.setTextColour(colourScheme.dialogText);
  video.setBackground(colourScheme.dialogBack);
  drawField(textIn(buffer), fieldWidth, row, column, '.');

  std::array<char, EditorWorkingBytes> working{};
  const std::string_view start = textIn(buffer).substr(0, EditorWorkingBytes - 1);
  start.copy(working.data(), start.size());
  // The length counts the whole starting text, even where the field shows less of it, so Enter
  // returns eight letters unchanged from a field of five.
  int length = static_cast<int>(start.size());
  int cursorColumn = column + length;
  video.setTextPosition(row, cursorColumn);

  std::uint8_t result = 0;
  bool editing = true;
  InputEvent event = nextEvent();
  while (editing) {
    if (event.kind == KeyPress) {
      const std::uint16_t code = event.code;
      if (code == KeyBackspace) {
        if (length > 0) {
          --length;
          // The NUL moves back with the end, since textIn later finds the length of the result by
          // it.
          working[static_cast<std::size_t>(length)] = '\0';
          --cursorColumn;
          video.setTextPosition(row, cursorColumn);
          video.writeText(".");
          // Writing the dot moved the cursor on, so it is set back for the next character.
          video.setTextPosition(row, cursorColumn);
        }
      } else if (code == KeyEnter) {
        result = 1;
        editing = false;
      } else if (code == KeyF3) {
        result = 0;
        // A field is at most 79 wide, so the last of the 80 working bytes is never written and
        // stays NUL.
        editing = false;
      } else if (code != KeySpace && printable(code) && length < fieldWidth) {
        const char typed = static_cast<char>(code >= 'a' && code <= 'z' ? code - 32 : code);
        working[static_cast<std::size_t>(length)] = typed;
        video.writeText(std::string_view(&typed, 1));
        ++length;
        ++cursorColumn;
      }
    }
    // Halt only while waiting: the event after Enter or F3 is taken (and
    // dropped) at once, so a key typed ahead never reaches the next reader.
    if (editing && event.kind == NoEvent) platform::interrupts().waitForInterrupt();
    event = nextEvent();
  }

  if (result == 1) {
    const std::string_view edited = textIn(working);
    // Cleared in full before the copy, so a shorter result leaves no tail of the old text and is
    // terminated. The copy stops one byte short of the end for the same reason.
    std::fill(buffer.begin(), buffer.end(), '\0');
    edited.substr(0, buffer.size() - 1).copy(buffer.data(), buffer.size() - 1);
  }
  drawField(textIn(buffer), fieldWidth, row, column, ' ');
  return result;
}

}  // namespace install
