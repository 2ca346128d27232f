#include "platform/host/self_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform::host {

SelfPipe::SelfPipe() {
  std::array<int, 2> fds{-1, -1};
  if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_ = UniqueFd(fds[0]);
  write_ = UniqueFd(fds[1]);
}

void SelfPipe::notify(int writeFd) noexcept {
  if (writeFd < 0) return;
  const int saved = errno;
  const char byte = 1;
  // EAGAIN: the pipe is full, so its reader wakes anyway.
  while (::write(writeFd, &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

void SelfPipe::drain() const {
  std::array<char, 64> buffer;
  while (::read(read_.get(), buffer.data(), buffer.size()) > 0) {
  }
}

}  // namespace platform::host
