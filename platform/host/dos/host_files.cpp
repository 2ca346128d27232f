/*
 * Turns host file descriptors into the DOS stream objects that program code uses. The make
 * functions at the end move a descriptor into one of the classes in the unnamed namespace, so
 * callers see only the abstract stream types. Data passes through readFully and writeFully, which
 * hide short counts and interrupted calls, and host errors become DOS codes through errorOfErrno.
 * A stream without a valid descriptor refuses its calls with AccessDenied, zero, false or no
 * value.
 */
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
    // The next call starts where the last one stopped: of 10 bytes with 6 taken, the second call
    // offers the 4 bytes from offset 6.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero has to end the loop as well, or a descriptor that takes nothing would keep it running
    // forever.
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
    // The flag is set here but not cleared, so the caller must start it at false. The end of the
    // file gives zero and leaves it alone.
    if (n < 0) failed = true;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

DosError errorOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return DosError::PathNotFound;
    case ENOSPC:
    // A used-up quota stops a write just as a full disk does, so the program hears the same code.
    case EDQUOT:
      return DosError::DiskFull;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case EIO:
      return DosError::GeneralFailure;
    default:
      return DosError::AccessDenied;
  }
}

namespace {

void working(WorkHook* work) {
  if (work != nullptr) work->whileWorking();
}

// A stream's error: the caller knows the file.
CodeStatus streamError(DosError code) { return code; }

// The errno is read straight after the failed call, before another library call can change it.
CodeStatus fsyncStatus(int fd) {
  if (::fsync(fd) != 0) return streamError(errorOfErrno(errno));
  return {};
}

// Takes the descriptor by reference, so that the stream's own one is closed and not a moved copy.
CodeStatus closeStatus(UniqueFd& fd) {
  if (!fd.valid()) return streamError(DosError::AccessDenied);
  if (!fd.close()) return streamError(errorOfErrno(errno));
  return {};
}

class HostTextReader final : public TextReader {
 public:
  HostTextReader(UniqueFd fd, WorkHook* work) : fd_(std::move(fd)), work_(work) {}

  bool readLine(std::string& piece, int width) override {
    // Told once for each call, outside the lambda, however many host reads the line needs.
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

// Writes program text with DOS line ends. A short write sets failed_ for good: later writes and
// commits are refused, and close reports DiskFull, so a caller that looks only at the result of
// close still learns that the file is incomplete.
class HostTextWriter final : public TextWriter {
 public:
  HostTextWriter(UniqueFd fd, WorkHook* work) : fd_(std::move(fd)), work_(work) {}

  CodeStatus write(std::string_view text) override {
    if (failed_ || !fd_.valid()) return streamError(DosError::AccessDenied);
    working(work_);
    std::string dos;
    // Room for one line break in 16 characters, plus two: 160 characters reserve 172 bytes. This
    // is only an estimate, and text with more breaks makes the string grow.
    dos.reserve(text.size() + text.size() / 16 + 2);
    for (const char c : text) {
      // "A\nB\n" goes out as six bytes, "A\r\nB\r\n". A '\r' already in the text is passed on as
      // it is, so callers give bare '\n' line ends.
      if (c == '\n') dos += '\r';
      dos += c;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(dos.data()),
                                              dos.size());
    // Part of the text may already be in the file at this point; nothing is taken back.
    if (writeFully(fd_.get(), bytes) != bytes.size()) {
      failed_ = true;
      return streamError(DosError::DiskFull);
    }
    return {};
  }

  CodeStatus commit() override {
    working(work_);
    if (!fd_.valid() || failed_) return streamError(DosError::AccessDenied);
    return fsyncStatus(fd_.get());
  }

  CodeStatus close() override {
    if (!fd_.valid()) return streamError(DosError::AccessDenied);
    // The descriptor is closed before failed_ is looked at, so the file is released even after a
    // failed write. An error from the close itself is reported ahead of the earlier one.
    if (!fd_.close()) return streamError(errorOfErrno(errno));
    if (failed_) return streamError(DosError::DiskFull);
    return {};
  }

 private:
  UniqueFd fd_;
  WorkHook* work_;
  bool failed_ = false;
};

// A stream works in one direction, fixed by writable_ when it is made: reading from a writable
// one, or writing to one opened for reading, moves no bytes and returns 0.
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
    // A copy under way stops at its next block once the terminal hung up,
    // so that its run is undone at once rather than after the whole file.
    if (work_ != nullptr && work_->ending()) return 0;
    return writeFully(fd_.get(), buffer);
  }

  bool seekToEnd() override { return fd_.valid() && ::lseek(fd_.get(), 0, SEEK_END) >= 0; }
  bool seekToStart() override { return fd_.valid() && ::lseek(fd_.get(), 0, SEEK_SET) >= 0; }

  std::optional<std::uint32_t> tell() override {
    if (!fd_.valid()) return std::nullopt;
    // Seeking by zero from the current position reports the offset without moving it.
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    // DOS offsets have 32 bits. 4294967295 still fits, but one byte further the cast would wrap to
    // 0, so such a position has no value.
    if (static_cast<std::uint64_t>(at) > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(at);
  }

  CodeStatus commit() override {
    working(work_);
    if (!fd_.valid()) return streamError(DosError::AccessDenied);
    return fsyncStatus(fd_.get());
  }
  CodeStatus close() override { return closeStatus(fd_); }

 private:
  UniqueFd fd_;
  bool writable_;
  WorkHook* work_;
};

// Reads and sets a file's date through an open descriptor. It has no work hook, so these calls do
// not notify one.
class HostFileHandle final : public FileHandle {
 public:
  explicit HostFileHandle(UniqueFd fd) : fd_(std::move(fd)) {}

  std::optional<DosDateTime> getDateTime() override {
    struct stat st {};
    if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0) return std::nullopt;
    // The DOS date comes from the modification time, in whole seconds; the fraction is dropped.
    return dosDateTimeOfInstant(st.st_mtim.tv_sec);
  }

  CodeStatus setDateTime(DosDateTime stamp) override {
    if (!fd_.valid()) return streamError(DosError::AccessDenied);
    const std::optional<std::time_t> instant = instantOf(stamp);
    if (!instant) return streamError(DosError::AccessDenied);
    struct timespec times[2] = {};
    // Leaves the access time as it is; only the second entry, the modification time, is set.
    // Without this the zeroed entry would set the access time to 1970.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = *instant;
    if (::futimens(fd_.get(), times) != 0) return streamError(errorOfErrno(errno));
    // The date is part of a complete copy: on the disk before the copy is
    // put in place, as its bytes are.
    return fsyncStatus(fd_.get());
  }

  CodeStatus close() override { return closeStatus(fd_); }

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
