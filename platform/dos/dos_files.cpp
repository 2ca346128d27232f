/*
 * Wraps DOS handle calls in owning objects and builds the text, binary and date streams on them. A
 * path becomes an AsciizPath, handleCall opens or creates the file, and the resulting UniqueHandle
 * is moved into a stream, which from then on is its sole owner. Failures of the opening calls
 * carry the path, while stream failures carry just a code. A stream whose handle has been closed
 * stays usable as an object, but its operations on the handle report failure or give nothing.
 */
#include "platform/dos/dos_files.h"

#include <new>
#include <string>

#include "platform/dos/runtime/dos_calls.h"
#include "platform/dos/runtime/real_mode.h"
#include "platform/text_lines.h"

namespace platform::dos {

// The array is zeroed first, so the copied path is terminated without a further step. A path of
// 128 bytes still fits, with the NUL in the last place; one of 129 leaves the text empty and
// valid_ false.
AsciizPath::AsciizPath(std::string_view path) : text_{}, valid_(path.size() <= Capacity) {
  if (valid_) path.copy(text_, path.size());
}

// The offset points into this object, so the object must live until the DOS call has returned.
std::uint16_t AsciizPath::offset() const { return offsetOf(text_); }

UniqueHandle::UniqueHandle(UniqueHandle&& other) noexcept
    : handle_(other.handle_), valid_(other.valid_) {
  // Without this both objects would close the same handle number, and by the second close DOS may
  // have given that number to another file.
  other.valid_ = false;
}

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
  // A self-move must not reach close(), which would give up the handle being kept. Otherwise the
  // old handle is closed first, and an error from that close is lost.
  if (this != &other) {
    close();
    handle_ = other.handle_;
    valid_ = other.valid_;
    other.valid_ = false;
  }
  return *this;
}

UniqueHandle::~UniqueHandle() { close(); }

bool UniqueHandle::close() {
  if (!valid_) return true;
  // Cleared before the call, so a close that fails is not tried again by the destructor. Closing
  // an object that holds nothing counts as success.
  valid_ = false;
  Registers r = dosRequest(DosFunction::CloseFile);
  r.bx = handle_;
  return callDos(r);
}

namespace {

// Shared by opening and creating: AL carries the access mode for an open. On return AX holds the
// new handle if the call succeeded and the error code if it failed, so it may be read as a handle
// only after callDos has said yes.
ErrorOr<UniqueHandle> handleCall(std::string_view path, DosFunction function, std::uint8_t al) {
  const AsciizPath name(path);
  if (!name.valid()) return Error(DosError::PathNotFound, path);
  Registers r = dosRequest(function, al);
  r.dx = name.offset();  // CX, the attributes of a new file, 0: a normal one
  if (!callDos(r)) return Error(failedCode(r.ax), path);
  return UniqueHandle(r.ax);
}

// A stream's error: the caller knows the file.
CodeStatus streamStatus(bool done, DosError code) {
  if (done) return {};
  return code;
}

// Origin 0 is the start, 1 the current position and 2 the end. The distance in CX:DX is not set
// here, so the move relies on dosRequest leaving it zero.
bool seek(const UniqueHandle& handle, std::uint8_t origin, std::uint32_t* position = nullptr) {
  Registers r = dosRequest(DosFunction::SeekFile, origin);
  r.bx = handle.get();
  if (!callDos(r)) return false;
  // DOS returns the position in two halves, the high one in DX: DX = 1 and AX = 0x0200 make
  // 0x00010200, or 66048.
  if (position != nullptr) *position = static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
  return true;
}

class DosTextReader final : public TextReader {
 public:
  explicit DosTextReader(UniqueHandle handle) : handle_(std::move(handle)) {}

  bool readLine(std::string& piece, int width) override {
    // TextLines does the splitting into lines and calls back here when it wants more bytes; a read
    // error reaches it through the flag and is then told by failed().
    return lines_.readLine(piece, width, [this](std::span<std::uint8_t> buffer, bool& failed) {
      return readFully(handle_, buffer, failed);
    });
  }

  bool failed() const override { return lines_.failed(); }

 private:
  UniqueHandle handle_;
  TextLines<512> lines_;
};

class DosTextWriter final : public TextWriter {
 public:
  explicit DosTextWriter(UniqueHandle handle) : handle_(std::move(handle)) {}

  CodeStatus write(std::string_view text) override {
    // The first failed write is remembered: later text is not sent to DOS, and write, commit and
    // close all report failure from then on, so a caller may check just the close.
    if (!failed_ && handle_.valid() && !writeDosText(handle_.get(), text)) failed_ = true;
    return streamStatus(!failed_ && handle_.valid(), DosError::DiskFull);
  }

  CodeStatus commit() override {
    return streamStatus(handle_.valid() && !failed_ && commitHandle(handle_), DosError::WriteFault);
  }

  CodeStatus close() override {
    // The handle is closed even after a failed write. A second close reports WriteFault, since the
    // handle is no longer valid.
    const bool closed = handle_.valid() && handle_.close();
    return streamStatus(closed && !failed_, DosError::WriteFault);
  }

 private:
  UniqueHandle handle_;
  bool failed_ = false;
};

class DosBinaryFile final : public BinaryFile {
 public:
  DosBinaryFile(UniqueHandle handle, bool writable)
      : handle_(std::move(handle)), writable_(writable) {}

