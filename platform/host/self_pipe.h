// A pipe a thread or a signal handler writes to wake a thread that polls its
// read end. Both ends close-on-exec and non-blocking: a full pipe is readable
// already, so a wake-up that finds it full is not lost.
//
// A wake-up that cannot be written or drained for any other reason than an
// interruption or a full (or empty) pipe would leave a waiting thread asleep
// for ever: it ends the program as a failure instead, after the action the
// machine registered to put the terminal back.
#pragma once

#include "platform/host/unique_fd.h"

namespace platform::host {

class SelfPipe {
 public:
  // valid() is false when the pipe could not be made; error() then says why
  // (an errno value).
  SelfPipe();

  bool valid() const { return read_.valid() && write_.valid(); }
  int error() const { return error_; }
  // What to poll for POLLIN.
  int readFd() const { return read_.get(); }
  // Async-signal-safe: writes one byte, keeps errno.
  void notify() const noexcept { notify(write_.get()); }
  // The same through a copy of the write end's number, for a signal handler
  // that cannot reach the owner.
  static void notify(int writeFd) noexcept;
  int writeFd() const { return write_.get(); }
  // Reads every byte written so far; the next poll waits for a new notify().
  void drain() const noexcept { drain(read_.get()); }
  static void drain(int readFd) noexcept;

  // Run, async-signal-safe, when a wake-up fails, with the errno value; it
  // must not return (the default puts back what `setRestorer` gave, writes
  // one line on standard error and ends with the failure status). Tests set
  // one that records; nullptr brings the default back.
  static void setFailureAction(void (*action)(int error)) noexcept;
  // Called by the default failure action before it ends the program.
  static void setRestorer(void (*restorer)()) noexcept;
  // The default failure action itself.
  [[noreturn]] static void endOnFailure(int error) noexcept;

 private:
  UniqueFd read_, write_;
  int error_ = 0;
};

}  // namespace platform::host
