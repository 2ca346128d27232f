#include "platform/host/terminal/terminal_view.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host/terminal/terminal_caps.h"

namespace platform::host::terminal {
namespace {

// Mouse reports with every motion, in the SGR form; the older modes first for
// terminals that stop short of all-motion reporting.
constexpr std::string_view MouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view MouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

std::size_t indexOf(int row, int column) {
  return static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1));
}

}  // namespace

std::string tooSmallNotice(int width, int height) {
  return "This screen needs a terminal of at least 80 columns and 25 lines; this one has " +
         std::to_string(width) + " columns and " + std::to_string(height) +
         " lines. Please enlarge it to go on; keys and clicks are ignored until then.";
}

int terminalColourCount(int fd) { return loadTerminalCaps(fd).colours; }

std::string noTerminalProblem(int openError) {
  return std::string("needs a terminal; /dev/tty: ") + std::strerror(openError);
}

std::string cursorProblem(const char* term) {
  return "TERM=" + std::string(term != nullptr ? term : "") +
         " cannot place the cursor; run it in a terminal that can";
}

std::string terminalProblem(const TerminalSession& session) {
  if (!session.available()) return noTerminalProblem(session.openError());
  if (loadTerminalCaps(session.fd()).canPlaceCursor()) return {};
  return cursorProblem(std::getenv("TERM"));
}

TerminalView::TerminalView(TerminalSession& session, const Video& video, PointerSource pointer,
                           ViewOptions options)
    : session_(session),
      video_(video),
      pointer_(std::move(pointer)),
      options_(options),
      initialChanges_(video.changeCount()) {}

TerminalView::~TerminalView() { end(); }

void TerminalView::write(const std::string& bytes) const {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t written = ::write(session_.fd(), rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void TerminalView::queryTerminalSize() {
  winsize size{};
  if (ioctl(session_.fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminalRows_ = size.ws_row;
    terminalColumns_ = size.ws_col;
  } else if (terminalRows_ == 0) {
    terminalRows_ = ScreenRows;  // a terminal that does not say: the PC's own size
    terminalColumns_ = ScreenColumns;
  }
  painter_->resize(terminalRows_, terminalColumns_);
  write(painter_->caps().wholeScrollRegion(terminalRows_));
}

bool TerminalView::start() {
  if (failed_ || !session_.available()) return false;
  if (!painter_) {
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
    TerminalCaps caps = loadTerminalCaps(session_.fd());
    if (!caps.canPlaceCursor()) {
      failed_ = true;  // refused at start-up already; never drawn blind
      return false;
    }
    if (caps.colours >= 16)
      colours_ = StyleMode::Colour16;
    else if (caps.colours >= 8)
      colours_ = StyleMode::Colour8;
    painter_.emplace(std::move(caps), utf8_);
  }
  // From here on the terminal may be in the full screen: a signal must find
  // the bytes that leave it.
  enterScreenForSignals();
  const TerminalCaps& caps = painter_->caps();
  write(joined({caps.enterScreen, caps.keypadOn, options_.mouseReporting ? MouseOn : ""}));
  queryTerminalSize();  // the scroll region too, which the alternate screen may keep
  active_ = true;
  everStarted_ = true;
  noticeShown_ = false;
  paintNow();
  return true;
}

void TerminalView::enterScreenForSignals() {
  const TerminalCaps& caps = painter_->caps();
  // Cleared before the alternate screen is left, for terminals that do not
  // switch: the program's screen goes, and the shell's prompt comes at the top.
  const std::string leave =
      joined({options_.mouseReporting ? MouseOff : "", caps.keypadOff, caps.lineDrawingOff,
              caps.attributesOff, caps.coloursOff, caps.cursorVisible,
              caps.hasAlternateScreen() ? caps.clearScreen : "", caps.leaveScreen});
  const std::string enter =
      joined({caps.enterScreen, caps.keypadOn, options_.mouseReporting ? MouseOn : ""});
  session_.screenEntered(leave, enter);
}

bool TerminalView::screenIsBlank() const {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const std::uint8_t c = video_.cell(row, column).character;
      if (c != 0x00 && c != 0x20 && c != 0xFF) return false;
    }
  }
  return true;
}

void TerminalView::end() {
  if (!active_) return;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      leftWith_[indexOf(row, column)] = video_.cell(row, column);
    }
  }
  session_.screenLeft();
  const TerminalCaps& caps = painter_->caps();
  std::string bytes = options_.mouseReporting ? std::string(MouseOff) : std::string();
  // What stays is what the PC shows, the cursor where the PC's is: the
  // program's closing lines go on from there. Painted before leaving an
  // alternate screen too, since a terminal may not switch although its
  // description says so (GNU screen as it comes, xterm with titeInhibit,
  // tmux with alternate-screen off); where it does switch, this goes to the
  // screen that is left, unseen.
  const CellPosition cursor{video_.cursorRow() - 1, video_.cursorColumn() - 1};
  if (noticeShown_ || screenIsBlank()) {
    bytes += joined({painter_->leave(std::nullopt), caps.coloursOff, caps.clearScreen,
                     caps.moveTo(cursor.row, cursor.column)});
  } else {
    lastPointer_.reset();  // the pointer goes with the view
    buildScreenFrame(fit_);
    bytes += painter_->paint(frame_, std::nullopt);
    const int row = fit_.terminalRow(video_.cursorRow());
    bytes +=
        joined({painter_->leave(CellPosition{row < 0 ? 0 : row, cursor.column}), caps.coloursOff});
  }
  bytes += joined({caps.keypadOff, caps.leaveScreen});
  write(bytes);
  active_ = false;
  shownFit_.set(ScreenFit{true, 0});
}

