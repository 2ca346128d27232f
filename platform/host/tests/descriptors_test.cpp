/*
 * Tests the descriptor owner and the wake-up pipe on real kernel descriptors: /dev/null supplies
 * the plain ones, while poll and fcntl tell whether one is open, readable or non-blocking. The
 * pipe's failure action and restorer are set through static functions, not per pipe, so the order
 * of setting and resetting them matters across tests. The failure itself is provoked by using a
 * descriptor in the direction it was not opened for.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/exit_status.h"
#include "platform/host/self_pipe.h"
#include "platform/host/unique_fd.h"

namespace platform::host {
namespace {

// The zero timeout makes poll look and return at once, so an empty pipe gives false instead of
// hanging the test.
bool readable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

TEST(UniqueFd, ClosesOnceAndMoves) {
  UniqueFd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(a.valid());
  const int raw = a.get();
  UniqueFd b = std::move(a);
  // Reading the moved-from object is intended: the move constructor calls release(), which leaves
  // -1 behind, so its destructor closes nothing.
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(b.get(), raw);
  EXPECT_TRUE(b.close());
  EXPECT_FALSE(b.valid());
  // This holds only while nothing opens a descriptor in between, since the kernel hands out the
  // lowest free number again.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);  // really closed
  EXPECT_TRUE(b.close());                // and only once
}

TEST(UniqueFd, AssignmentClosesTheOldAndReleaseGivesUp) {
  UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  UniqueFd replaced(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(kept.valid() && replaced.valid());
  const int old = replaced.get();
  const int moved = kept.get();
  // Assignment first closes the target's own descriptor, then takes the other's, so the old number
  // dies here and not at the end of the scope.
  replaced = std::move(kept);
  EXPECT_EQ(::fcntl(old, F_GETFD), -1);
  EXPECT_EQ(replaced.get(), moved);
  const int released = replaced.release();
  EXPECT_FALSE(replaced.valid());
  EXPECT_NE(::fcntl(released, F_GETFD), -1);  // still open: now the caller's
  ::close(released);
}

TEST(SelfPipe, NotifyWakesUntilDrained) {
  SelfPipe pipe;
  ASSERT_TRUE(pipe.valid());
  EXPECT_FALSE(readable(pipe.readFd()));
  pipe.notify();
  // Two wake-ups before one drain: a single drain has to clear both.
  pipe.notify();
  EXPECT_TRUE(readable(pipe.readFd()));
  pipe.drain();
  EXPECT_FALSE(readable(pipe.readFd()));
  SelfPipe::notify(pipe.writeFd());  // as a signal handler does
  EXPECT_TRUE(readable(pipe.readFd()));
}

TEST(SelfPipe, AFullPipeNeitherBlocksNorLosesTheWakeUp) {
  SelfPipe pipe;
  ASSERT_TRUE(pipe.valid());
  const int capacity = ::fcntl(pipe.writeFd(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // A write to a full non-blocking pipe sets errno to EAGAIN, so starting from 0 shows whether
  // notify puts the old value back.
  errno = 0;
  for (int i = 0; i < capacity + 16; ++i) pipe.notify();  // would hang if it blocked
  EXPECT_EQ(errno, 0);                                    // kept for the interrupted code
  EXPECT_TRUE(readable(pipe.readFd()));
  pipe.drain();
  EXPECT_FALSE(readable(pipe.readFd()));
}

TEST(SelfPipe, BothEndsCloseOnExecAndDoNotBlock) {
  SelfPipe pipe;
  ASSERT_TRUE(pipe.valid());
  for (const int fd : {pipe.readFd(), pipe.writeFd()}) {
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  }
}

// What the failure action saw; the test's action records instead of ending.
int failedWith = 0;
// Unlike an action that ends the process, this one returns, so the test can go on. Set failedWith
// back to 0 before each new check, or an earlier error would satisfy it.
void recordFailure(int error) { failedWith = error; }

TEST(SelfPipe, AWakeUpThatCannotBeWrittenOrReadIsAFailureNotASilentSleep) {
  SelfPipe::setFailureAction(&recordFailure);
  // Interrupted and full (or empty) pipes are normal: no failure.
  SelfPipe pipe;
  ASSERT_TRUE(pipe.valid());
  failedWith = 0;
  const int capacity = ::fcntl(pipe.writeFd(), F_GETPIPE_SZ);
  for (int i = 0; i < capacity + 4; ++i) pipe.notify();
  pipe.drain();
  // The second drain finds the pipe already empty, which must not count as a failure.
  pipe.drain();
  EXPECT_EQ(failedWith, 0);
  // A descriptor that takes no write, and one that gives no read.
  UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  UniqueFd writeOnly(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(readOnly.valid() && writeOnly.valid());
  errno = 0;
  // Writing to a descriptor opened read-only fails with EBADF, an error that no retry can cure.
  SelfPipe::notify(readOnly.get());
  EXPECT_EQ(failedWith, EBADF);
  EXPECT_EQ(errno, 0);  // kept, as for a signal handler
  failedWith = 0;
  SelfPipe::drain(writeOnly.get());
  EXPECT_EQ(failedWith, EBADF);
  // The action would otherwise outlast this test, and the death test below needs the default one.
  SelfPipe::setFailureAction(nullptr);
}

TEST(SelfPipeDeathTest, TheDefaultFailurePutsTheTerminalBackAndEndsAsAFailure) {
  UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(readOnly.valid());
  // The statement runs in a child process, so neither its restorer nor its exit reaches the test
  // runner. The pattern also fixes the order: the restorer's line comes before the message, and
  // errno 9 is EBADF.
  EXPECT_EXIT(
      {
        SelfPipe::setRestorer([] {
          constexpr char line[] = "restored\n";
          [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, sizeof line - 1);
        });
        SelfPipe::notify(readOnly.get());
      },
      ::testing::ExitedWithCode(ExitFailed), "restored\na wake-up pipe failed \\(errno 9\\)");
}

}  // namespace
}  // namespace platform::host
