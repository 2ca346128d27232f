#include "platform/host/dos/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <vector>

#include "platform/host/dos/dos_time.h"
#include "platform/text_lines.h"

namespace platform::host {

std::size_t writeFully(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // ENOSPC, EFBIG, EIO: the count stays short
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t readFully(int fd, std::span<std::uint8_t> buffer, bool& failed) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

namespace {

void working(WorkHook* work) {
  if (work != nullptr) work->whileWorking();
}

class HostTextReader final : public TextReader {
 public:
  HostTextReader(UniqueFd fd, WorkHook* work) : fd_(std::move(fd)), work_(work) {}

  bool readLine(std::string& piece, int width) override {
    working(work_);
    // A short read that is not the end (a pipe) is fine: readFully waits for
    // the buffer or the end, so zero bytes means the end.
    return lines_.readLine(piece, width, [this](std::span<std::uint8_t> buffer, bool& failed) {
      return readFully(fd_.get(), buffer, failed);
    });
  }

  bool failed() const override { return lines_.failed(); }

 private:
  UniqueFd fd_;
  WorkHook* work_;
  TextLines<4096> lines_;
};

class HostTextWriter final : public TextWriter {
 public:
  HostTextWriter(UniqueFd fd, WorkHook* work) : fd_(std::move(fd)), work_(work) {}

  bool write(std::string_view text) override {
    if (failed_ || !fd_.valid()) return false;
    working(work_);
    std::string dos;
    dos.reserve(text.size() + text.size() / 16 + 2);
    for (const char c : text) {
      if (c == '\n') dos += '\r';
      dos += c;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(dos.data()),
                                              dos.size());
    if (writeFully(fd_.get(), bytes) != bytes.size()) failed_ = true;
    return !failed_;
  }

  bool commit() override {
    working(work_);
    return fd_.valid() && !failed_ && ::fsync(fd_.get()) == 0;
  }

  bool close() override {
    if (!fd_.valid()) return false;
    return fd_.close() && !failed_;
  }

 private:
  UniqueFd fd_;
  WorkHook* work_;
  bool failed_ = false;
};

class HostBinaryFile final : public BinaryFile {
 public:
  HostBinaryFile(UniqueFd fd, bool writable, WorkHook* work)
      : fd_(std::move(fd)), writable_(writable), work_(work) {}

  std::size_t read(std::span<std::uint8_t> buffer) override {
    if (!fd_.valid() || writable_) return 0;
    working(work_);
    bool failed = false;
    return readFully(fd_.get(), buffer, failed);
  }

  std::size_t write(std::span<const std::uint8_t> buffer) override {
    if (!fd_.valid() || !writable_) return 0;
    working(work_);
    return writeFully(fd_.get(), buffer);
  }

  bool seekToEnd() override { return fd_.valid() && ::lseek(fd_.get(), 0, SEEK_END) >= 0; }
  bool seekToStart() override { return fd_.valid() && ::lseek(fd_.get(), 0, SEEK_SET) >= 0; }

  std::optional<std::uint32_t> tell() override {
    if (!fd_.valid()) return std::nullopt;
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    if (static_cast<std::uint64_t>(at) > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(at);
  }

  bool commit() override {
    working(work_);
    return fd_.valid() && ::fsync(fd_.get()) == 0;
  }
  bool close() override { return fd_.valid() && fd_.close(); }

 private:
  UniqueFd fd_;
  bool writable_;
  WorkHook* work_;
};

class HostFileHandle final : public FileHandle {
 public:
  explicit HostFileHandle(UniqueFd fd) : fd_(std::move(fd)) {}

  std::optional<DosDateTime> getDateTime() override {
    struct stat st {};
    if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0) return std::nullopt;
    return dosDateTimeOfInstant(st.st_mtim.tv_sec);
  }

  bool setDateTime(DosDateTime stamp) override {
    if (!fd_.valid()) return false;
    const std::optional<std::time_t> instant = instantOf(stamp);
    if (!instant) return false;
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = *instant;
    // The date is part of a complete copy: on the disk before the copy is
    // put in place, as its bytes are.
    return ::futimens(fd_.get(), times) == 0 && ::fsync(fd_.get()) == 0;
  }

  bool close() override { return fd_.valid() && fd_.close(); }

 private:
  UniqueFd fd_;
};

}  // namespace

std::unique_ptr<TextReader> makeTextReader(UniqueFd fd, WorkHook* work) {
  return std::make_unique<HostTextReader>(std::move(fd), work);
}
std::unique_ptr<TextWriter> makeTextWriter(UniqueFd fd, WorkHook* work) {
  return std::make_unique<HostTextWriter>(std::move(fd), work);
}
std::unique_ptr<BinaryFile> makeBinaryFile(UniqueFd fd, bool writable, WorkHook* work) {
  return std::make_unique<HostBinaryFile>(std::move(fd), writable, work);
}
std::unique_ptr<FileHandle> makeFileHandle(UniqueFd fd) {
  return std::make_unique<HostFileHandle>(std::move(fd));
}

}  // namespace platform::host
