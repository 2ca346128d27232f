/*
 * Pins down the bytes a ScreenPainter sends to a terminal, and checks the terminal descriptions it
 * works from. The painter remembers what it has sent, so the bytes expected from one paint depend
 * on the paints before it, and each test calls resize before the first. One test uses
 * pseudo-random frames instead of fixed strings: it feeds the bytes to TestTerminal, a small model
 * of a terminal, and compares the model's cells with the frame. The last tests load descriptions
 * by name or through TERM, including names that have none.
 */
#include "platform/host/terminal/screen_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminal/cp437_unicode.h"

namespace platform::host::terminal {
namespace {

// A terminal that takes plain SGR and CUP, as most do; no bce unless asked.
TerminalCaps plainTerminal(bool bce = false) {
  TerminalCaps caps;
  caps.name = "test";
  caps.colours = 16;
  caps.autoMargins = true;
  // The terminal holds the cursor on the last column after a character there and wraps only when
  // the next one comes.
  caps.wrapGlitch = true;
  caps.backColourErase = bce;
  caps.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
  caps.plainCup = true;
  caps.cursorForward = "\x1b[%p1%dC";
  caps.clearScreen = "\x1b[H\x1b[J";
  caps.eraseLine = "\x1b[K";
  caps.eraseChars = "\x1b[%p1%dX";
  caps.attributesOff = "\x1b[m";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.reverse = "\x1b[7m";
  caps.underline = "\x1b[4m";
  for (int i = 0; i < 16; ++i) {
    // Colours 0 to 7 use codes 30 to 37 and the bright ones 90 to 97: colour 1 gives ESC[31m,
    // colour 9 gives ESC[91m.
    caps.foreground[i] = "\x1b[" + std::to_string(i < 8 ? 30 + i : 90 + i - 8) + "m";
  }
  for (int i = 0; i < 8; ++i) caps.background[i] = "\x1b[" + std::to_string(40 + i) + "m";
  // These four are readable markers instead of escape sequences. TestTerminal::run matches them by
  // their exact text, so a change here must be made there too.
  caps.cursorHidden = "<hide>";
  caps.cursorVisible = "<show>";
  caps.lineDrawingOn = "<acs>";
  caps.lineDrawingOff = "<ascii>";
  // Only the horizontal line has a glyph in this set; the test of blocks without a glyph relies on
  // the others being absent.
  caps.lineDrawing['q'] = 'q';
  caps.plainSgr = true;
  return caps;
}

// Both sides of EXPECT_BYTES pass through here, so a failure prints ESC instead of sending live
// control sequences to the terminal of whoever runs the tests.
std::string printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == 0x1b)
      out += "ESC";
    else if (static_cast<unsigned char>(c) < 0x20)
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

// A frame of `rows` texts, every cell in `style`.
Frame frameOf(const std::vector<std::string>& rows, TerminalStyle style = {}) {
  Frame frame;
  // The first text sets the width, so the list must not be empty and no later text may be shorter
  // than the first.
  frame.reset(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.columns; ++c) {
      frame.at(r, c) = PaintCell{static_cast<std::uint8_t>(rows[r][c]), style};
    }
  }
  return frame;
}

// As a macro it reports a failure at the line of the calling test, and a message can be added with
// <<.
#define EXPECT_BYTES(got, want) EXPECT_EQ(printable(got), printable(want))

// The fields are foreground, background, bold, blink, underline, reverse and invisible, in that
// order; a colour of -1 is the terminal's own default.
constexpr TerminalStyle Red{1, -1};
constexpr TerminalStyle BoldRed{1, -1, true};
constexpr TerminalStyle OnBlue{-1, 4};

TEST(ScreenPainter, FirstPaintClearsThenDrawsWhatTheClearDidNotGive) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(1, 6);
  // The four blanks after ab are never written, because the clear has already produced them in the
  // same style.
  EXPECT_BYTES(painter.paint(frameOf({"ab    "}), std::nullopt), "<hide>\x1b[m\x1b[H\x1b[Jab");
  EXPECT_BYTES(painter.paint(frameOf({"ab    "}), std::nullopt), "") << "nothing changed";
}

