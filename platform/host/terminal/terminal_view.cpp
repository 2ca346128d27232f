#include "platform/host/terminal/terminal_view.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host/terminal/cp437.h"

namespace platform::host::terminal {
namespace {

// Mouse reports with every motion, in the SGR form; the older modes first for
// terminals that stop short of all-motion reporting.
constexpr std::string_view MouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view MouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

std::string capability(const char* name) {
  // tigetstr takes a non-const name in older headers.
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

void writeTerminal(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

const cchar_t* lineGlyph(LineGlyph glyph) {
  switch (glyph) {
    case LineGlyph::HorizontalLine:
      return WACS_HLINE;
    case LineGlyph::VerticalLine:
      return WACS_VLINE;
    case LineGlyph::UpperLeft:
      return WACS_ULCORNER;
    case LineGlyph::UpperRight:
      return WACS_URCORNER;
    case LineGlyph::LowerLeft:
      return WACS_LLCORNER;
    case LineGlyph::LowerRight:
      return WACS_LRCORNER;
    case LineGlyph::LeftTee:
      return WACS_LTEE;
    case LineGlyph::RightTee:
      return WACS_RTEE;
    case LineGlyph::TopTee:
      return WACS_TTEE;
    case LineGlyph::BottomTee:
      return WACS_BTEE;
    case LineGlyph::Cross:
      return WACS_PLUS;
    case LineGlyph::Shade:
      return WACS_CKBOARD;
    case LineGlyph::Block:
      return WACS_BLOCK;
    case LineGlyph::Bullet:
      return WACS_BULLET;
    case LineGlyph::Diamond:
      return WACS_DIAMOND;
    case LineGlyph::Degree:
      return WACS_DEGREE;
    case LineGlyph::PlusMinus:
      return WACS_PLMINUS;
    case LineGlyph::ArrowLeft:
      return WACS_LARROW;
    case LineGlyph::ArrowRight:
      return WACS_RARROW;
    case LineGlyph::ArrowUp:
      return WACS_UARROW;
    case LineGlyph::ArrowDown:
      return WACS_DARROW;
    case LineGlyph::None:
      break;
  }
  return nullptr;
}

std::size_t indexOf(int row, int column) {
  return static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1));
}

}  // namespace

std::string tooSmallNotice(int width, int height) {
  return "This screen needs a terminal of at least 80 columns and 25 lines; this one has " +
         std::to_string(width) + " columns and " + std::to_string(height) +
         " lines. Please enlarge it.";
}

std::string terminalProblem(const TerminalSession& session) {
  if (!session.available()) {
    return std::string("needs a terminal, and there is none to open (/dev/tty: ") +
           std::strerror(session.openError()) + ")";
  }
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  int error = 0;
  bool placesCursor = true;  // an unknown description is taken as the ANSI set
  if (setupterm(nullptr, session.fd(), &error) == OK) {
    placesCursor = !capability("cup").empty();
    del_curterm(cur_term);
  } else if (name == "dumb") {
    placesCursor = false;
  }
  if (placesCursor) return {};
  return "the terminal TERM=" + name +
         " cannot place the cursor; run it in one that can, with TERM naming its type";
}

int terminalColourCount(int fd) {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK)
    return 8;  // unknown: the ANSI set the view falls back on
  const int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return colours > 0 ? colours : 0;
}

TerminalView::TerminalView(TerminalSession& session, const Video& video, PointerSource pointer,
                           ViewOptions options)
    : session_(session),
      video_(video),
      pointer_(std::move(pointer)),
      options_(options),
      initialChanges_(video.changeCount()) {}

TerminalView::~TerminalView() {
  end();
  if (screen_ != nullptr) delscreen(screen_);
  if (output_ != nullptr) std::fclose(output_);
  if (input_ != nullptr) std::fclose(input_);
}

StyleMode TerminalView::styleMode() const {
  return video_.videoMode() == MonochromeTextMode ? StyleMode::Monochrome : colours_;
}

int TerminalView::pairFor(const TerminalStyle& style) const {
  if (style.foreground < 0 || style.background < 0) return 0;
  if (colours_ == StyleMode::Colour16) return 1 + style.background * 16 + style.foreground;
  const int pair = style.background * 8 + style.foreground;
  return pair == 7 ? 0 : (pair == 0 ? 7 : pair);
}