void TerminalView::whileWorking() {
  // The pointer's moves alone wait for the next ShowEvery: a copy makes many
  // calls a millisecond, and only a change of the screen is worth a paint.
  constexpr std::chrono::milliseconds ShowEvery{50};
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t changes = video_.changeCount();
  if (changes == workedChanges_ && !TerminalSession::attentionWanted() && now < nextShow_) return;
  workedChanges_ = changes;
  nextShow_ = now + ShowEvery;
  flush();
}

void TerminalView::dropHeldInput() {
  const char* screenSession = std::getenv("STY");
  if (heldInputDropped_ || !everStarted_ || !options_.mouseReporting || screenSession == nullptr ||
      *screenSession == 0)
    return;
  heldInputDropped_ = true;  // once: the end may be reached twice
  // screen passes a DCS string on to the terminal it runs in; that terminal's
  // answer to the cursor position query comes in after the held Esc, which
  // it releases. All up to the answer is dropped.
  write("\x1bP\x1b[6n\x1b\\");
  std::array<char, 256> buffer;
  std::string seen;
  for (int waits = 0; waits < 5;) {
    pollfd ready{session_.fd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, 100);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      ++waits;  // a terminal that does not answer keeps the end waiting 0.5 s at most
      continue;
    }
    const ssize_t count = ::read(session_.fd(), buffer.data(), buffer.size());
    if (count <= 0) return;
    seen.append(buffer.data(), static_cast<std::size_t>(count));
    if (seen.size() > 4096) return;  // keys that never stop: not our answer's to wait for
    const std::size_t query = seen.rfind("\x1b[");
    if (query != std::string::npos && seen.find('R', query) != std::string::npos) return;
  }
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
  if (resumed) painter_->forget();  // the terminal was left while stopped
  if (resized) queryTerminalSize();
  if (!resumed && !resized && changes == lastChanges_ && pointer == lastPointer_) return;
  lastChanges_ = changes;
  lastPointer_ = pointer;
  paintNow();
}

void TerminalView::paintNow() {
  const ScreenFit fit = fitScreen(video_, terminalRows_, terminalColumns_);
  std::string bytes;
  if (!fit.shown) {
    noticeShown_ = true;
    buildNoticeFrame();
    bytes = painter_->paint(frame_, std::nullopt);
  } else {
    noticeShown_ = false;
    buildScreenFrame(fit);
    std::optional<CellPosition> cursor;
    if (video_.cursorVisible()) {
      if (const int row = fit.terminalRow(video_.cursorRow()); row >= 0) {
        cursor = CellPosition{row, video_.cursorColumn() - 1};
      }
    }
    bytes = painter_->paint(frame_, cursor);
  }
  fit_ = fit;
  shownFit_.set(fit);
  write(bytes);
}

void TerminalView::buildScreenFrame(const ScreenFit& fit) {
  const StyleMode mode =
      video_.videoMode() == MonochromeTextMode ? StyleMode::Monochrome : colours_;
  frame_.reset(fit.rows(), ScreenColumns);
  for (int line = 0; line < frame_.rows; ++line) {
    const int row = fit.screenRow(line);
    for (int column = 1; column <= ScreenColumns; ++column) {
      Cell cell = video_.cell(row, column);
      if (lastPointer_ && lastPointer_->row == row && lastPointer_->column == column) {
        cell.attribute = pointerAttribute(cell.attribute);
      }
      frame_.at(line, column - 1) = PaintCell{cell.character, styleFor(cell.attribute, mode)};
    }
  }
}

void TerminalView::buildNoticeFrame() {
  // Word-wrapped to the width there is, in the terminal's own colours.
  const int rows = std::min(terminalRows_, ScreenRows);
  const int columns = std::min(terminalColumns_, ScreenColumns);
  frame_.reset(rows, columns);
  const std::string notice = tooSmallNotice(terminalColumns_, terminalRows_);
  int row = 0;
  int column = 0;
  std::size_t at = 0;
  while (at < notice.size() && row < rows) {
    std::size_t end = notice.find(' ', at);
    if (end == std::string::npos) end = notice.size();
    const std::string_view word = std::string_view(notice).substr(at, end - at);
    if (column > 0 && column + 1 + static_cast<int>(word.size()) > columns) {
      ++row;
      column = 0;
    } else if (column > 0) {
      ++column;
    }
    for (const char c : word) {
      if (row < rows && column < columns) {
        frame_.at(row, column++).character = static_cast<std::uint8_t>(c);
      }
    }
    at = end + 1;
  }
}

}  // namespace platform::host::terminal