TEST(ScreenPainter, ChangesGoOutAsTheShortestBytes) {
  struct Step {
    const char* what;
    Frame frame;
    std::string bytes;
  };
  Frame red = frameOf({"ab  x "});
  red.at(0, 4).style = Red;
  Frame bold = red;
  bold.at(0, 0).style = BoldRed;
  Frame unbold = bold;
  unbold.at(0, 0).style = Red;
  Frame blinkingBlank = unbold;
  blinkingBlank.at(0, 2).style.blink = true;
  // One painter takes these steps in turn, so each string counts on the position and style the
  // step before it left. After the red x the current colour is already red, so the bold a needs
  // only ESC[1m; going back needs a reset, which also drops the red, so 31 is sent again.
  const std::vector<Step> steps = {
      // Two blanks are shorter written again than stepped over.
      {"a red x after two blanks", red, "  \x1b[31mx"},
      {"bold added: one attribute", bold, "\r\x1b[1ma"},
      {"bold taken away: a reset and the colour", unbold, "\r\x1b[0;31ma"},
      {"a blank's blink does not show", blinkingBlank, ""},
  };
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(1, 6);
  painter.paint(frameOf({"ab    "}), std::nullopt);
  for (const Step& step : steps) {
    EXPECT_BYTES(painter.paint(step.frame, std::nullopt), step.bytes) << step.what;
  }
}

TEST(ScreenPainter, BlankRunsAreErasedWhereTheTerminalFillsTheBackground) {
  Frame erased = frameOf({"ab      "});
  for (int c = 2; c < 8; ++c) erased.at(0, c).style = OnBlue;
  {
    ScreenPainter painter(plainTerminal(true), true);
    painter.resize(1, 8);
    painter.paint(frameOf({"abcdefgh"}), std::nullopt);
    // The six blue blanks run to the end of the line, so once blue is set the three bytes of ESC[K
    // replace six spaces.
    EXPECT_BYTES(painter.paint(erased, std::nullopt), "\x1b[1;3H\x1b[44m\x1b[K");
  }
  {  // without bce an erase would give the terminal's own background
    ScreenPainter painter(plainTerminal(false), true);
    painter.resize(1, 8);
    painter.paint(frameOf({"abcdefgh"}), std::nullopt);
    EXPECT_BYTES(painter.paint(erased, std::nullopt), "\x1b[1;3H\x1b[44m      ");
  }
  {  // and with bce the first clear gives the commonest blank
    ScreenPainter painter(plainTerminal(true), true);
    painter.resize(1, 8);
    // All the blanks in the frame are blue, so the screen is cleared with a blue background.
    // ESC[49m then returns to the default background for ab, and no blank has to be written.
    EXPECT_BYTES(painter.paint(erased, std::nullopt), "<hide>\x1b[0;44m\x1b[H\x1b[J\x1b[49mab");
  }
}

TEST(ScreenPainter, TheLastColumnWrapsWhereTheTerminalHoldsTheWrap) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(2, 3);
  // No move stands between c and d: the terminal holds the wrap after c, so d itself goes to the
  // start of the second row.
  EXPECT_BYTES(painter.paint(frameOf({"abc", "def"}), std::nullopt),
               "<hide>\x1b[m\x1b[H\x1b[Jabcdef");
  TerminalCaps scrolls = plainTerminal();
  scrolls.wrapGlitch = false;
  ScreenPainter other(scrolls, true);
  other.resize(2, 3);
  // The last cell would scroll the screen: it is left out, and the wrap is
  // not relied on.
  EXPECT_BYTES(other.paint(frameOf({"abc", "def"}), std::nullopt),
               "<hide>\x1b[m\x1b[H\x1b[Jabc\x1b[2Hde");
}

