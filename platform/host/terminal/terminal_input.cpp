#include "platform/host/terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace platform::host::terminal {

TerminalInput::TerminalInput(TerminalSession& session, InputSinks sinks, int escDelay_ms)
    : session_(session), sinks_(std::move(sinks)), escDelay_ms_(escDelay_ms) {}

TerminalInput::~TerminalInput() { stop(); }

void TerminalInput::start() {
  if (thread_.joinable() || !session_.available() || !stop_.valid()) return;
  thread_ = std::thread([this] { run(); });
}

void TerminalInput::stop() {
  if (!thread_.joinable()) return;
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
  while (true) {
    std::array<pollfd, 3> fds = {{{stop_.readFd(), POLLIN, 0},
                                  {session_.wakeupFd(), POLLIN, 0},
                                  {ttyOpen ? session_.fd() : -1, POLLIN, 0}}};
    const int timeout = decoder.pending() ? escDelay_ms_ : -1;
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) return;
    decoded.clear();
    if (ready == 0) {
      decoder.timeout(decoded);
      deliver(decoded);
      continue;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      session_.drainWakeups();
      if (sinks_.waker != nullptr) sinks_.waker->wake();
      if (sinks_.keyboard != nullptr) sinks_.keyboard->nudge();
    }
    if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t count = ::read(session_.fd(), buffer.data(), buffer.size());
      if (count > 0) {
        decoder.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)), decoded);
        deliver(decoded);
      } else if (count == 0 || errno == EIO) {
        ttyOpen = false;  // the terminal went away: a hang-up, signal or not
        TerminalSession::hangUp();
      } else if (errno != EINTR && errno != EAGAIN) {
        ttyOpen = false;
      }
    }
  }
}

}  // namespace platform::host::terminal
