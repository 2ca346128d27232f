#include "platform/host/terminal/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform::host::terminal {
namespace {

// A line registered to be put back. `use` says who may touch fd and saved:
// the registering thread while Filling, any restorer to claim while Kept, the
// one that claimed it while Restoring.
enum LineUse : int { Free, Filling, Kept, Restoring };
struct KeptLine {
  std::atomic<int> use{Free};
  int fd = -1;
  termios saved{};
};

// The bytes a handler writes to leave the full screen and to enter it again.
// Never rewritten once published: a handler on another thread may be writing
// them out at any moment.
struct ScreenBytes {
  std::array<char, 512> leave{};
  std::size_t leaveLength = 0;
  std::array<char, 512> enter{};
  std::size_t enterLength = 0;

  std::string_view leaveView() const { return {leave.data(), leaveLength}; }
  std::string_view enterView() const { return {enter.data(), enterLength}; }
};

// Everything the handlers touch. Written by program code before the handlers
// can see it (or while the screen flag says it is not in use). The descriptors
// are the session's; the handlers keep plain copies of their numbers because
// they cannot reach the session object and only use the numbers, never close.
struct SessionState {
  int fd = -1;
  int wakeWrite = -1;
  termios original{};
  termios raw{};
  // A view enters the screen with the same bytes every time, so one set is
  // filled and then only published again; the spare sets are for bytes that
  // change, and past them the last set stays.
  std::array<ScreenBytes, 4> screenSets{};
  std::size_t screenSetsFilled = 0;  // program code only
  std::atomic<const ScreenBytes*> screen{nullptr};
  std::atomic<bool> screenActive{false};
  std::atomic<bool> restored{false};
  std::atomic<bool> resized{false};
  std::atomic<bool> resumed{false};
  std::atomic<void (*)()> silencer{nullptr};
  std::atomic<int> pendingEnd{0};       // the request to end that waits, 0 for none
  std::atomic<bool> hungUp{false};      // the terminal went away (its SIGHUP is the same request)
  std::atomic<bool> hangUpHeld{false};  // the hang-up waits for the program's end
  std::array<struct sigaction, NSIG> previous{};
  std::array<bool, NSIG> installed{};
  std::array<KeptLine, 8> lines{};
};
SessionState state;

// Every signal whose default action ends the process, beside the real-time
// ones (taken from SIGRTMIN to SIGRTMAX at run time) and SIGALRM (the grace
// timer's, below): each restores the terminal first.
constexpr std::array EndingSignals = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT,
    SIGPIPE,   SIGUSR1, SIGUSR2, SIGTRAP, SIGSYS,  SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults end the process whatever it set, so they are handled even when the
// parent left them ignored; another ending signal left ignored stays ignored,
// since it would not have ended the program (nohup's SIGHUP).
constexpr std::array FaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
static_assert(std::atomic<int>::is_always_lock_free);

// Requests to end, unlike crashes, wait for program code's next pause (the
// idle hook), so that a file being copied or a system file being replaced is
// finished first and never left cut short. A second request, or one still
// waiting after EndGraceSeconds (a program that never pauses), ends at once.
constexpr std::array<int, 3> RequestSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr unsigned EndGraceSeconds = 5;

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void poke() { SelfPipe::notify(state.wakeWrite); }

void silence() {
  if (auto* silencer = state.silencer.load()) silencer();
}

void leaveScreen() {
  const ScreenBytes* bytes = state.screen.load();
  if (state.screenActive.load() && state.fd >= 0 && bytes != nullptr)
    writeAll(state.fd, bytes->leave.data(), bytes->leaveLength);
}

// A line being put back by another restorer is left to it: waiting here could
// be waiting on the very code this handler interrupted.
void restoreLines() {
  for (KeptLine& line : state.lines) {
    int kept = Kept;
    if (!line.use.compare_exchange_strong(kept, Restoring)) continue;
    tcsetattr(line.fd, TCSANOW, &line.saved);
    line.use.store(Kept);
  }
}

void onEndingSignal(int signal) {
  const int saved = errno;
  silence();
  TerminalSession::restoreNow();
  // Default action, raised again: the process ends as the signal means.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  raise(signal);
  // The calling thread's mask: the process has other threads.
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  errno = saved;
}

void onEndRequest(int signal) {
  const int saved = errno;
  // The hang-up the terminal's end already asked for, not a second request.
  if (signal == SIGHUP && state.hungUp.load() && state.pendingEnd.load() != 0) {
    errno = saved;
    return;
  }
  int none = 0;
  if (!state.pendingEnd.compare_exchange_strong(none, signal)) onEndingSignal(signal);
  alarm(EndGraceSeconds);
  poke();  // the input thread wakes the program, which then pauses again
  errno = saved;
}

// The grace timer's alarm, or one from outside, which ends the program as its
// default action would.
void onAlarm(int signal) {
  const int saved = errno;
  const int pending = state.pendingEnd.load();
  onEndingSignal(pending != 0 ? pending : signal);
  errno = saved;
}

void onStop(int) {
  const int saved = errno;
  silence();
  leaveScreen();
  if (state.fd >= 0) tcsetattr(state.fd, TCSADRAIN, &state.original);
  kill(getpid(), SIGSTOP);
  // Continued.
  if (state.fd >= 0) tcsetattr(state.fd, TCSADRAIN, &state.raw);
  const ScreenBytes* bytes = state.screen.load();
  if (state.screenActive.load() && state.fd >= 0 && bytes != nullptr) {
    writeAll(state.fd, bytes->enter.data(), bytes->enterLength);
  }
  state.resumed.store(true);
  poke();
  errno = saved;
}

void onContinue(int) {
  const int saved = errno;
  // Stopped by SIGSTOP from outside, the terminal may have been used meanwhile.
  state.resumed.store(true);
  poke();
  errno = saved;
}

void onResize(int) {
  const int saved = errno;
  state.resized.store(true);
  poke();
  errno = saved;
}

bool contains(const auto& signals, int signal) {
  return std::find(signals.begin(), signals.end(), signal) != signals.end();
}

// `keepIgnored`: a signal the parent left ignored is left so.
void install(int signal, void (*handler)(int), bool keepIgnored) {
  const auto at = static_cast<std::size_t>(signal);
  struct sigaction& previous = state.previous[at];
  if (sigaction(signal, nullptr, &previous) != 0) return;
  if (keepIgnored && (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  state.installed[at] = sigaction(signal, &action, nullptr) == 0;
}

void uninstall(int signal) {
  const auto at = static_cast<std::size_t>(signal);
  if (state.installed[at]) sigaction(signal, &state.previous[at], nullptr);
  state.installed[at] = false;
}

// Every signal the session sets: each(signal, handler, keepIgnored).
template <typename Each>
void forEachSignal(Each each) {
  for (const int signal : EndingSignals) {
    each(signal, contains(RequestSignals, signal) ? onEndRequest : onEndingSignal,
         !contains(FaultSignals, signal));
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal, onEndingSignal, true);
  each(SIGALRM, onAlarm, false);  // the grace timer needs it
  each(SIGTSTP, onStop, false);
  each(SIGCONT, onContinue, false);
  each(SIGWINCH, onResize, false);
  // A write past the file-size limit fails with EFBIG, and the program takes
  // its own way out of a failed write, instead of dying mid-file.
  each(SIGXFSZ, SIG_IGN, false);
}

void restoreAtExit() { TerminalSession::restoreNow(); }

}  // namespace

TerminalSession::TerminalSession() {
  UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid()) {
    openError_ = errno;
    return;
  }
  if (tcgetattr(tty.get(), &state.original) != 0) {
    openError_ = errno;
    return;
  }
  fd_ = std::move(tty);
  state.wakeWrite = wakeups_.writeFd();
  // Raw input, output processing kept so that the program's own lines still
  // end where they should.
  state.raw = state.original;
  state.raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  state.raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
  state.raw.c_cc[VMIN] = 1;
  state.raw.c_cc[VTIME] = 0;
  state.fd = fd_.get();
  state.restored.store(false);
  forEachSignal(install);
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(restoreAtExit);
    atExitRegistered = true;
  }
  tcsetattr(fd_.get(), TCSADRAIN, &state.raw);
}