bool TerminalView::start() {
  if (failed_ || !session_.available()) return false;
  if (screen_ == nullptr) {
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
    const int outFd = ::dup(session_.fd());
    const int inFd = ::dup(session_.fd());
    output_ = outFd >= 0 ? ::fdopen(outFd, "w") : nullptr;
    input_ = inFd >= 0 ? ::fdopen(inFd, "r") : nullptr;
    if (output_ == nullptr || input_ == nullptr) {
      failed_ = true;
      return false;
    }
    // One write per update rather than one per line: a tty stream is line
    // buffered, and the whole first screen fits.
    std::setvbuf(output_, nullptr, _IOFBF, 32768);
    // TERM unset or unknown here: most terminals understand the ANSI set.
    // (Asked before newterm, whose failure would leave memory behind.)
    const char* type = nullptr;
    int error = 0;
    if (setupterm(nullptr, session_.fd(), &error) == OK) {
      del_curterm(cur_term);
    } else if (const char* term = std::getenv("TERM");
               term == nullptr || std::string_view(term) != "dumb") {
      type = "ansi";
    }
    screen_ = newterm(type, output_, input_);
    if (screen_ == nullptr) {
      failed_ = true;  // no usable terminal description: the program runs unseen
      return false;
    }
    set_term(screen_);
    // From here on the terminal may be in the full screen: a signal must
    // find the bytes that leave it.
    enterScreenForSignals();
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    typeahead(-1);  // input is ours to read; never hold output back for it
    scrollok(stdscr, FALSE);
    if (has_colors() && start_color() == OK) {
      // 128 pairs need a 16- or 256-colour description; an 8-colour one
      // offers 64, enough with the bright colours as bold.
      if (COLORS >= 16 && COLOR_PAIRS > 128)
        colours_ = StyleMode::Colour16;
      else if (COLORS >= 8 && COLOR_PAIRS >= 64)
        colours_ = StyleMode::Colour8;
      if (colours_ == StyleMode::Colour16) {
        use_default_colors();  // pair 0 is the user's own colours, for monochrome
        for (short bg = 0; bg < 8; ++bg) {
          for (short fg = 0; fg < 16; ++fg) init_pair(static_cast<short>(1 + bg * 16 + fg), fg, bg);
        }
      } else if (colours_ == StyleMode::Colour8) {
        // All 64 pairs are needed, pair 0 included: it stays light grey on
        // black, and black on black takes light grey's place.
        for (short bg = 0; bg < 8; ++bg) {
          for (short fg = 0; fg < 8; ++fg) {
            const int pair = pairFor(TerminalStyle{fg, bg});
            if (pair != 0) init_pair(static_cast<short>(pair), fg, bg);
          }
        }
      }
    }
  } else {
    enterScreenForSignals();
    reset_prog_mode();
  }
  active_ = true;
  everStarted_ = true;
  cursorState_ = -1;
  for (Shown& s : shown_) s.valid = false;
  clearok(curscr, TRUE);
  werase(stdscr);
  drawAll();
  if (options_.mouseReporting) writeTerminal(session_.fd(), MouseOn);
  return true;
}

void TerminalView::enterScreenForSignals() {
  const std::string_view mouseOn = options_.mouseReporting ? MouseOn : "";
  const std::string leave = std::string(options_.mouseReporting ? MouseOff : "") +
                            capability("rmkx") + capability("sgr0") + capability("op") +
                            capability("cnorm") + capability("rmcup");
  const std::string enter = capability("smcup") + capability("smkx") + std::string(mouseOn);
  session_.screenEntered(leave, enter);
}

void TerminalView::end() {
  if (!active_) return;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      leftWith_[indexOf(row, column)] = video_.cell(row, column);
    }
  }
  session_.screenLeft();
  if (options_.mouseReporting) writeTerminal(session_.fd(), MouseOff);
  endwin();
  // endwin leaves the keypad's application mode on; switch it off as well,
  // at once, before the program's own output.
  writeTerminal(session_.fd(), capability("rmkx"));
  active_ = false;
}

void TerminalView::flush() {
  const bool resumed = TerminalSession::takeResumed();
  const bool resized = TerminalSession::takeResized();
  const std::uint64_t changes = video_.changeCount();
  const std::optional<ScreenCell> pointer = pointer_ ? pointer_() : std::nullopt;
  if (!active_) {
    if (failed_) return;
    if (!everStarted_) {
      if (changes == initialChanges_) return;
    } else {
      // Given back for the program's own output: taken again only when the
      // program draws on the screen anew, not for a cursor change.
      bool drawn = false;
      for (int row = 1; row <= ScreenRows && !drawn; ++row) {
        for (int column = 1; column <= ScreenColumns && !drawn; ++column) {
          drawn = !(video_.cell(row, column) == leftWith_[indexOf(row, column)]);
        }
      }
      if (!drawn) return;
    }
    lastChanges_ = changes;
    lastPointer_ = pointer;
    start();
    return;
  }
  if (resumed) resume();
  if (resized) handleResize();
  if (!resumed && !resized && changes == lastChanges_ && pointer == lastPointer_) return;
  lastChanges_ = changes;
  lastPointer_ = pointer;
  drawAll();
}