TEST(ScreenPainter, TheCursorEndsWhereThePcsIsOrHidden) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(2, 4);
  const Frame frame = frameOf({"ab  ", "    "});
  // CellPosition counts from 0 and the terminal from 1, so {1, 2} is sent as ESC[2;3H. The cursor
  // is shown only after it has been moved into place.
  EXPECT_BYTES(painter.paint(frame, CellPosition{1, 2}), "\x1b[m\x1b[H\x1b[Jab\x1b[2;3H<show>");
  EXPECT_BYTES(painter.paint(frame, CellPosition{1, 2}), "");
  EXPECT_BYTES(painter.paint(frame, std::nullopt), "<hide>");
}

TEST(ScreenPainter, WithoutUtf8FramesComeFromTheLineDrawingSet) {
  ScreenPainter painter(plainTerminal(), false);
  painter.resize(1, 4);
  Frame frame = frameOf({"    "});
  frame.at(0, 0).character = 0xC4;  // a single horizontal line
  frame.at(0, 1).character = 0xCD;  // a double one: single in that set
  frame.at(0, 2).character = 'a';
  frame.at(0, 3).character = 0x82;  // e acute: plain e
  // The opening <ascii> puts the terminal in a known character set. Both lines then share one
  // <acs>, and the set is switched back before the a.
  EXPECT_BYTES(painter.paint(frame, std::nullopt),
               "<hide><ascii>\x1b[m\x1b[H\x1b[J<acs>qq<ascii>ae");
}

TEST(ScreenPainter, WithoutABlockGlyphABlockIsASpaceInReverseVideo) {
  // plainTerminal's set has a line and no block; a half block fills the cell
  // as the set's block would.
  ScreenPainter painter(plainTerminal(), false);
  painter.resize(1, 5);
  Frame frame = frameOf({"     "}, Red);
  frame.at(0, 0).character = 0xDB;
  frame.at(0, 1).character = 0xDC;
  frame.at(0, 2).character = 'x';
  frame.at(0, 3).character = 0xDB;
  frame.at(0, 3).style = TerminalStyle{1, 4, false, false, false, true};  // reversed already
  frame.at(0, 4).character = 0xFE;  // the small square stays a character
  // Reverse is removed by a reset, so red is sent again for the x. In the fourth cell the block's
  // reverse and the cell's own cancel out, which leaves an ordinary space on blue.
  EXPECT_BYTES(painter.paint(frame, std::nullopt),
               "<hide><ascii>\x1b[m\x1b[H\x1b[J\x1b[7;31m  \x1b[0;31mx\x1b[44m \x1b[49m#");
  // Painted again, the reversed spaces are known as what they show.
  EXPECT_BYTES(painter.paint(frame, std::nullopt), "");
  frame.at(0, 0).style = BoldRed;
  EXPECT_BYTES(painter.paint(frame, std::nullopt), "\x1b[H\x1b[1;7m ");
}

TEST(ScreenPainter, Utf8GivesEveryCharacterAsItself) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(1, 3);
  Frame frame = frameOf({"   "});
  frame.at(0, 0).character = 0x01;  // the smiling face
  frame.at(0, 1).character = 0xDB;  // the full block
  // No character set is selected in UTF-8 mode, so the opening bytes have no <ascii>; each of the
  // two characters goes out as three bytes.
  EXPECT_BYTES(painter.paint(frame, std::nullopt),
               "<hide>\x1b[m\x1b[H\x1b[J\xe2\x98\xba\xe2\x96\x88");
}

TEST(ScreenPainter, OtherTerminalsGetTheirOwnStringsForEachAttribute) {
  TerminalCaps caps = plainTerminal();
  caps.plainSgr = false;
  caps.attributesOff = "<off>";
  caps.bold = "<bold>";
  caps.foreground[1] = "<red>";
  caps.background[4] = "<on blue>";
  ScreenPainter painter(caps, true);
  painter.resize(1, 2);
  Frame frame = frameOf({"ab"});
  frame.at(0, 1).style = TerminalStyle{1, 4, true};
  // Without plain SGR the codes can't be joined in one sequence. The style of b is built up from
  // <off>, one string for each attribute, even though a had nothing to take off.
  EXPECT_BYTES(painter.paint(frame, std::nullopt),
               "<hide><off>\x1b[H\x1b[Ja<off><bold><red><on blue>b");
}

