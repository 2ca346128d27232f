// The user's terminal for the life of the host machine: the tty opened for
// reading and writing, its settings saved and put into raw input mode, and
// the signal handlers that restore it on every way out.
//
// The terminal is restored exactly on a normal end, on the program's exit and
// on every signal whose default action ends the process (the crash signals,
// SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU, the real-time ones and the
// rest); those handlers then re-raise the signal with its default action. One
// the parent left ignored stays ignored, faults apart. SIGINT, SIGTERM and
// SIGHUP are requests: they take effect at program code's next pause
// (endIfRequested), so that no file is left half written; a second one, or
// five seconds without a pause, ends at once. The terminal's own hang-up
// (end of input, EIO) is SIGHUP's request whatever the signal's disposition.
// SIGTSTP restores the terminal, stops, and re-enters it on continue. SIGXFSZ
// is ignored, so that a write past the file-size limit fails (EFBIG) and the
// program's own failure path runs. Handlers make only async-signal-safe calls: they write the
// precomputed bytes, call tcsetattr and the speaker's silencer.
//
// Other lines the program set up (a serial mouse's device) are put back on the
// same ways out: their owners register the saved settings after setting the
// line up and unregister them before closing it.
//
// Takes ownership of the terminal; restores it on destruction. One at a time
// in a process (the handlers reach it through static state). Thread role:
// program code, except where said.
#pragma once

#include <termios.h>

#include <atomic>
#include <string_view>

#include "platform/host/self_pipe.h"
#include "platform/host/unique_fd.h"

namespace platform::host::terminal {

class TerminalSession {
 public:
  // Opens the controlling terminal; available() is false when there is none
  // (the program then runs without a screen or keys).
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool available() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // Why the terminal could not be opened (an errno value), 0 when it was.
  int openError() const { return openError_; }
  // Becomes readable when a signal wants attention (a resize, a resume); the
  // input thread drains it with drainWakeups() and reports to the view.
  int wakeupFd() const { return wakeups_.readFd(); }
  void drainWakeups() { wakeups_.drain(); }
  // Why the wake-up pipe could not be made (an errno value), 0 when it was.
  int wakeupError() const { return wakeups_.error(); }

  // The view entered the full screen: these bytes leave it (mouse modes,
  // keypad, colours, cursor, alternate screen) and these re-enter it after a
  // stop. Copied into static buffers the handlers can use, never rewritten
  // once a handler may read them.
  void screenEntered(std::string_view leaveBytes, std::string_view enterBytes);
  // The view left the full screen itself.
  void screenLeft();
  bool screenActive() const;

  // Async-signal-safe and idempotent: leave the screen and put the saved tty
  // settings back, and those of every registered line; used on every way out
  // that skips the destructor.
  static void restoreNow();
  // A line whose `saved` settings restoreNow() puts back until it is
  // unregistered; the slot to unregister, or -1 when all slots are taken (the
  // line is then put back only by its owner). Any thread; not from a handler.
  static int registerLine(int fd, const termios& saved);
  static void unregisterLine(int slot);
  // Called from the same paths to silence the speaker; must be async-signal-safe.
  static void setSilencer(void (*silencer)());
  // Program code pauses: a request to end that came meanwhile ends the
  // program now, as the signal means. Returns otherwise.
  static void endIfRequested();
  // The terminal hung up (its input ended, or reads fail with EIO): taken as
  // a SIGHUP request even where the signal is ignored or never comes, and as
  // one request together with the signal. Any thread; async-signal-safe.
  static void hangUp();
  // Whether a hang-up (the terminal's, or SIGHUP) waits to end the program.
  // Any thread.
  static bool hangUpPending();
  // The host's services refused new work for the hang-up: program code now
  // fails and undoes what it was doing, and the hang-up waits for the
  // program's end (endIfHungUp) instead of its next pause. The grace timer
  // starts again for it.
  static void holdHangUpToTheEnd();
  // At the program's end: a hang-up that waits ends it now, as SIGHUP does.
  static void endIfHungUp();

  // Set by the handlers, taken by the view (any thread may read them).
  static bool takeResized();
  static bool takeResumed();
  // Whether either waits to be taken, leaving it.
  static bool attentionWanted();

 private:
  UniqueFd fd_;
  int openError_ = 0;
  SelfPipe wakeups_;
};

}  // namespace platform::host::terminal