void TerminalView::resume() {
  // The terminal was left while stopped: enter it again and draw it afresh.
  reset_prog_mode();
  clearok(curscr, TRUE);
  cursorState_ = -1;
  for (Shown& s : shown_) s.valid = false;
}

void TerminalView::handleResize() {
  winsize size{};
  if (ioctl(session_.fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  werase(stdscr);
  clearok(curscr, TRUE);
  for (Shown& s : shown_) s.valid = false;
}

void TerminalView::drawNotice() {
  if (!tooSmall_) {
    tooSmall_ = true;
    for (Shown& s : shown_) s.valid = false;
  }
  werase(stdscr);
  attrset(A_NORMAL);
  // Word-wrapped to the width there is.
  const std::string notice = tooSmallNotice(COLS, LINES);
  int row = 0;
  std::string line;
  std::size_t at = 0;
  while (at < notice.size() && row < LINES) {
    std::size_t end = notice.find(' ', at);
    if (end == std::string::npos) end = notice.size();
    const std::string word = notice.substr(at, end - at);
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > COLS) {
      mvaddnstr(row++, 0, line.c_str(), COLS);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty() && row < LINES) mvaddnstr(row, 0, line.c_str(), COLS);
  if (cursorState_ != 0) {
    curs_set(0);
    cursorState_ = 0;
  }
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalView::drawCell(int row, int column, Cell cell) {
  const TerminalStyle style = styleFor(cell.attribute, mode_);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.underline) attributes |= A_UNDERLINE;
  if (style.reverse) attributes |= A_REVERSE;
  cchar_t shown;
  const short pair = static_cast<short>(pairFor(style));
  if (utf8_ || style.invisible) {
    wchar_t text[2] = {
        static_cast<wchar_t>(style.invisible ? U' ' : Cp437ToUnicode[cell.character]), 0};
    setcchar(&shown, text, attributes, pair, nullptr);
  } else {
    // Without UTF-8: the terminal's line drawing set, or plain ASCII.
    const NarrowGlyph narrow = narrowGlyph(cell.character);
    wchar_t text[CCHARW_MAX + 1] = {static_cast<wchar_t>(narrow.ascii), 0};
    attr_t glyphAttributes = A_NORMAL;
    if (const cchar_t* line = lineGlyph(narrow.line)) {
      short ignored = 0;
      getcchar(line, text, &glyphAttributes, &ignored, nullptr);
    }
    setcchar(&shown, text, attributes | glyphAttributes, pair, nullptr);
  }
  mvadd_wch(row - 1, column - 1, &shown);
}

void TerminalView::syncCursor() {
  const int wanted = video_.cursorVisible() ? 1 : 0;
  if (wanted != cursorState_) {
    if (cursorState_ == -1) curs_set(1 - wanted);  // ncurses may believe it is already so
    curs_set(wanted);
    cursorState_ = wanted;
  }
  leaveok(stdscr, wanted == 0);
  if (wanted != 0) move(video_.cursorRow() - 1, video_.cursorColumn() - 1);
}

void TerminalView::drawAll() {
  if (LINES < ScreenRows || COLS < ScreenColumns) {
    drawNotice();
    return;
  }
  if (tooSmall_) {
    tooSmall_ = false;
    werase(stdscr);
    cursorState_ = -1;
  }
  if (styleMode() != mode_) {  // a mode switch restyles every cell
    mode_ = styleMode();
    for (Shown& s : shown_) s.valid = false;
  }
  const std::optional<ScreenCell> pointer = lastPointer_;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      Cell cell = video_.cell(row, column);
      if (pointer && pointer->row == row && pointer->column == column) {
        cell.attribute = pointerAttribute(cell.attribute);
      }
      Shown& s = shown_[indexOf(row, column)];
      if (s.valid && s.cell == cell) continue;
      drawCell(row, column, cell);
      s = Shown{cell, true};
    }
  }
  syncCursor();
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace platform::host::terminal
