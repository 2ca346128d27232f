/*
 * Reads a terminal's description through terminfo into plain strings and flags, and builds from
 * them the sequences that need numbers. Loading makes the description current, copies everything
 * wanted with the padding marks taken out, and then frees it, so the later calls work from the
 * copies alone. An empty string stands for a capability the terminal lacks, and an empty name for
 * a description that could not be loaded.
 */
#include "platform/host/terminal/terminal_caps.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include <charconv>
#include <cstdlib>
#include <utility>

namespace platform::host::terminal {
namespace {

std::string stringCap(const char* name) {
  // tigetstr takes a non-const name in older headers.
  const char* value = tigetstr(const_cast<char*>(name));
  // Null means the terminal lacks the string, -1 that the name is no string capability; both end
  // as empty.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return withoutPadding(value);
}

bool flagCap(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

// A parameterised string with one number, padding out.
std::string withNumber(const std::string& capability, int number) {
  if (capability.empty()) return {};
  // The result lies in storage that the next call may reuse, so it is copied out at once.
  const char* value = tiparm(capability.c_str(), number);
  return value != nullptr ? withoutPadding(value) : std::string();
}

std::string sgr(int code) {
  std::string out = "\x1b[";
  appendNumber(out, code);
  return out + 'm';
}

// Tells whether attributes may be combined in one SGR sequence instead of being sent string by
// string. A missing bold or blink is no obstacle, but on a colour terminal the first 8 colours
// must be exactly 30 to 37 and 40 to 47, so one with 1 to 7 colours fails.
bool isPlainSgr(const TerminalCaps& caps) {
  const auto plain = [](const std::string& value, int code) {
    return value.empty() || value == sgr(code);
  };
  if (!plain(caps.bold, 1) || !plain(caps.blink, 5) || !plain(caps.reverse, 7) ||
      !plain(caps.underline, 4)) {
    return false;
  }
  // The reset is searched for, not compared whole, because sgr0 often switches the character set
  // back as well.
  const std::string& off = caps.attributesOff;
  if (off.find("\x1b[m") == std::string::npos && off.find("\x1b[0m") == std::string::npos &&
      off.find("\x1b[0;") == std::string::npos) {
    return false;
  }
  if (caps.colours == 0) return true;
  for (int i = 0; i < 8; ++i) {
    if (caps.foreground[i] != sgr(30 + i) || caps.background[i] != sgr(40 + i)) return false;
  }
  if (caps.colours >= 16) {
    for (int i = 8; i < 16; ++i) {
      if (caps.foreground[i] != sgr(90 + i - 8)) return false;
    }
  }
  return true;
}

// The plain strings, by their terminfo names.
constexpr std::pair<std::string TerminalCaps::*, const char*> StringCaps[] = {
    {&TerminalCaps::cursorAddress, "cup"},
    {&TerminalCaps::cursorForward, "cuf"},
    {&TerminalCaps::clearScreen, "clear"},
    {&TerminalCaps::scrollRegion, "csr"},
    {&TerminalCaps::eraseLine, "el"},
    {&TerminalCaps::eraseChars, "ech"},
    {&TerminalCaps::attributesOff, "sgr0"},
    {&TerminalCaps::coloursOff, "op"},
    {&TerminalCaps::bold, "bold"},
    {&TerminalCaps::blink, "blink"},
    {&TerminalCaps::reverse, "rev"},
    {&TerminalCaps::underline, "smul"},
    {&TerminalCaps::cursorHidden, "civis"},
    {&TerminalCaps::cursorVisible, "cnorm"},
    {&TerminalCaps::enterScreen, "smcup"},
    {&TerminalCaps::leaveScreen, "rmcup"},
    {&TerminalCaps::keypadOn, "smkx"},
    {&TerminalCaps::keypadOff, "rmkx"},
    {&TerminalCaps::lineDrawingOn, "smacs"},
    {&TerminalCaps::lineDrawingOff, "rmacs"},
    {&TerminalCaps::lineDrawingSetUp, "enacs"},
};

// Everything from the description loaded as the current terminal.
TerminalCaps fromCurrentTerminal(const char* name) {
  TerminalCaps caps;
  caps.name = name;
  const int colours = tigetnum(const_cast<char*>("colors"));
  caps.colours = colours > 0 ? colours : 0;
  caps.autoMargins = flagCap("am");
  caps.wrapGlitch = flagCap("xenl");
  caps.backColourErase = flagCap("bce");
  for (const auto& [member, capName] : StringCaps) caps.*member = stringCap(capName);
  caps.plainCup = caps.cursorAddress == "\x1b[%i%p1%d;%p2%dH";
  const std::string setaf = stringCap("setaf");
  const std::string setab = stringCap("setab");
  for (int i = 0; i < 16 && i < caps.colours; ++i) caps.foreground[i] = withNumber(setaf, i);
  for (int i = 0; i < 8 && i < caps.colours; ++i) caps.background[i] = withNumber(setab, i);
  const std::string pairs = stringCap("acsc");
  // Characters come in pairs, the VT100 letter and then the terminal's byte for it: q-x| stores
  // '-' under q and '|' under x. An odd last character is dropped.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(pairs[i]);
    if (letter < caps.lineDrawing.size()) caps.lineDrawing[letter] = pairs[i + 1];
  }
  // Comes last, since it judges the strings and colours filled in above.
  caps.plainSgr = isPlainSgr(caps);
  return caps;
}

}  // namespace

// Takes out delay marks: ab$<5/>c becomes abc, the index landing on the closing bracket and the
// loop stepping past it. A mark that is never closed stays as text.
std::string withoutPadding(std::string_view capability) {
  std::string out;
  out.reserve(capability.size());
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
      const std::size_t end = capability.find('>', i + 2);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out += part;
  return out;
}

void appendNumber(std::string& out, int number) {
  std::array<char, 12> digits;
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  if (error == std::errc{}) out.append(digits.data(), end);
}

// Takes 0-based places. A parameter left out counts as 1, so (0, 0) is ESC [ H, (4, 0) is ESC [ 5
// H, and (0, 9) has to spell out the row as ESC [ 1;10 H.
std::string TerminalCaps::moveTo(int row, int column) const {
  if (plainCup) {
    std::string out = "\x1b[";
    if (row > 0 || column > 0) appendNumber(out, row + 1);
    if (column > 0) {
      out += ';';
      appendNumber(out, column + 1);
    }
    return out + 'H';
  }
  if (cursorAddress.empty()) return {};
  const char* value = tiparm(cursorAddress.c_str(), row, column);
  return value != nullptr ? withoutPadding(value) : std::string();
}

std::string TerminalCaps::wholeScrollRegion(int rows) const {
  if (scrollRegion.empty()) return {};
  const char* value = tiparm(scrollRegion.c_str(), 0, rows - 1);
  return value != nullptr ? withoutPadding(value) : std::string();
}

std::string TerminalCaps::eraseCharsFor(int count) const { return withNumber(eraseChars, count); }

std::string TerminalCaps::cursorForwardBy(int count) const {
  return withNumber(cursorForward, count);
}

TerminalCaps loadTerminalCaps(const char* name, int fd) {
  int error = 0;
  // With an error pointer given, setupterm returns on failure instead of ending the program.
  if (setupterm(name, fd, &error) != OK) return {};
  TerminalCaps caps = fromCurrentTerminal(name);
  del_curterm(cur_term);
  cur_term = nullptr;
  return caps;
}

TerminalCaps loadTerminalCaps(int fd) {
  const char* term = std::getenv("TERM");
  if (term != nullptr && *term != '\0') {
    TerminalCaps caps = loadTerminalCaps(term, fd);
    // A dumb terminal is taken at its word, even if its description is missing, and not given ANSI
    // sequences.
    if (!caps.name.empty() || std::string_view(term) == "dumb") return caps;
  }
  // Unset or unknown: most terminals understand the ANSI set's cursor moves
  // and colours. Its line drawing set is the PC's own code page, which a
  // terminal nobody described may show as anything: plain ASCII instead.
  TerminalCaps caps = loadTerminalCaps("ansi", fd);
  caps.lineDrawing = {};
  caps.lineDrawingOn.clear();
  caps.lineDrawingOff.clear();
  caps.lineDrawingSetUp.clear();
  return caps;
}

}  // namespace platform::host::terminal
