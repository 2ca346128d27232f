/*
 * Checks what the host's file streams report when the system refuses them: no room left, a device
 * that takes nothing, a read that fails, and use after close. The failures come from the kernel
 * itself, through a lowered file size limit, /dev/full or a directory opened as a file. Each test
 * hands a descriptor to a stream, which owns it from then on, and checks the stream's answers.
 */
#include "platform/host/dos/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "platform/host/dos/testing/temp_tree.h"

namespace platform::host {
namespace {

using testing::TempTree;

// Lets files of this process grow to `bytes` only, as a nearly full disk
// would; writes past it fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignored before the limit drops, since the signal's default action would end the whole test
    // process.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit moves. An unprivileged process that lowered its hard limit could not
    // raise it again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    // The limit is back up by now, so no write can meet it with the old handler in place.
    std::signal(SIGXFSZ, oldHandler_);
  }
  // A copy's destructor would lift the limit while the original still counts on it.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

UniqueFd openForWriting(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

TEST(HostFiles, AWriteThatRunsOutOfRoomGivesAShortCount) {
  TempTree tree;
  std::unique_ptr<BinaryFile> file = makeBinaryFile(openForWriting(tree.at("BIG.DAT")), true);
  const std::vector<std::uint8_t> block(3000, 0x55);
  {
    FileSizeLimit limit(1000);
    // Of the 3000 bytes the first 1000 fit; the second write starts right at the limit and gets
    // nothing in.
    EXPECT_EQ(file->write(block), 1000u);
    EXPECT_EQ(file->write(block), 0u);
  }
  EXPECT_TRUE(file->close());
  EXPECT_EQ(tree.readFile("BIG.DAT").size(), 1000u);
}

TEST(HostFiles, ATextWriteThatRunsOutOfRoomFailsAndStaysFailed) {
  TempTree tree;
  std::unique_ptr<TextWriter> writer = makeTextWriter(openForWriting(tree.at("SYSTEM.NEW")));
  {
    FileSizeLimit limit(10);
    EXPECT_TRUE(writer->write("1234\n"));   // 6 bytes with its CR
    EXPECT_FALSE(writer->write("5678\n"));  // only 4 of 6 fit
  }
  // The limit is lifted here and there is room again, so this refusal can come only from the
  // failure the writer remembers.
  EXPECT_FALSE(writer->write("more\n"));  // the stream failed before
  EXPECT_FALSE(writer->commit());
  EXPECT_FALSE(writer->close());
  EXPECT_EQ(tree.readFile("SYSTEM.NEW"), "1234\r\n5678");
}

TEST(HostFiles, AFullDeviceTakesNothing) {
  UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  if (!full.valid()) GTEST_SKIP() << "no /dev/full";
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(writeFully(full.get(), bytes), 0u);
  std::unique_ptr<TextWriter> writer = makeTextWriter(std::move(full));
  EXPECT_FALSE(writer->write("x"));
}

TEST(HostFiles, AReadErrorEndsTheTextWithNothing) {
  TempTree tree;
  // Reading a directory fails (EISDIR) on the first read.
  std::unique_ptr<TextReader> reader =
      makeTextReader(UniqueFd(::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  // Filled beforehand, so that the check shows a failed read clearing the caller's old text.
  std::string piece = "stale";
  EXPECT_FALSE(reader->readLine(piece, 80));
  EXPECT_EQ(piece, "");
}

TEST(HostFiles, StreamsRefuseWorkAfterClose) {
  TempTree tree;
  tree.writeFile("A.DAT", "abc");
  std::unique_ptr<BinaryFile> file =
      makeBinaryFile(UniqueFd(::open(tree.at("A.DAT").c_str(), O_RDONLY | O_CLOEXEC)), false);
  EXPECT_TRUE(file->close());
  EXPECT_FALSE(file->close());
  std::uint8_t buffer[4];
  EXPECT_EQ(file->read(buffer), 0u);
  EXPECT_FALSE(file->seekToEnd());
  EXPECT_EQ(file->tell(), std::nullopt);
  EXPECT_FALSE(file->commit());
}

}  // namespace
}  // namespace platform::host