TEST(ScreenPainter, AfterForgettingItStartsAfreshAndLeavingGivesTheTerminalBack) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(1, 3);
  Frame frame = frameOf({"abc"});
  frame.at(0, 0).style = Red;
  painter.paint(frame, std::nullopt);
  // After this the painter assumes nothing about the terminal: the same frame brings the hide,
  // reset, clear and full text again, where a plain second paint would return an empty string.
  painter.forget();
  EXPECT_BYTES(painter.paint(frame, std::nullopt), "<hide>\x1b[m\x1b[H\x1b[J\x1b[31ma\x1b[39mbc");
  // Leaving resets the attributes, moves the cursor to the given cell and makes it visible again.
  EXPECT_BYTES(painter.leave(CellPosition{0, 0}), "\x1b[m\x1b[H<show>");
}

// A terminal as the test caps describe it: it runs what the painter sends, so
// that any run of frames can be checked against what it then shows.
class TestTerminal {
 public:
  // The glyph is a string because one cell may hold a UTF-8 character of several bytes. The
  // defaults describe a blank cell in default colours, which is how every cell starts.
  struct Shown {
    std::string glyph = " ";
    TerminalStyle style;
  };
  TestTerminal(int rows, int columns, bool bce)
      : rows_(rows),
        columns_(columns),
        bce_(bce),
        cells_(static_cast<std::size_t>(rows * columns)) {}

