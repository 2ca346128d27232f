// How one attribute byte looks on the user's terminal. Pure, so that the
// mapping is tested without a terminal.
//
// Attribute byte: bits 0-3 text colour, bits 4-6 background, bit 7 blink.
#pragma once

#include <cstdint>

namespace platform::host::terminal {

// What the terminal can show, chosen once when the view starts.
enum class StyleMode : std::uint8_t {
  Colour16,    // 16 text colours as colours (a 16- or 256-colour terminal)
  Colour8,     // 8 colours; the bright half of the text colours as bold
  Monochrome,  // mode 7: normal, reverse, intense, underline, blink, invisible
  NoColour,    // a colour mode on a terminal without colours
};

struct TerminalStyle {
  int foreground = -1;  // terminal colour number 0-15, -1 the terminal's default
  int background = -1;  // terminal colour number 0-7, -1 the terminal's default
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool invisible = false;  // drawn as a blank cell
  friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};

// The terminal's colour number of a PC colour (0-15): the PC orders blue,
// green, cyan, red where the terminal orders red, green, yellow, blue.
int terminalColour(int pcColour);

TerminalStyle styleFor(std::uint8_t attribute, StyleMode mode);

}  // namespace platform::host::terminal
