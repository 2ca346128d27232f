/*
 * Turns a wanted frame into terminal bytes by comparing it, cell by cell, with a record of what
 * earlier output left on the terminal. Painting first reduces a cell to the form it is drawn in,
 * skips it when the record already looks the same, and otherwise draws it or erases a run of
 * blanks. The helpers append to one string and update the cursor, attributes, drawing set and
 * cells as they go, so its bytes have to reach the terminal complete and in order. The terminal's
 * size must be set first, because wrapping goes by its width.
 */
#include "platform/host/terminal/screen_painter.h"

#include <algorithm>
#include <utility>

#include "platform/host/terminal/cp437_unicode.h"

namespace platform::host::terminal {
namespace {

// The VT100 line drawing letter of each glyph, as terminfo's acsc names them.
char vt100Letter(LineGlyph glyph) {
  switch (glyph) {
    case LineGlyph::HorizontalLine:
      return 'q';
    case LineGlyph::VerticalLine:
      return 'x';
    case LineGlyph::UpperLeft:
      return 'l';
    case LineGlyph::UpperRight:
      return 'k';
    case LineGlyph::LowerLeft:
      return 'm';
    case LineGlyph::LowerRight:
      return 'j';
    case LineGlyph::LeftTee:
      return 't';
    case LineGlyph::RightTee:
      return 'u';
    case LineGlyph::TopTee:
      return 'w';
    case LineGlyph::BottomTee:
      return 'v';
    case LineGlyph::Cross:
      return 'n';
    case LineGlyph::Shade:
      return 'a';
    case LineGlyph::Block:
      return '0';
    case LineGlyph::Bullet:
      return '~';
    case LineGlyph::Diamond:
      return '`';
    case LineGlyph::Degree:
      return 'f';
    case LineGlyph::PlusMinus:
      return 'g';
    case LineGlyph::ArrowLeft:
      return ',';
    case LineGlyph::ArrowRight:
      return '+';
    case LineGlyph::ArrowUp:
      return '-';
    case LineGlyph::ArrowDown:
      return '.';
    case LineGlyph::None:
      break;
  }
  return 0;
}

bool blankCharacter(std::uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

// How a cell really shows: an invisible cell is a blank in its colours, and a
// blank is a space whatever byte fills it.
PaintCell normalised(const PaintCell& cell) {
  // Underline and blink go with the hidden character, since an underline would show even beneath a
  // space. Reverse stays, because it decides which of the two colours fills the cell.
  PaintCell out = cell;
  if (out.style.invisible) {
    out.style.invisible = false;
    out.style.underline = false;
    out.style.blink = false;
    out.character = ' ';
  } else if (blankCharacter(out.character)) {
    out.character = ' ';
  }
  return out;
}

// Erasing a run pays for itself beyond these many blanks: a move, perhaps an
// attribute change and the erase itself, then a move past the run.
constexpr int EraseToEndWorth = 4;
constexpr int EraseCharsWorth = 14;
// The most cells rewritten as they are to step over them.
constexpr int RewriteAtMost = 4;

}  // namespace

void Frame::reset(int rowCount, int columnCount, PaintCell fill) {
  rows = rowCount;
  columns = columnCount;
  cells.assign(static_cast<std::size_t>(rows * columns), fill);
}

ScreenPainter::ScreenPainter(TerminalCaps caps, bool utf8) : caps_(std::move(caps)), utf8_(utf8) {
  for (int c = 0; c < 256; ++c) {
    const auto character = static_cast<std::uint8_t>(c);
    Glyph& glyph = glyphs_[static_cast<std::size_t>(c)];
    if (utf8_) {
      glyph.bytes = blankCharacter(character) ? " " : cp437ToUtf8(character);
      continue;
    }
    const NarrowGlyph narrow = narrowGlyph(character);
    const char letter = vt100Letter(narrow.line);
    const char drawn = letter != 0 ? caps_.lineDrawing[static_cast<std::size_t>(letter)] : 0;
    // Both switches are needed: without the one that ends line drawing, later text would come out
    // in that set too.
    if (drawn != 0 && !caps_.lineDrawingOn.empty() && !caps_.lineDrawingOff.empty()) {
      glyph.bytes = std::string(1, drawn);
      glyph.lineDrawing = true;
    } else if (narrow.solid) {
      glyph.bytes = " ";
      glyph.reversedSpace = true;
    } else {
      glyph.bytes = blankCharacter(character) ? " " : std::string(1, narrow.ascii);
    }
  }
}

void ScreenPainter::resize(int rows, int columns) {
  terminalRows_ = rows;
  terminalColumns_ = columns;
  forget();
}

// The old cells stay in shown_ and known_; clearing anythingKnown_ is what makes the next paint
// rebuild both and clear the screen. The -1 values and the empty style match no wanted state, so
// the next setter writes its sequence whatever the terminal had.
void ScreenPainter::forget() {
  anythingKnown_ = false;
  cursorRow_ = cursorColumn_ = -1;
  cursorWrapPending_ = false;
  style_.reset();
  lineDrawing_ = -1;
  cursorShown_ = -1;
}

// Normalising comes first, so an invisible block ends as a blank in its own colours, not as a
// swapped space. The swap is a toggle: a block already in reverse video becomes an unreversed
// space.
PaintCell ScreenPainter::shownAs(const PaintCell& cell) const {
  PaintCell out = normalised(cell);
  // The cell all in its text colour: a space with the colours swapped.
  if (glyphs_[out.character].reversedSpace) {
    out.character = ' ';
    out.style.reverse = !out.style.reverse;
  }
  return out;
}

const ScreenPainter::Glyph& ScreenPainter::glyphOf(const PaintCell& cell) const {
  return glyphs_[cell.character];
}

// Holds only for cells that went through shownAs, which turns 00h and FFh into spaces.
bool ScreenPainter::blank(const PaintCell& cell) const { return cell.character == ' '; }

bool ScreenPainter::looksSame(const PaintCell& shown, const PaintCell& wanted) const {
  if (shown == wanted) return true;
  if (!blank(shown) || !blank(wanted)) return false;
  // A blank shows only its background, unless reversed or underlined.
  const TerminalStyle& a = shown.style;
  const TerminalStyle& b = wanted.style;
  if (a.reverse != b.reverse || a.underline != b.underline || a.background != b.background) {
    return false;
  }
  // Two plain blanks on background 1 match whether their foreground is 7 or 2; reversed, they
  // differ, because the foreground then fills the cell. Bold counts there too, as it can change
  // that colour.
  return !a.reverse || (a.foreground == b.foreground && a.bold == b.bold);
}

bool ScreenPainter::erasable(const TerminalStyle& style) const {
  // Erasing fills with the current background only with bce; otherwise with
  // the terminal's own.
  return !style.reverse && !style.underline && (caps_.backColourErase || style.background < 0);
}

void ScreenPainter::clearAll(const Frame& frame, std::string& out) {
  // Cleared to the commonest blank the clear can give, which then costs
  // nothing to draw.
  struct Blanks {
    int count = 0;
    TerminalStyle style;
  };
  std::array<Blanks, 9> byBackground{};  // the terminal's own, then colours 0-7
  for (const PaintCell& raw : frame.cells) {
    const PaintCell cell = shownAs(raw);
    if (!blank(cell) || !erasable(cell.style)) continue;
    // Backgrounds -1 to 7 fall into slots 0 to 8, so a larger number must not get here.
    Blanks& blanks = byBackground[static_cast<std::size_t>(cell.style.background + 1)];
    // The first blank's style can stand for its whole slot: a different foreground, bold or blink
    // does not show in an unreversed blank, and looksSame ignores it.
    if (blanks.count++ == 0) blanks.style = cell.style;
  }
  TerminalStyle clearStyle;
  int most = 0;
  for (const Blanks& blanks : byBackground) {
    if (blanks.count > most) {
      most = blanks.count;
      clearStyle = blanks.style;
    }
  }
  if (!utf8_) out += caps_.lineDrawingSetUp;
  setLineDrawing(false, out);
  setStyle(clearStyle, out);
  if (caps_.clearScreen.empty()) return;  // everything is drawn instead
  out += caps_.clearScreen;
  cursorRow_ = cursorColumn_ = 0;
  cursorWrapPending_ = false;
  std::fill(shown_.begin(), shown_.end(), PaintCell{' ', clearStyle});
  std::fill(known_.begin(), known_.end(), true);
}

void ScreenPainter::setLineDrawing(bool on, std::string& out) {
  if (utf8_) return;  // never switched on
  if (lineDrawing_ == (on ? 1 : 0)) return;
  out += on ? caps_.lineDrawingOn : caps_.lineDrawingOff;
  lineDrawing_ = on ? 1 : 0;
}

void ScreenPainter::setStyle(const TerminalStyle& style, std::string& out) {
  if (style_ && *style_ == style) return;
  if (!caps_.plainSgr) {
    out += caps_.attributesOff;
    lineDrawing_ = -1;  // sgr0 may switch the set back
    if (style.bold) out += caps_.bold;
    if (style.blink) out += caps_.blink;
    if (style.underline) out += caps_.underline;
    if (style.reverse) out += caps_.reverse;
    if (style.foreground >= 0 && style.foreground < 16)
      out += caps_.foreground[static_cast<std::size_t>(style.foreground)];
    if (style.background >= 0 && style.background < 8)
      out += caps_.background[static_cast<std::size_t>(style.background)];
    style_ = style;
    return;
  }
  // One SGR sequence: what changed, or everything after a reset when an
  // attribute has to go.
  const bool reset = !style_ || (style_->bold && !style.bold) || (style_->blink && !style.blink) ||
                     (style_->underline && !style.underline) || (style_->reverse && !style.reverse);
  // After a reset nothing is inherited, so whatever the new style still wants is sent again.
  // Without one, going from background 4 to bold on background 1 sends only 1;41.
  const TerminalStyle base = reset ? TerminalStyle{} : *style_;
  // A reset alone is "ESC [ m".
  std::string parameters;
  const auto add = [&parameters](int code) {
    if (!parameters.empty()) parameters += ';';
    appendNumber(parameters, code);
  };
  if (reset) parameters = "0";
  if (style.bold && !base.bold) add(1);
  if (style.underline && !base.underline) add(4);
  if (style.blink && !base.blink) add(5);
  if (style.reverse && !base.reverse) add(7);
  if (style.foreground != base.foreground) {
    add(style.foreground < 0   ? 39
        : style.foreground < 8 ? 30 + style.foreground
                               : 90 + style.foreground - 8);
  }
  if (style.background != base.background) add(style.background < 0 ? 49 : 40 + style.background);
  out += "\x1b[";
  if (parameters != "0") out += parameters;
  out += 'm';
  style_ = style;
}

void ScreenPainter::setCursorShown(bool shown, std::string& out) {
  if (cursorShown_ == (shown ? 1 : 0)) return;
  out += shown ? caps_.cursorVisible : caps_.cursorHidden;
  cursorShown_ = shown ? 1 : 0;
}

void ScreenPainter::moveTo(int row, int column, std::string& out) {
  if (cursorWrapPending_) {
    // After the last column the next character goes to the next line's
    // start, on terminals that hold the wrap until then.
    if (caps_.autoMargins && caps_.wrapGlitch && column == 0 && row == cursorRow_ + 1) {
      cursorRow_ = row;
      cursorColumn_ = 0;
      cursorWrapPending_ = false;
      return;
    }
  } else if (cursorRow_ == row && cursorColumn_ == column) {
    return;
  }
  std::string best = caps_.moveTo(row, column);
  // The shorter moves below start from the cursor's place, so they are barred while it is unknown
  // or waiting to wrap.
  if (!cursorWrapPending_ && cursorRow_ >= 0) {
    if (row == cursorRow_ && column == 0) {
      best = "\r";
    } else if (row == cursorRow_ && column > cursorColumn_) {
      // From column 10 to 13 of row 5, the address ESC [ 6;14 H takes 7 bytes and ESC [ 3 C takes
      // 4; writing the three cells again takes 3 when each is a single byte.
      const int gap = column - cursorColumn_;
      if (const std::string forward = caps_.cursorForwardBy(gap);
          !forward.empty() && forward.size() < best.size()) {
        best = forward;
      }
      // Stepping over a few cells by writing them again, when they show the
      // same in the attributes set now (a blank in any that keep its
      // background).
      if (gap <= RewriteAtMost && style_) {
        std::string again;
        bool fits = true;
        for (int c = cursorColumn_; c < column && fits; ++c) {
          const std::size_t at = index(row, c);
          const PaintCell rewritten{shown_[at].character, *style_};
          const Glyph& glyph = glyphOf(rewritten);
          // Only the set already in use will do: the rewritten bytes carry no switch, so a cell
          // from the other set would come out as a wrong character.
          fits = known_[at] && looksSame(shown_[at], rewritten) &&
                 (utf8_ || lineDrawing_ == (glyph.lineDrawing ? 1 : 0));
          again += glyph.bytes;
        }
        if (fits && again.size() < best.size()) {
          best = again;
          for (int c = cursorColumn_; c < column; ++c) shown_[index(row, c)].style = *style_;
        }
      }
    }
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
  cursorWrapPending_ = false;
}

// The order matters. The move may rewrite cells in the attributes and set still in use, so it
// comes before both change; the attributes come before the set, because resetting them may switch
// the set off. The cell has to be in the form shownAs gives.
void ScreenPainter::drawCell(int row, int column, const PaintCell& cell, std::string& out) {
  moveTo(row, column, out);
  setStyle(cell.style, out);
  const Glyph& glyph = glyphOf(cell);
  setLineDrawing(glyph.lineDrawing, out);
  out += glyph.bytes;
  shown_[index(row, column)] = cell;
  known_[index(row, column)] = true;
  // Goes by the terminal's width: an 80-column frame on a 100-column terminal leaves the cursor at
  // column 80 with no wrap pending.
  if (column + 1 >= terminalColumns_) {
    cursorWrapPending_ = true;  // where the cursor stands now depends on the terminal
  } else {
    cursorColumn_ = column + 1;
  }
}

// The attributes are set first because a bce terminal fills with the background in use. Neither
// erase moves the cursor, so the record keeps it at the run's start.
void ScreenPainter::eraseRun(int row, int column, int count, bool toEnd, const TerminalStyle& style,
                             std::string& out) {
  moveTo(row, column, out);
  setStyle(style, out);
  out += toEnd ? caps_.eraseLine : caps_.eraseCharsFor(count);
  for (int c = column; c < column + count; ++c) {
    shown_[index(row, c)] = PaintCell{' ', style};
    known_[index(row, c)] = true;
  }
}

std::string ScreenPainter::paint(const Frame& frame, std::optional<CellPosition> cursor) {
  std::string out;
  if (!cursor) setCursorShown(false, out);
  if (!anythingKnown_ || frame.rows != shownRows_ || frame.columns != shownColumns_) {
    shownRows_ = frame.rows;
    shownColumns_ = frame.columns;
    shown_.assign(frame.cells.size(), PaintCell{});
    known_.assign(frame.cells.size(), false);
    anythingKnown_ = true;
    clearAll(frame, out);
  }
  // A terminal that scrolls on its last cell keeps that cell as it is.
  const bool lastCellScrolls = caps_.autoMargins && !caps_.wrapGlitch &&
                               frame.rows == terminalRows_ && frame.columns == terminalColumns_;
  for (int row = 0; row < frame.rows; ++row) {
    for (int column = 0; column < frame.columns; ++column) {
      const PaintCell wanted = shownAs(frame.at(row, column));
      const std::size_t at = index(row, column);
      if (known_[at] && looksSame(shown_[at], wanted)) continue;
      // Only writing there is ruled out: an erase run that began further left may still cover the
      // cell, since erasing prints nothing.
      if (lastCellScrolls && row == frame.rows - 1 && column == frame.columns - 1) continue;
      if (blank(wanted) && erasable(wanted.style)) {
        // The run also takes in blanks that are already right, but only the changed ones count
        // towards the erase. With 30 blanks wanted at the line's end and a terminal that can erase
        // to it, 3 changed ones are drawn singly and 4 are erased in one go.
        int count = 0, changed = 0;
        while (column + count < frame.columns) {
          const PaintCell next = shownAs(frame.at(row, column + count));
          if (!blank(next) || !looksSame(PaintCell{' ', wanted.style}, next)) break;
          const std::size_t nextAt = index(row, column + count);
          if (!known_[nextAt] || !looksSame(shown_[nextAt], next)) ++changed;
          ++count;
        }
        // Measured against the terminal, not the frame: beside a narrower frame, erasing to the
        // line's end would wipe cells the frame does not cover.
        const bool toEnd = column + count == terminalColumns_ && !caps_.eraseLine.empty();
        if ((toEnd && changed >= EraseToEndWorth) ||
            (!caps_.eraseChars.empty() && changed >= EraseCharsWorth)) {
          eraseRun(row, column, count, toEnd, wanted.style, out);
          column += count - 1;
          continue;
        }
      }
      drawCell(row, column, wanted, out);
    }
  }
  if (cursor) {
    moveTo(cursor->row, cursor->column, out);
    setCursorShown(true, out);
  }
  return out;
}

std::string ScreenPainter::leave(std::optional<CellPosition> at) {
  std::string out;
  if (!utf8_ && lineDrawing_ != 0) out += caps_.lineDrawingOff;
  out += caps_.attributesOff;
  if (at) moveTo(at->row, at->column, out);
  out += caps_.cursorVisible;
  // Other output follows, so the record no longer holds and the next paint clears and draws
  // everything.
  forget();
  return out;
}

}  // namespace platform::host::terminal