  // Consumes the bytes from left to right as markers, carriage returns, CSI sequences or single
  // characters. No partial input is kept between calls, so a sequence must arrive whole. A failed
  // ASSERT here leaves only this function; the calling test goes on.
  void run(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      bool marker = false;
      // After a match the remaining names are tried at the new position, which may be the end of
      // the bytes; compare accepts that position and finds no match. <acs> and <ascii> are skipped
      // without effect, so this model suits only painters in UTF-8 mode.
      for (const char* name : {"<hide>", "<show>", "<acs>", "<ascii>"}) {
        const std::string_view m(name);
        if (bytes.compare(i, m.size(), m) == 0) {
          if (m == "<hide>") cursorShown = false;
          if (m == "<show>") cursorShown = true;
          i += m.size();
          marker = true;
        }
      }
      if (marker) continue;
      const char c = bytes[i];
      if (c == '\r') {
        column = 0;
        wrapPending_ = false;
        ++i;
      } else if (c == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI";
        // Collects digits and semicolons up to the final byte. For ESC[1;3H, control gets "1;3"
        // and 'H', and reading goes on after the H.
        std::size_t end = i + 2;
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
          ++end;
        }
        ASSERT_LT(end, bytes.size());
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else {
        // The lead byte gives the length of a UTF-8 character: 0xE2 is in the range from 0xE0 to
        // 0xEF, so three bytes make one glyph.
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(c);
        if (lead >= 0xF0)
          length = 4;
        else if (lead >= 0xE0)
          length = 3;
        else if (lead >= 0xC0)
          length = 2;
        print(bytes.substr(i, length));
        i += length;
      }
    }
  }

  const Shown& at(int r, int c) const { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }
  // Both count from 0. While a wrap is pending, column stays on the last column instead of going
  // one past it.
  int row = 0, column = 0;
  bool cursorShown = true;

 private:
  Shown& cell(int r, int c) { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }
  // An erased cell keeps no attribute and no foreground. With bce it takes the current background,
  // otherwise the default one, which is the difference the blank-run test relies on.
  TerminalStyle erased() const { return TerminalStyle{-1, bce_ ? style_.background : -1}; }

  void print(const std::string& glyph) {
    // The wrap is carried out only when another glyph comes. With nine columns, a glyph in column
    // 8 leaves the cursor there, and the next one goes to column 0 of the row below. The model
    // doesn't scroll: on the last row the cursor returns to column 0 of that same row.
    if (wrapPending_) {
      wrapPending_ = false;
      column = 0;
      if (row + 1 < rows_) ++row;
    }
    cell(row, column) = Shown{glyph, style_};
    if (column + 1 == columns_)
      wrapPending_ = true;
    else
      ++column;
  }

  void control(const std::string& parameters, char final) {
    std::vector<int> p;
    std::size_t at = 0;
    // The <= makes an empty string give one parameter, -1 for "not given", so ESC[m and ESC[H
    // still have an entry. "0;31" gives 0 and 31.
    while (at <= parameters.size()) {
      const std::size_t semicolon = std::min(parameters.find(';', at), parameters.size());
      const std::string part = parameters.substr(at, semicolon - at);
      p.push_back(part.empty() ? -1 : std::stoi(part));
      at = semicolon + 1;
    }
    // A parameter that is missing or empty takes the fallback, so ESC[5H means row 5, column 1.
    const auto arg = [&p](std::size_t n, int fallback) {
      return n < p.size() && p[n] >= 0 ? p[n] : fallback;
    };
    // A colour change keeps a pending wrap, so the painter may change style between the last
    // column and the next row. Every other control sequence cancels it.
    wrapPending_ = wrapPending_ && final == 'm';
    switch (final) {
      case 'H':
        row = arg(0, 1) - 1;
        column = arg(1, 1) - 1;
        break;
      case 'C':
        column = std::min(column + arg(0, 1), columns_ - 1);
        break;
      case 'J':  // from the cursor, which the clear has just homed
        for (int r = row; r < rows_; ++r) {
          for (int c = (r == row ? column : 0); c < columns_; ++c)
            cell(r, c) = Shown{" ", erased()};
        }
        break;
      case 'K':
        for (int c = column; c < columns_; ++c) cell(row, c) = Shown{" ", erased()};
        break;
      case 'X':
        // Erasing stops at the end of the row and leaves the cursor where it is.
        for (int c = column; c < std::min(columns_, column + arg(0, 1)); ++c) {
          cell(row, c) = Shown{" ", erased()};
        }
        break;
      case 'm':
        // Codes apply from left to right, so 0;31 resets first and then sets red; the other order
        // would lose the colour. An empty parameter counts as 0, which makes ESC[m a reset.
        for (std::size_t n = 0; n < p.size(); ++n) {
          const int code = p[n] < 0 ? 0 : p[n];
          if (code == 0)
            style_ = TerminalStyle{};
          else if (code == 1)
            style_.bold = true;
          else if (code == 4)
            style_.underline = true;
          else if (code == 5)
            style_.blink = true;
          else if (code == 7)
            style_.reverse = true;
          else if (code >= 30 && code <= 37)
            style_.foreground = code - 30;
          else if (code >= 90 && code <= 97)
            style_.foreground = code - 90 + 8;
          else if (code == 39)
            style_.foreground = -1;
          else if (code >= 40 && code <= 47)
            style_.background = code - 40;
          else if (code == 49)
            style_.background = -1;
          else
            ADD_FAILURE() << "SGR " << code;
        }
        break;
      default:
        // A sequence the model doesn't know fails the test, since skipping it would let the model
        // drift from what a real terminal shows.
        ADD_FAILURE() << "final " << final;
    }
  }

  int rows_, columns_;
  bool bce_;
  std::vector<Shown> cells_;
  TerminalStyle style_;
  bool wrapPending_ = false;
};

// Whether the terminal shows `wanted`: its glyph in its style, or for a blank
// what a blank shows of a style.
bool shows(const TestTerminal::Shown& shown, const PaintCell& wanted) {
  const std::uint8_t c = wanted.character;
  // Invisible text and the codes 0x00, 0x20 and 0xFF all have to appear as a space.
  const bool blank = wanted.style.invisible || c == 0x00 || c == 0x20 || c == 0xFF;
  if (!blank) return shown.glyph == cp437ToUtf8(c) && shown.style == wanted.style;
  const TerminalStyle& a = shown.style;
  const TerminalStyle& b = wanted.style;
  const bool underline = b.underline && !b.invisible;
  // Bold and blink are not compared, since they don't show on a blank. The foreground matters only
  // in reverse, where it fills the cell. Underline does show, except on an invisible cell, which
  // must have none.
  return shown.glyph == " " && a.background == b.background && a.reverse == b.reverse &&
         a.underline == underline && (!a.reverse || a.foreground == b.foreground);
}