TerminalSession::~TerminalSession() {
  if (!fd_.valid()) return;
  restoreNow();
  alarm(0);
  forEachSignal([](int signal, void (*)(int), bool) { uninstall(signal); });
  state.fd = -1;
  state.wakeWrite = -1;
}

void TerminalSession::screenEntered(std::string_view leaveBytes, std::string_view enterBytes) {
  ScreenBytes wanted;
  wanted.leaveLength = std::min(leaveBytes.size(), wanted.leave.size());
  std::memcpy(wanted.leave.data(), leaveBytes.data(), wanted.leaveLength);
  wanted.enterLength = std::min(enterBytes.size(), wanted.enter.size());
  std::memcpy(wanted.enter.data(), enterBytes.data(), wanted.enterLength);
  const auto same = [&](const ScreenBytes& set) {
    return set.leaveView() == wanted.leaveView() && set.enterView() == wanted.enterView();
  };
  const ScreenBytes* published = nullptr;
  for (std::size_t i = 0; i < state.screenSetsFilled && published == nullptr; ++i) {
    if (same(state.screenSets[i])) published = &state.screenSets[i];
  }
  if (published == nullptr && state.screenSetsFilled < state.screenSets.size()) {
    // Not yet published, so no handler reads it while it is filled.
    ScreenBytes& fresh = state.screenSets[state.screenSetsFilled++];
    fresh = wanted;
    published = &fresh;
  }
  if (published != nullptr) state.screen.store(published);
  state.screenActive.store(true);
}

