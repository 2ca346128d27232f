#include "platform/host/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace platform::host {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() { close(); }

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool UniqueFd::close() {
  if (fd_ < 0) return true;
  // On Linux the descriptor is gone even when close reports EINTR; never retry.
  const int result = ::close(release());
  return result == 0 || errno == EINTR;
}

}  // namespace platform::host