TEST(ScreenPainter, AnyRunOfFramesEndsWithTheTerminalShowingTheLast) {
  // Half of the entries are blank, so runs of blanks, where the painter chooses between spaces,
  // moves and erases, come up often.
  const std::vector<std::uint8_t> characters = {' ', ' ', 'a', 'b', 0xC4, 0x01, 0xFF, 0x00};
  const std::vector<TerminalStyle> styles = {{},
                                             {},
                                             Red,
                                             BoldRed,
                                             OnBlue,
                                             {7, 0},
                                             {-1, -1, false, false, true},
                                             {1, 4, false, true},
                                             {-1, -1, false, false, false, true},
                                             {9, 2},
                                             {-1, 3, false, false, false, false, true}};
  std::uint32_t seed = 12345;
  // The fixed seed gives the same frames on each run of the same build, so the bce, run and step
  // in a failure message lead back to it. The low eight bits are dropped because in a generator
  // modulo 2^32 they repeat after short periods. The argument must not be 0.
  const auto next = [&seed](std::size_t below) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::size_t>((seed >> 8) % below);
  };
  for (const bool bce : {false, true}) {
    for (int run = 0; run < 60; ++run) {
      constexpr int Rows = 4, Columns = 9;
      ScreenPainter painter(plainTerminal(bce), true);
      painter.resize(Rows, Columns);
      TestTerminal terminal(Rows, Columns, bce);
      // The frame lives through all twelve steps, so changes pile up and each paint has to build
      // on what the terminal already shows.
      Frame frame;
      frame.reset(Rows, Columns);
      for (int step = 0; step < 12; ++step) {
        // A few cells change, or many, as a dialog opens.
        const std::size_t changes = next(2) == 0 ? 1 + next(4) : 1 + next(Rows * Columns);
        for (std::size_t n = 0; n < changes; ++n) {
          PaintCell& cell = frame.at(static_cast<int>(next(Rows)), static_cast<int>(next(Columns)));
          cell = PaintCell{characters[next(characters.size())], styles[next(styles.size())]};
        }
        std::optional<CellPosition> cursor;
        if (next(3) == 0) {
          cursor = CellPosition{static_cast<int>(next(Rows)), static_cast<int>(next(Columns))};
        }
        // About one step in ten starts from a forgotten state, so a full repaint is also checked
        // over a screen that still holds old content.
        if (next(10) == 0) painter.forget();
        terminal.run(painter.paint(frame, cursor));
        for (int r = 0; r < Rows; ++r) {
          for (int c = 0; c < Columns; ++c) {
            ASSERT_TRUE(shows(terminal.at(r, c), frame.at(r, c)))
                << "bce " << bce << " run " << run << " step " << step << " row " << r << " column "
                << c << ": shows '" << terminal.at(r, c).glyph << "'";
          }
        }
        ASSERT_EQ(terminal.cursorShown, cursor.has_value());
        // With a hidden cursor its position is left unchecked, as the painter may leave it
        // anywhere.
        if (cursor) {
          EXPECT_EQ(CellPosition(terminal.row, terminal.column), *cursor);
        }
        // An empty result shows that the painter's own record agrees with the frame and cursor it
        // has just sent.
        EXPECT_EQ(painter.paint(frame, cursor), "") << "painted again: nothing to send";
      }
    }
  }
}

