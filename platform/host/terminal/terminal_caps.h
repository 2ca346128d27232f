// What a terminal can do, read once from its terminfo description: the strings
// that place the cursor, erase, set attributes and colours, switch screens and
// the keypad, and draw lines. Padding is taken out (the programs write to
// terminals, not to printers). The screen painter works from this record alone,
// so that it is tested on given descriptions.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform::host::terminal {

struct TerminalCaps {
  std::string name;              // the description's, or "ansi" for the fallback
  int colours = 0;               // 0: none
  bool autoMargins = false;      // am: writing the last column wraps
  bool wrapGlitch = false;       // xenl: ... only with the next character
  bool backColourErase = false;  // bce: erasing fills with the current background
  std::string cursorAddress;     // cup, with its parameters (see moveTo)
  std::string cursorForward;     // cuf
  std::string clearScreen;       // clear: homes the cursor too
  std::string scrollRegion;      // csr, with its parameters (see wholeScrollRegion)
  std::string eraseLine;         // el: to the end of the line
  std::string eraseChars;        // ech
  std::string attributesOff;     // sgr0
  std::string coloursOff;        // op: the terminal's own colours
  std::string bold, blink, reverse, underline;
  std::array<std::string, 16> foreground;   // setaf 0-15 (8-15 only with 16 colours)
  std::array<std::string, 8> background;    // setab 0-7
  std::string cursorHidden, cursorVisible;  // civis, cnorm
  std::string enterScreen, leaveScreen;     // smcup, rmcup: the alternate screen
  std::string keypadOn, keypadOff;          // smkx, rmkx
  std::string lineDrawingOn, lineDrawingOff, lineDrawingSetUp;  // smacs, rmacs, enacs
  // The terminal's character for each line-drawing letter of the VT100 set
  // ('q' horizontal line, 'l' upper left corner, ...), 0 where it has none.
  std::array<char, 128> lineDrawing{};
  // The attribute and colour strings are the plain ECMA-48 SGR ones, so that a
  // change of several of them goes out as one sequence.
  bool plainSgr = false;
  // cup is the plain ECMA-48 CUP, so that its short forms can be used.
  bool plainCup = false;

  bool canPlaceCursor() const { return !cursorAddress.empty(); }
  bool hasAlternateScreen() const { return !enterScreen.empty() && !leaveScreen.empty(); }
  // cup for the 0-based row and column.
  std::string moveTo(int row, int column) const;
  // csr for the whole screen of `rows` lines (another program may have left
  // a smaller region), or empty.
  std::string wholeScrollRegion(int rows) const;
  // ech and cuf for a count.
  std::string eraseCharsFor(int count) const;
  std::string cursorForwardBy(int count) const;
};

// The description of TERM for the terminal on `fd`. An unknown or unset TERM
// gives the ANSI set, which most terminals understand, without its line
// drawing set (the PC's code page): ASCII only. TERM=dumb is the one without a
// cursor to place. Not thread-safe (terminfo is global state).
TerminalCaps loadTerminalCaps(int fd);
// The description named `name` (for tests); empty caps when there is none.
TerminalCaps loadTerminalCaps(const char* name, int fd);

// A capability string without its $<...> padding.
std::string withoutPadding(std::string_view capability);

// Capability strings one after another, as one write sends them.
std::string joined(std::initializer_list<std::string_view> parts);
// `number` in decimal, as a control sequence's parameter.
void appendNumber(std::string& out, int number);

}  // namespace platform::host::terminal
