// The text screen shown in the user's terminal: the visible page of video
// memory drawn through ncursesw, cell by cell where it changed, with the
// hardware cursor and the mouse pointer (its cell drawn with the attribute
// inverted, video memory untouched).
//
// The view takes over the terminal only once program code has changed the
// screen, and gives it back when the program writes to standard output or
// ends. A terminal smaller than 80x25 shows a notice until it is enlarged.
//
// Thread role: program code only (flush runs at IdleHook::beforeSleep, on the
// program's thread, just before it waits).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/host/host_events.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/host/terminal/terminal_style.h"
#include "platform/video.h"

struct screen;

namespace platform::host::terminal {

// A screen cell, 1-based like Video::cell().
struct ScreenCell {
  int row = 1;
  int column = 1;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

// Where to draw the mouse pointer now, or none while it is hidden.
using PointerSource = std::function<std::optional<ScreenCell>()>;

struct ViewOptions {
  bool mouseReporting = true;  // switch the terminal's mouse reports on
};

// The attribute the pointer's cell shows: the PC's text pointer inverts the
// colours of the cell under it.
constexpr std::uint8_t pointerAttribute(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute ^ 0x77);
}

// How many colours the terminal on `fd` offers (0: none), from its
// description (an unknown one counts as the ANSI set the view falls back
// on); for choosing the video adapter before the view starts.
int terminalColourCount(int fd);

// Why the program cannot be shown on the session's terminal, or empty when it
// can: there is none (no controlling terminal), or its description cannot
// place the cursor (TERM=dumb and the like).
std::string terminalProblem(const TerminalSession& session);

// The notice shown instead of the screen on a terminal too small for it.
std::string tooSmallNotice(int columns, int rows);

class TerminalView final : public IdleHook {
 public:
  TerminalView(TerminalSession& session, const Video& video, PointerSource pointer,
               ViewOptions options = {});
  ~TerminalView() override;
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Program code pauses here, between any two of its file operations.
  void beforeSleep() override {
    TerminalSession::endIfRequested();
    flush();
  }
  // Sends what changed since the last flush, starting the view if program
  // code has drawn.
  void flush();
  // Gives the terminal back (before standard output, at the end).
  void end();
  bool active() const { return active_; }

 private:
  bool start();
  void enterScreenForSignals();
  void resume();
  void handleResize();
  void drawAll();
  void drawCell(int row, int column, Cell cell);
  void drawNotice();
  void syncCursor();
  StyleMode styleMode() const;
  int pairFor(const TerminalStyle& style) const;

  struct Shown {
    Cell cell;
    bool valid = false;
  };

  TerminalSession& session_;
  const Video& video_;
  PointerSource pointer_;
  ViewOptions options_;
  std::uint64_t initialChanges_;
  std::uint64_t lastChanges_ = 0;
  std::optional<ScreenCell> lastPointer_;
  bool active_ = false;
  bool failed_ = false;
  bool everStarted_ = false;
  bool tooSmall_ = false;
  bool utf8_ = true;      // the locale's character set; else line drawing and ASCII
  int cursorState_ = -1;  // what the terminal shows: 0 hidden, 1 visible, -1 unknown
  StyleMode colours_ = StyleMode::NoColour;  // what the terminal offers
  StyleMode mode_ = StyleMode::NoColour;     // what the screen shows now
  std::array<Shown, ScreenRows * ScreenColumns> shown_{};
  std::array<Cell, ScreenRows * ScreenColumns> leftWith_{};  // the screen when the view ended
  screen* screen_ = nullptr;
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
};

}  // namespace platform::host::terminal