  std::size_t read(std::span<std::uint8_t> buffer) override {
    // A file works in one direction, fixed when it was made; the wrong one moves no bytes. A read
    // error isn't told apart from the end of the file: both give a short count.
    if (!handle_.valid() || writable_) return 0;
    bool failed = false;
    return readFully(handle_, buffer, failed);
  }

  std::size_t write(std::span<const std::uint8_t> buffer) override {
    if (!handle_.valid() || !writable_) return 0;
    return writeFully(handle_, buffer);
  }

  bool seekToEnd() override { return handle_.valid() && seek(handle_, 2); }
  bool seekToStart() override { return handle_.valid() && seek(handle_, 0); }

  std::optional<std::uint32_t> tell() override {
    std::uint32_t position = 0;
    // Moving by zero from the current position changes nothing but makes DOS report where it is.
    if (!handle_.valid() || !seek(handle_, 1, &position)) return std::nullopt;
    return position;
  }

  CodeStatus commit() override {
    return streamStatus(handle_.valid() && commitHandle(handle_), DosError::WriteFault);
  }
  CodeStatus close() override {
    return streamStatus(handle_.valid() && handle_.close(), DosError::WriteFault);
  }

 private:
  UniqueHandle handle_;
  bool writable_;
};

class DosFileHandle final : public FileHandle {
 public:
  explicit DosFileHandle(UniqueHandle handle) : handle_(std::move(handle)) {}

  std::optional<DosDateTime> getDateTime() override {
    if (!handle_.valid()) return std::nullopt;
    Registers r = dosRequest(DosFunction::FileDateTime, 0);
    r.bx = handle_.get();
    if (!callDos(r)) return std::nullopt;
    return DosDateTime{r.dx, r.cx};
  }

  CodeStatus setDateTime(DosDateTime stamp) override {
    if (!handle_.valid()) return streamStatus(false, DosError::AccessDenied);
    Registers r = dosRequest(DosFunction::FileDateTime, 1);
    r.bx = handle_.get();
    r.cx = stamp.time;
    r.dx = stamp.date;
    if (!callDos(r)) return streamStatus(false, failedCode(r.ax));
    // Committed (68h): the new date reaches the directory entry before the
    // copy is put in place.
    return streamStatus(commitHandle(handle_), DosError::WriteFault);
  }

  CodeStatus close() override {
    return streamStatus(handle_.valid() && handle_.close(), DosError::WriteFault);
  }

 private:
  UniqueHandle handle_;
};

}  // namespace

ErrorOr<UniqueHandle> openHandle(std::string_view path, std::uint8_t access) {
  return handleCall(path, DosFunction::OpenFile, access);
}

ErrorOr<UniqueHandle> createNewHandle(std::string_view path) {
  return handleCall(path, DosFunction::CreateNewFile, 0);
}

bool isDiskFile(const UniqueHandle& handle) {
  Registers r = dosRequest(DosFunction::DeviceControl, 0);
  r.bx = handle.get();
  // Bit 7 of the device information is set for a device such as the console. A failed call also
  // answers false.
  return callDos(r) && (r.dx & 0x0080) == 0;
}

std::size_t readFully(const UniqueHandle& handle, std::span<std::uint8_t> buffer, bool& failed) {
  return readHandle(handle.get(), buffer.data(), buffer.size(), failed);
}

std::size_t writeFully(const UniqueHandle& handle, std::span<const std::uint8_t> bytes) {
  bool failed = false;
  // The error flag is dropped, so callers must compare the count with the size they asked for.
  return writeHandle(handle.get(), bytes.data(), bytes.size(), failed);
}

bool commitHandle(const UniqueHandle& handle) {
  Registers r = dosRequest(DosFunction::CommitFile);
  r.bx = handle.get();
  if (callDos(r)) return true;
  if (r.ax != 1) return false;  // anything but "invalid function" is a real failure
  // Closing the duplicate makes DOS write out the file's data and directory entry while the
  // original handle stays open.
  Registers duplicate = dosRequest(DosFunction::DuplicateHandle);
  duplicate.bx = handle.get();
  if (!callDos(duplicate)) return false;
  return UniqueHandle(duplicate.ax).close();
}

// A stream the heap has no room for is no stream, as a failed open is: the
// step that wanted it fails, and the handle closes with `handle`.
std::unique_ptr<TextReader> makeTextReader(UniqueHandle handle) {
  return std::unique_ptr<TextReader>(new (std::nothrow) DosTextReader(std::move(handle)));
}
std::unique_ptr<TextWriter> makeTextWriter(UniqueHandle handle) {
  return std::unique_ptr<TextWriter>(new (std::nothrow) DosTextWriter(std::move(handle)));
}
std::unique_ptr<BinaryFile> makeBinaryFile(UniqueHandle handle, bool writable) {
  return std::unique_ptr<BinaryFile>(new (std::nothrow) DosBinaryFile(std::move(handle), writable));
}
std::unique_ptr<FileHandle> makeFileHandle(UniqueHandle handle) {
  return std::unique_ptr<FileHandle>(new (std::nothrow) DosFileHandle(std::move(handle)));
}

}  // namespace platform::dos
