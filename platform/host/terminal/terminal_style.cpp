/*
 * Turns one PC attribute byte into the colours and flags a terminal cell is drawn with. The
 * caller's mode decides the route: the two modes without colours express the byte through flags
 * alone and leave both colour numbers at -1, while the colour modes translate both halves of the
 * byte. No state is kept, so equal input gives an equal style.
 */
#include "platform/host/terminal/terminal_style.h"

#include <array>

namespace platform::host::terminal {
namespace {

// Swaps bits 0 and 2 of the colour number: 1 becomes 4 and 6 becomes 3, while 0, 2, 5 and 7 stay.
constexpr std::array<int, 8> PcToTerminal = {0, 4, 2, 6, 1, 5, 3, 7};

// Light grey and the bright colours read as "light" on a terminal without
// colours; the rest as "dark".
constexpr bool isLight(int pcColour) { return pcColour == 7 || pcColour >= 9; }

TerminalStyle monochromeStyle(std::uint8_t attribute) {
  TerminalStyle style;
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  const bool intense = (attribute & 0x08) != 0;
  style.blink = (attribute & 0x80) != 0;
  if (foreground == 0 && background == 0) {
    style.invisible = true;  // 0x00, 0x08, 0x80, 0x88
    style.blink = false;
    return style;
  }
  // Returns before the underline test below, so 0x71 is reversed but not underlined.
  if (background == 7) {
    style.reverse = true;  // 0x70 and its kin
    style.bold = intense;
    return style;
  }
  style.underline = foreground == 1;
  style.bold = intense;
  return style;
}

TerminalStyle noColourStyle(std::uint8_t attribute) {
  TerminalStyle style;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  style.blink = (attribute & 0x80) != 0;
  // Four bits are compared with three, so 0x77 is invisible but 0x08 is not: 8 differs from 0, and
  // it shows as bold.
  if (foreground == background) {
    style.invisible = true;
    style.blink = false;
    return style;
  }
  // A light background with dark text is the terminal's reverse video.
  style.reverse = isLight(background) && !isLight(foreground);
  // 0x78 is reversed without bold, since colour 8 counts as dark; 0x1F is bold only.
  style.bold = !style.reverse && foreground >= 8;
  return style;
}

}  // namespace

int terminalColour(int pcColour) {
  // The mask keeps the index inside the table, and the bright bit is added back unchanged: 12
  // gives 1 + 8 = 9.
  return PcToTerminal[static_cast<std::size_t>(pcColour & 7)] + (pcColour & 8);
}

TerminalStyle styleFor(std::uint8_t attribute, StyleMode mode) {
  switch (mode) {
    case StyleMode::Monochrome:
      return monochromeStyle(attribute);
    case StyleMode::NoColour:
      return noColourStyle(attribute);
    case StyleMode::Colour16:
    case StyleMode::Colour8:
      break;
  }
  TerminalStyle style;
  const int foreground = attribute & 0x0F;
  style.background = terminalColour((attribute >> 4) & 0x07);
  style.blink = (attribute & 0x80) != 0;
  if (mode == StyleMode::Colour16) {
    style.foreground = terminalColour(foreground);
  } else {
    // Only the low three bits become a colour, so 0x0C is colour 1 with bold.
    style.foreground = terminalColour(foreground & 7);
    style.bold = foreground >= 8;
  }
  return style;
}

}  // namespace platform::host::terminal