TEST(TerminalCaps, DescriptionsAsTheSystemHasThem) {
  // The expected values come from the system's terminal database, so the entries named in this
  // test must be installed.
  const TerminalCaps xterm = loadTerminalCaps("xterm-256color", 1);
  ASSERT_EQ(xterm.name, "xterm-256color");
  EXPECT_TRUE(xterm.plainSgr && xterm.plainCup && xterm.backColourErase);
  EXPECT_TRUE(xterm.hasAlternateScreen());
  EXPECT_EQ(xterm.colours, 256);
  // moveTo takes a row and column counted from 0 and sends them counted from 1. In the first
  // column the column number is left out: (4, 0) gives ESC[5H.
  EXPECT_EQ(xterm.moveTo(4, 9), "\x1b[5;10H");
  EXPECT_EQ(xterm.moveTo(4, 0), "\x1b[5H");
  EXPECT_EQ(xterm.eraseCharsFor(12), "\x1b[12X");

  const TerminalCaps vt100 = loadTerminalCaps("vt100", 1);
  EXPECT_TRUE(vt100.plainCup) << "padding taken out: " << vt100.cursorAddress;
  EXPECT_EQ(vt100.bold, "\x1b[1m");
  EXPECT_EQ(vt100.colours, 0);
  EXPECT_FALSE(vt100.hasAlternateScreen());
  EXPECT_EQ(vt100.lineDrawing['q'], 'q');

  const TerminalCaps linux = loadTerminalCaps("linux", 1);
  EXPECT_FALSE(linux.hasAlternateScreen()) << "the Linux console";
  EXPECT_EQ(linux.colours, 8);

  EXPECT_FALSE(loadTerminalCaps("dumb", 1).canPlaceCursor());
  // Asked for by name, an unknown terminal gives an empty name; the fallback to "ansi" is tested
  // below with the overload that reads TERM.
  EXPECT_TRUE(loadTerminalCaps("no-such-terminal", 1).name.empty());
  EXPECT_EQ(loadTerminalCaps("ansi", 1).lineDrawing['q'], '\xc4') << "the PC's code page";
  // Terminfo strings may carry delays such as $<50> or $<5/>; these are cut out and the x between
  // them stays.
  EXPECT_EQ(withoutPadding("\x1b[H\x1b[J$<50>x$<5/>"), "\x1b[H\x1b[Jx");
}

// TERM as the environment has it, for one test.
class TermSetting {
 public:
  explicit TermSetting(const char* value) {
    // The old value is copied into a string before TERM is changed, because the pointer from
    // getenv may not survive setenv. An empty old_ means TERM was unset, which is not the same as
    // set to an empty string.
    if (const char* old = std::getenv("TERM")) old_ = old;
    if (value != nullptr)
      setenv("TERM", value, 1);
    else
      unsetenv("TERM");
  }
  ~TermSetting() {
    if (old_)
      setenv("TERM", old_->c_str(), 1);
    else
      unsetenv("TERM");
  }
  // A copy would restore TERM a second time, perhaps after a later change.
  TermSetting(const TermSetting&) = delete;
  TermSetting& operator=(const TermSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(TerminalCaps, ATerminalNobodyDescribedGetsAnsiMovesAndColoursAndAsciiOnly) {
  // The cast gives all three list entries the type const char*, without which the loop's list
  // would not compile; null stands for TERM being unset.
  for (const char* term : {"no-such-terminal", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(term != nullptr ? std::string("TERM=") + term : std::string("TERM unset"));
    const TermSetting setting(term);
    const TerminalCaps caps = loadTerminalCaps(1);
    EXPECT_EQ(caps.name, "ansi");
    EXPECT_TRUE(caps.canPlaceCursor());
    EXPECT_EQ(caps.colours, 8);
    // Every character of the code page, in every set of attributes it may
    // come in: not one byte of the upper half, nor a shift to another set.
    ScreenPainter painter(caps, false);
    painter.resize(16, 16);
    Frame frame;
    frame.reset(16, 16);
    for (int c = 0; c < 256; ++c) {
      // The 256 codes fill the 16 by 16 frame exactly. Code 200 goes to row 12, column 8, with
      // foreground 0 and background 2.
      frame.at(c / 16, c % 16) =
          PaintCell{static_cast<std::uint8_t>(c), TerminalStyle{c % 8, c % 3}};
    }
    // The bytes of leave are added so that the way out is held to the same limits as the painting.
    const std::string bytes =
        painter.paint(frame, CellPosition{3, 3}) + painter.leave(std::nullopt);
    EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(),
                            [](char b) { return static_cast<unsigned char>(b) >= 0x80; }),
              0);
    EXPECT_EQ(bytes.find('\x0e'), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b[11m"), std::string::npos);
  }
}

}  // namespace
}  // namespace platform::host::terminal
