// A pipe a thread or a signal handler writes to wake a thread that polls its
// read end. Both ends close-on-exec and non-blocking: a full pipe is readable
// already, so a wake-up that finds it full is not lost.
#pragma once

#include "platform/host/unique_fd.h"

namespace platform::host {

class SelfPipe {
 public:
  // valid() is false when the pipe could not be made.
  SelfPipe();

  bool valid() const { return read_.valid() && write_.valid(); }
  // What to poll for POLLIN.
  int readFd() const { return read_.get(); }
  // Async-signal-safe: writes one byte, keeps errno.
  void notify() const noexcept { notify(write_.get()); }
  // The same through a copy of the write end's number, for a signal handler
  // that cannot reach the owner.
  static void notify(int writeFd) noexcept;
  int writeFd() const { return write_.get(); }
  // Reads every byte written so far; the next poll waits for a new notify().
  void drain() const;

 private:
  UniqueFd read_, write_;
};

}  // namespace platform::host