void TerminalSession::screenLeft() { state.screenActive.store(false); }

bool TerminalSession::screenActive() const { return state.screenActive.load(); }

void TerminalSession::restoreNow() {
  if (state.fd >= 0 && !state.restored.exchange(true)) {
    silence();
    leaveScreen();
    state.screenActive.store(false);
    tcsetattr(state.fd, TCSADRAIN, &state.original);
  }
  // Every time: a line registered after an earlier restore is put back too.
  restoreLines();
}

int TerminalSession::registerLine(int fd, const termios& saved) {
  for (std::size_t slot = 0; slot < state.lines.size(); ++slot) {
    KeptLine& line = state.lines[slot];
    int free = Free;
    if (!line.use.compare_exchange_strong(free, Filling)) continue;
    line.fd = fd;
    line.saved = saved;
    line.use.store(Kept);
    return static_cast<int>(slot);
  }
  return -1;
}

void TerminalSession::unregisterLine(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= state.lines.size()) return;
  KeptLine& line = state.lines[static_cast<std::size_t>(slot)];
  for (;;) {
    int kept = Kept;
    if (line.use.compare_exchange_strong(kept, Free) || kept != Restoring) return;
    std::this_thread::yield();  // a restorer finishes its one tcsetattr first
  }
}

void TerminalSession::setSilencer(void (*silencer)()) { state.silencer.store(silencer); }

void TerminalSession::hangUp() {
  // Whatever SIGHUP's disposition (nohup): a program whose terminal is gone
  // has no one to answer it, and waiting would hold its drive for ever.
  if (state.hungUp.exchange(true)) return;
  int none = 0;
  if (!state.pendingEnd.compare_exchange_strong(none, SIGHUP)) return;
  alarm(EndGraceSeconds);
  poke();
}

bool TerminalSession::hangUpPending() { return state.pendingEnd.load() == SIGHUP; }

void TerminalSession::holdHangUpToTheEnd() {
  if (!state.hangUpHeld.exchange(true)) alarm(EndGraceSeconds);
}

void TerminalSession::endIfHungUp() {
  if (hangUpPending()) onEndingSignal(SIGHUP);
}

void TerminalSession::endIfRequested() {
  const int pending = state.pendingEnd.load();
  if (pending == SIGHUP && state.hangUpHeld.load()) return;
  if (pending != 0) onEndingSignal(pending);
}

bool TerminalSession::takeResized() { return state.resized.exchange(false); }
bool TerminalSession::takeResumed() { return state.resumed.exchange(false); }
bool TerminalSession::attentionWanted() {
  return state.resized.load(std::memory_order_relaxed) ||
         state.resumed.load(std::memory_order_relaxed);
}

}  // namespace platform::host::terminal
