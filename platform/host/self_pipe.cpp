/*
 * Carries wake-ups as single bytes through a non-blocking pipe. notify() and drain() absorb
 * interruptions and a full or empty pipe, and hand other errors to fail(), which runs the
 * registered action or else endOnFailure(). Both hooks are shared by the whole process, not kept
 * per pipe.
 */
#include "platform/host/self_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/exit_status.h"

namespace platform::host {
namespace {

std::atomic<void (*)(int)> failureAction{nullptr};
std::atomic<void (*)()> restorer{nullptr};
// A signal handler may load this pointer; a lock held by the thread it interrupted would never be
// released.
static_assert(std::atomic<void (*)(int)>::is_always_lock_free);

void fail(int error) {
  if (void (*action)(int) = failureAction.load()) {
    action(error);
    return;
  }
  SelfPipe::endOnFailure(error);
}

}  // namespace

SelfPipe::SelfPipe() {
  std::array<int, 2> fds{-1, -1};
  // Setting the flags at creation leaves no gap in which another thread's fork and exec could
  // inherit the ends.
  if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = errno;
    return;
  }
  read_ = UniqueFd(fds[0]);
  write_ = UniqueFd(fds[1]);
}

void SelfPipe::notify(int writeFd) noexcept {
  if (writeFd < 0) return;
  // A handler can run between a system call and the caller's look at errno, so the old value is
  // put back.
  const int saved = errno;
  const char byte = 1;
  while (::write(writeFd, &byte, 1) < 0) {
    if (errno == EINTR) continue;
    // EAGAIN: the pipe is full, so its reader wakes anyway.
    if (errno != EAGAIN) fail(errno);
    break;
  }
  errno = saved;
}

void SelfPipe::drain(int readFd) noexcept {
  if (readFd < 0) return;
  const int saved = errno;
  std::array<char, 64> buffer;
  for (;;) {
    const ssize_t count = ::read(readFd, buffer.data(), buffer.size());
    if (count > 0) continue;
    if (count < 0 && errno == EINTR) continue;
    // EAGAIN: empty, every wake-up taken. End of file cannot come while the
    // owner holds the write end.
    if (count < 0 && errno != EAGAIN) fail(errno);
    errno = saved;
    return;
  }
}

void SelfPipe::setFailureAction(void (*action)(int error)) noexcept { failureAction.store(action); }

void SelfPipe::setRestorer(void (*restore)()) noexcept { restorer.store(restore); }

void SelfPipe::endOnFailure(int error) noexcept {
  if (void (*restore)() = restorer.load()) restore();
  // strerror is not async-signal-safe: the number says it.
  std::array<char, 64> line{};
  constexpr std::string_view text = "a wake-up pipe failed (errno ";
  std::size_t length = 0;
  for (const char c : text) line[length++] = c;
  std::array<char, 12> digits{};
  std::size_t count = 0;
  unsigned value = error < 0 ? 0U : static_cast<unsigned>(error);
  // Digits come out lowest first, so 32 is stored as "23" and copied backwards; do-while still
  // prints a 0.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && count < digits.size());
  while (count > 0) line[length++] = digits[--count];
  line[length++] = ')';
  line[length++] = '\n';
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), length);
  // Skips exit handlers and static destructors, which may not run inside a signal handler.
  std::_Exit(ExitFailed);
}

}  // namespace platform::host
