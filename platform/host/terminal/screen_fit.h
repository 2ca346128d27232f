// How the PC's 80x25 screen fits the terminal. A terminal of at least 80x25
// shows it whole. One of exactly 24 lines, the default of most terminal
// emulators and of many logins, shows it without one blank row, the lowest
// (all 80 cells blank characters in one attribute, the visible cursor not on
// it), the rows below it one line up: nothing is lost that way, and the
// installer's dialogs leave their last row blank. Any other screen, or a
// smaller terminal, gets the notice instead. Pure, on the video memory.
#pragma once

#include <atomic>

#include "platform/video.h"

namespace platform::host::terminal {

struct ScreenFit {
  bool shown = false;  // false: the notice instead
  int leftOutRow = 0;  // 1-based PC row the terminal goes without, 0 for none

  // The PC row (1-based) of a terminal line (0-based), and back; -1 for the
  // row left out.
  int screenRow(int terminalRow) const {
    return leftOutRow > 0 && terminalRow + 1 >= leftOutRow ? terminalRow + 2 : terminalRow + 1;
  }
  int terminalRow(int screenRow) const {
    if (leftOutRow == 0 || screenRow < leftOutRow) return screenRow - 1;
    return screenRow == leftOutRow ? -1 : screenRow - 2;
  }
  int rows() const { return ScreenRows - (leftOutRow > 0 ? 1 : 0); }
  friend bool operator==(const ScreenFit&, const ScreenFit&) = default;
};

ScreenFit fitScreen(const Video& video, int terminalRows, int terminalColumns);

// The fit the terminal shows now, for the input side: while the notice hides
// the screen no key or click may act, and a click on a line is on the PC row
// the line shows. Written by the view, read by the input thread.
class ShownFit {
 public:
  void set(ScreenFit fit) {
    leftOutRow_.store(fit.leftOutRow, std::memory_order_relaxed);
    shown_.store(fit.shown, std::memory_order_release);
  }
  bool screenHidden() const { return !shown_.load(std::memory_order_acquire); }
  // The 0-based PC row of a 0-based terminal line.
  int screenRowOf(int terminalRow) const {
    return ScreenFit{true, leftOutRow_.load(std::memory_order_relaxed)}.screenRow(terminalRow) - 1;
  }

 private:
  std::atomic<bool> shown_{true};  // until the view says otherwise: nothing hides it yet
  std::atomic<int> leftOutRow_{0};
};

}  // namespace platform::host::terminal
