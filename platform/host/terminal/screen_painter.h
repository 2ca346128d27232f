// The bytes that bring a terminal from what it shows to what it should show:
// only the cells that changed, each attribute change as one sequence where the
// terminal takes plain SGR, the shortest cursor move, erases where they are
// shorter than the blanks they replace, and the attributes left as they are
// between updates. Pure: it works from a terminal description and its own
// record of what the terminal shows, so its output is tested byte for byte.
//
// Single owner: the terminal view (program code's thread).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/terminal/terminal_caps.h"
#include "platform/host/terminal/terminal_style.h"

namespace platform::host::terminal {

// One cell as the terminal is to show it: its code page 437 character and
// how it looks.
struct PaintCell {
  std::uint8_t character = ' ';
  TerminalStyle style;
  friend bool operator==(const PaintCell&, const PaintCell&) = default;
};

// What the terminal is to show from its top left corner, row by row.
struct Frame {
  int rows = 0;
  int columns = 0;
  std::vector<PaintCell> cells;

  void reset(int rowCount, int columnCount, PaintCell fill = {});
  PaintCell& at(int row, int column) {  // 0-based
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
  const PaintCell& at(int row, int column) const {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
};

// A terminal cell, 0-based.
struct CellPosition {
  int row = 0;
  int column = 0;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

class ScreenPainter {
 public:
  // `utf8`: the terminal takes UTF-8, so every code page 437 character goes
  // out as itself; otherwise frames and blocks come from the terminal's line
  // drawing set and the rest as ASCII, a block the set lacks as a space in
  // reverse video.
  ScreenPainter(TerminalCaps caps, bool utf8);

  const TerminalCaps& caps() const { return caps_; }

  // The terminal's size; what it shows is forgotten.
  void resize(int rows, int columns);
  // The terminal shows something unknown (it was given away and taken back):
  // the next paint starts afresh.
  void forget();

  // The bytes that make the terminal show `frame` with the cursor at
  // `cursor`, or hidden.
  std::string paint(const Frame& frame, std::optional<CellPosition> cursor);

  // The bytes that leave the terminal to the program's own output: plain
  // attributes, the line drawing set off, the cursor visible at `at` (where
  // it is when none).
  std::string leave(std::optional<CellPosition> at);

 private:
  struct Glyph {
    std::string bytes;
    bool lineDrawing = false;
    bool reversedSpace = false;  // a block drawn as a space in reverse video
  };
  // The cell as it is drawn: blanks as spaces, blocks without a glyph as
  // reversed spaces.
  PaintCell shownAs(const PaintCell& cell) const;
  const Glyph& glyphOf(const PaintCell& cell) const;
  bool blank(const PaintCell& cell) const;
  bool looksSame(const PaintCell& shown, const PaintCell& wanted) const;
  bool erasable(const TerminalStyle& style) const;
  void clearAll(const Frame& frame, std::string& out);
  void eraseRun(int row, int column, int count, bool toEnd, const TerminalStyle& style,
                std::string& out);
  void drawCell(int row, int column, const PaintCell& cell, std::string& out);
  void moveTo(int row, int column, std::string& out);
  void setStyle(const TerminalStyle& style, std::string& out);
  void setLineDrawing(bool on, std::string& out);
  void setCursorShown(bool shown, std::string& out);
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row * shownColumns_ + column);
  }

  TerminalCaps caps_;
  bool utf8_;
  std::array<Glyph, 256> glyphs_;
  int terminalRows_ = 0, terminalColumns_ = 0;
  // What the terminal shows of the last frame's area; unknown when empty.
  int shownRows_ = 0, shownColumns_ = 0;
  std::vector<PaintCell> shown_;
  std::vector<bool> known_;
  bool anythingKnown_ = false;
  // The cursor: -1 for unknown. After the last column it waits to wrap.
  int cursorRow_ = -1, cursorColumn_ = -1;
  bool cursorWrapPending_ = false;
  std::optional<TerminalStyle> style_;  // the attributes set now, unknown when none
  int lineDrawing_ = -1;                // the set in use: -1 unknown, 0 normal, 1 line drawing
  int cursorShown_ = -1;                // -1 unknown
};

}  // namespace platform::host::terminal
