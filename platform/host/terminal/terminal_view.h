// The text screen shown in the user's terminal: the visible page of video
// memory painted by difference (screen_painter), with the hardware cursor and
// the mouse pointer (its cell drawn with the attribute inverted, video memory
// untouched), fitted to the terminal (screen_fit).
//
// The view takes over the terminal only once program code has changed the
// screen, and gives it back when the program writes to standard output or
// ends. A terminal the screen does not fit shows a notice until it is
// enlarged; no key or click acts meanwhile (the input side asks shownFit()).
// What stays when the view ends is what the PC's screen shows: a cleared
// screen is left cleared, the cursor where the PC's is, for the program's
// closing lines. It is painted before an alternate screen is left as well,
// for terminals that do not switch although their description says so.
//
// Thread role: program code only (flush runs at IdleHook::beforeSleep, on the
// program's thread, just before it waits, and at WorkHook::whileWorking, at
// its file operations), except shownFit(), read by the input thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/host/host_events.h"
#include "platform/host/terminal/screen_fit.h"
#include "platform/host/terminal/screen_painter.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/host/terminal/terminal_style.h"
#include "platform/video.h"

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
// Its two reasons: no terminal (the open's errno), and a TERM that can't place
// the cursor.
std::string noTerminalProblem(int openError);
std::string cursorProblem(const char* term);

// The notice shown instead of the screen on a terminal too small for it.
std::string tooSmallNotice(int columns, int rows);

class TerminalView final : public IdleHook, public WorkHook {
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
  // Program code works without sleeping (a copy, between two of its file
  // operations): a change of the screen, a resize or a resume is shown at
  // once, and the pointer at least every ShowEvery.
  void whileWorking() override;
  // Sends what changed since the last flush, starting the view if program
  // code has drawn.
  void flush();
  // Gives the terminal back (before standard output, at the end).
  void end();
  // At the end, once nothing else reads the terminal: under
  // GNU screen, which holds back a lone Esc while the mouse is reported and
  // passes it on with the next key, the Esc held from the user's last keys is
  // drawn out and dropped, so that the shell does not get it.
  void dropHeldInput();
  bool active() const { return active_; }
  // Whether the screen shows now, and how it fits; any thread.
  const ShownFit& shownFit() const { return shownFit_; }

 private:
  bool start();
  void enterScreenForSignals();
  void queryTerminalSize();
  void paintNow();
  void buildScreenFrame(const ScreenFit& fit);
  void buildNoticeFrame();
  bool screenIsBlank() const;
  void write(const std::string& bytes) const;

  TerminalSession& session_;
  const Video& video_;
  PointerSource pointer_;
  ViewOptions options_;
  std::uint64_t initialChanges_;
  std::uint64_t lastChanges_ = 0;
  // While working: the screen's change count at the last flush, and the
  // latest time for the next one.
  std::uint64_t workedChanges_ = 0;
  std::chrono::steady_clock::time_point nextShow_{};
  std::optional<ScreenCell> lastPointer_;
  bool active_ = false;
  bool failed_ = false;
  bool everStarted_ = false;
  bool heldInputDropped_ = false;
  bool utf8_ = true;  // the locale's character set; else line drawing and ASCII
  int terminalRows_ = 0, terminalColumns_ = 0;
  StyleMode colours_ = StyleMode::NoColour;  // what the terminal offers
  std::optional<ScreenPainter> painter_;
  Frame frame_;
  ScreenFit fit_;
  bool noticeShown_ = false;
  ShownFit shownFit_;
  std::array<Cell, ScreenRows * ScreenColumns> leftWith_{};  // the screen when the view ended
};

}  // namespace platform::host::terminal
