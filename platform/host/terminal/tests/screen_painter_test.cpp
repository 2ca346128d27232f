#include "platform/host/terminal/screen_painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::host::terminal {
namespace {

// A terminal that takes plain SGR and CUP, as most do; no bce unless asked.
TerminalCaps plainTerminal(bool bce = false) {
  TerminalCaps caps;
  caps.name = "test";
  caps.colours = 16;
  caps.autoMargins = true;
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
    caps.foreground[i] = "\x1b[" + std::to_string(i < 8 ? 30 + i : 90 + i - 8) + "m";
  }
  for (int i = 0; i < 8; ++i) caps.background[i] = "\x1b[" + std::to_string(40 + i) + "m";
  caps.cursorHidden = "<hide>";
  caps.cursorVisible = "<show>";
  caps.lineDrawingOn = "<acs>";
  caps.lineDrawingOff = "<ascii>";
  caps.lineDrawing['q'] = 'q';
  caps.plainSgr = true;
  return caps;
}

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
  frame.reset(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.columns; ++c) {
      frame.at(r, c) = PaintCell{static_cast<std::uint8_t>(rows[r][c]), style};
    }
  }
  return frame;
}

#define EXPECT_BYTES(got, want) EXPECT_EQ(printable(got), printable(want))

constexpr TerminalStyle Red{1, -1};
constexpr TerminalStyle BoldRed{1, -1, true};
constexpr TerminalStyle OnBlue{-1, 4};

TEST(ScreenPainter, FirstPaintClearsThenDrawsWhatTheClearDidNotGive) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(1, 6);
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
    EXPECT_BYTES(painter.paint(erased, std::nullopt), "<hide>\x1b[0;44m\x1b[H\x1b[J\x1b[49mab");
  }
}

TEST(ScreenPainter, TheLastColumnWrapsWhereTheTerminalHoldsTheWrap) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(2, 3);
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
  EXPECT_BYTES(painter.paint(frame, std::nullopt), "<hide><ascii>\x1b[m\x1b[H\x1b[J<acs>qq<ascii>ae");
}

TEST(ScreenPainter, Utf8GivesEveryCharacterAsItself) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(1, 3);
  Frame frame = frameOf({"   "});
  frame.at(0, 0).character = 0x01;  // the smiling face
  frame.at(0, 1).character = 0xDB;  // the full block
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
  EXPECT_BYTES(painter.paint(frame, std::nullopt),
               "<hide><off>\x1b[H\x1b[Ja<off><bold><red><on blue>b");
}

TEST(ScreenPainter, AfterForgettingItStartsAfreshAndLeavingGivesTheTerminalBack) {
  ScreenPainter painter(plainTerminal(), true);
  painter.resize(1, 3);
  Frame frame = frameOf({"abc"});
  frame.at(0, 0).style = Red;
  painter.paint(frame, std::nullopt);
  painter.forget();
  EXPECT_BYTES(painter.paint(frame, std::nullopt), "<hide>\x1b[m\x1b[H\x1b[J\x1b[31ma\x1b[39mbc");
  EXPECT_BYTES(painter.leave(CellPosition{0, 0}), "\x1b[m\x1b[H<show>");
}

TEST(TerminalCaps, DescriptionsAsTheSystemHasThem) {
  const TerminalCaps xterm = loadTerminalCaps("xterm-256color", 1);
  ASSERT_EQ(xterm.name, "xterm-256color");
  EXPECT_TRUE(xterm.plainSgr && xterm.plainCup && xterm.backColourErase);
  EXPECT_TRUE(xterm.hasAlternateScreen());
  EXPECT_EQ(xterm.colours, 256);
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
  EXPECT_TRUE(loadTerminalCaps("no-such-terminal", 1).name.empty());
  EXPECT_EQ(withoutPadding("\x1b[H\x1b[J$<50>x$<5/>"), "\x1b[H\x1b[Jx");
}

}  // namespace
}  // namespace platform::host::terminal
