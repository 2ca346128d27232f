/*
 * A single thread waits in poll() on three descriptors: the stop pipe, the session's wake-up pipe
 * and the tty. What it reads from the tty first loses the awaited position answers, then goes
 * through the key decoder, and deliver() hands the result to the sinks on this same thread. The
 * probe run() writes and the answers taken out later are tied by one count, local to run(). The
 * session and whatever the sinks point to must outlive the thread.
 */
#include "platform/host/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>

namespace platform::host::terminal {

void dropPositionAnswers(std::string& bytes, int& awaited) {
  std::size_t from = 0;
  while (awaited > 0) {
    const std::size_t start = bytes.find("\x1b[", from);
    if (start == std::string::npos) return;
    std::size_t at = start + 2;
    const auto digits = [&] {
      const std::size_t first = at;
      while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
      return at > first;
    };
    // The comma expression steps over the semicolon before the second number is read. With one
    // answer awaited, Esc [12;40R followed by "ab" loses its 8 bytes and leaves "ab".
    if (digits() && at < bytes.size() && bytes[at] == ';' && (++at, digits()) &&
        at < bytes.size() && bytes[at] == 'R') {
      bytes.erase(start, at + 1 - start);
      --awaited;
      // The erase moved the following bytes down to `start`, so an answer right behind this one is
      // found too.
      from = start;
    } else {
      from = start + 1;
    }
  }
}

TerminalInput::TerminalInput(TerminalSession& session, InputSinks sinks, int escDelay_ms)
    : session_(session), sinks_(std::move(sinks)), escDelay_ms_(escDelay_ms) {}

TerminalInput::~TerminalInput() { stop(); }

void TerminalInput::start() {
  // Without a valid stop pipe nothing could end the thread, and the join in stop() would hang.
  if (thread_.joinable() || !session_.available() || !stop_.valid()) return;
  thread_ = std::thread([this] { run(); });
}

void TerminalInput::stop() {
  if (!thread_.joinable()) return;
  // Must precede the join: the thread may sit in a poll() without a timeout.
  stop_.notify();
  thread_.join();
}

void TerminalInput::deliver(const std::vector<DecodedInput>& inputs) {
  if (inputs.empty()) return;
  // No key acts on a screen the user cannot see.
  const bool hidden = sinks_.fit != nullptr && sinks_.fit->screenHidden();
  bool keys = false;
  for (const DecodedInput& input : inputs) {
    if (input.kind == DecodedInput::Kind::Mouse) {
      MouseReport report = input.mouse;
      if (sinks_.fit != nullptr) {
        report.row = std::min(sinks_.fit->screenRowOf(report.row), ScreenRows - 1);
      }
      if (sinks_.mouse) sinks_.mouse(report);
      continue;
    }
    // Mouse reports have already been passed on above; a hidden screen drops only keys and
    // Ctrl-Break.
    if (hidden) continue;
    if (sinks_.keyboard != nullptr) sinks_.keyboard->push(input.key);
    if (input.ctrlBreak && sinks_.ctrlBreak) sinks_.ctrlBreak();
    keys = true;
  }
  if (sinks_.waker == nullptr) return;
  if (keys)
    sinks_.waker->keyArrived();
  else
    sinks_.waker->wake();
}

void TerminalInput::run() {
  KeyDecoder decoder;
  std::vector<DecodedInput> decoded;
  std::array<char, 512> buffer;
  bool ttyOpen = true;
  int awaitedAnswers = 0;
  std::string bytes;
  while (true) {
    // poll() skips a negative descriptor, so the thread still serves stop and wake-ups once the
    // tty is gone.
    std::array<pollfd, 3> fds = {{{stop_.readFd(), POLLIN, 0},
                                  {session_.wakeupFd(), POLLIN, 0},
                                  {ttyOpen ? session_.fd() : -1, POLLIN, 0}}};
    // The screen may be entered at any time: its state is looked at each period.
    const bool probing = sinks_.probeHeldEsc && ttyOpen;
    int timeout = decoder.pending() ? escDelay_ms_ : -1;
    // With nothing pending, -1 becomes 200; an Esc delay of 50 stays 50.
    if (probing && (timeout < 0 || timeout > EscProbePeriod_ms)) timeout = EscProbePeriod_ms;
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) return;
    decoded.clear();
    if (ready == 0) {
      if (decoder.pending()) {
        decoder.timeout(decoded);
        deliver(decoded);
      }
      if (probing && session_.screenActive()) {
        // A DCS string screen passes on to its own terminal: the question
        // reaches that terminal, whose answer screen takes as input.
        constexpr std::string_view probe = "\x1bP\x1b[6n\x1b\\";
        if (::write(session_.fd(), probe.data(), probe.size()) ==
            static_cast<ssize_t>(probe.size())) {
          // Answers that never came are not awaited for ever.
          awaitedAnswers = std::min(awaitedAnswers + 1, 4);
        }
      }
      continue;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      // Drained before waking, so that a signal arriving in between makes the pipe readable again.
      session_.drainWakeups();
      if (sinks_.waker != nullptr) sinks_.waker->wake();
      if (sinks_.keyboard != nullptr) sinks_.keyboard->nudge();
    }
    if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t count = ::read(session_.fd(), buffer.data(), buffer.size());
      if (count > 0) {
        bytes.assign(buffer.data(), static_cast<std::size_t>(count));
        dropPositionAnswers(bytes, awaitedAnswers);
        decoder.feed(bytes, decoded);
        deliver(decoded);
      } else if (count == 0 || errno == EIO) {
        ttyOpen = false;  // the terminal went away: a hang-up, signal or not
        // This writes to the wake-up pipe, so the next round wakes the program to notice the
        // request.
        TerminalSession::hangUp();
      } else if (errno != EINTR && errno != EAGAIN) {
        ttyOpen = false;
      }
    }
  }
}

}  // namespace platform::host::terminal
