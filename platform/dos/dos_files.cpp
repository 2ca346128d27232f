#include "platform/dos/dos_files.h"

#include <array>
#include <new>
#include <string>

#include "platform/dos/runtime/real_mode.h"
#include "platform/text_lines.h"

namespace platform::dospc {

AsciizPath::AsciizPath(std::string_view path) : text_{}, valid_(path.size() <= Capacity) {
  if (valid_) path.copy(text_, path.size());
}

std::uint16_t AsciizPath::offset() const { return offsetOf(text_); }

UniqueHandle::UniqueHandle(UniqueHandle&& other) noexcept
    : handle_(other.handle_), valid_(other.valid_) {
  other.valid_ = false;
}

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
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
  valid_ = false;
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle_;
  return !dosCall(r).carry();
}

namespace {

HandleResult handleCall(std::string_view path, std::uint16_t ax, std::uint16_t cx) {
  const AsciizPath name(path);
  if (!name.valid()) return HandleResult{UniqueHandle(), DosError::PathNotFound};
  Registers r;
  r.ax = ax;
  r.cx = cx;
  r.dx = name.offset();
  dosCall(r);
  if (r.carry()) return HandleResult{UniqueHandle(), static_cast<DosError>(r.ax)};
  return HandleResult{UniqueHandle(r.ax), DosError::None};
}

// One DOS read or write moves at most this much.
constexpr std::size_t MaxTransfer = 0xFE00;

std::size_t transfer(const UniqueHandle& handle, std::uint16_t function, std::uint8_t* bytes,
                     std::size_t count, bool& failed) {
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = count - done < MaxTransfer ? count - done : MaxTransfer;
    Registers r;
    r.ax = function;
    r.bx = handle.get();
    r.cx = static_cast<std::uint16_t>(piece);
    r.dx = offsetOf(bytes + done);
    dosCall(r);
    if (r.carry()) {
      failed = true;
      break;
    }
    done += r.ax;
    if (r.ax < piece) break;
  }
  return done;
}

bool seek(const UniqueHandle& handle, std::uint8_t origin, std::uint32_t* position = nullptr) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x4200 | origin);
  r.bx = handle.get();
  dosCall(r);
  if (r.carry()) return false;
  if (position != nullptr) *position = static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
  return true;
}

class DosTextReader final : public TextReader {
 public:
  explicit DosTextReader(UniqueHandle handle) : handle_(std::move(handle)) {}

  bool readLine(std::string& piece, int width) override {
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

  bool write(std::string_view text) override {
    if (failed_ || !handle_.valid()) return false;
    // Through a small buffer, each '\n' as CR LF.
    std::array<std::uint8_t, 256> dos;
    std::size_t used = 0;
    for (const char c : text) {
      if (used + 2 > dos.size()) {
        if (!flush(dos, used)) return false;
        used = 0;
      }
      if (c == '\n') dos[used++] = '\r';
      dos[used++] = static_cast<std::uint8_t>(c);
    }
    return flush(dos, used);
  }

  bool commit() override { return handle_.valid() && !failed_ && commitHandle(handle_); }

  bool close() override {
    if (!handle_.valid()) return false;
    return handle_.close() && !failed_;
  }

 private:
  bool flush(const std::array<std::uint8_t, 256>& bytes, std::size_t count) {
    if (writeFully(handle_, std::span(bytes.data(), count)) != count) failed_ = true;
    return !failed_;
  }

  UniqueHandle handle_;
  bool failed_ = false;
};

class DosBinaryFile final : public BinaryFile {
 public:
  DosBinaryFile(UniqueHandle handle, bool writable)
      : handle_(std::move(handle)), writable_(writable) {}

  std::size_t read(std::span<std::uint8_t> buffer) override {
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
    if (!handle_.valid() || !seek(handle_, 1, &position)) return std::nullopt;
    return position;
  }

  bool commit() override { return handle_.valid() && commitHandle(handle_); }
  bool close() override { return handle_.valid() && handle_.close(); }

 private:
  UniqueHandle handle_;
  bool writable_;
};

class DosFileHandle final : public FileHandle {
 public:
  explicit DosFileHandle(UniqueHandle handle) : handle_(std::move(handle)) {}

  std::optional<DosDateTime> getDateTime() override {
    if (!handle_.valid()) return std::nullopt;
    Registers r;
    r.ax = 0x5700;
    r.bx = handle_.get();
    dosCall(r);
    if (r.carry()) return std::nullopt;
    return DosDateTime{r.dx, r.cx};
  }

  bool setDateTime(DosDateTime stamp) override {
    if (!handle_.valid()) return false;
    Registers r;
    r.ax = 0x5701;
    r.bx = handle_.get();
    r.cx = stamp.time;
    r.dx = stamp.date;
    if (dosCall(r).carry()) return false;
    // Commit (68h): the new date reaches the directory entry before the copy
    // is put in place.
    Registers commit;
    commit.ax = 0x6800;
    commit.bx = handle_.get();
    return !dosCall(commit).carry();
  }

  bool close() override { return handle_.valid() && handle_.close(); }

 private:
  UniqueHandle handle_;
};

}  // namespace

HandleResult openHandle(std::string_view path, std::uint8_t access) {
  return handleCall(path, static_cast<std::uint16_t>(0x3D00 | access), 0);
}

HandleResult createNewHandle(std::string_view path) { return handleCall(path, 0x5B00, 0); }

bool isDiskFile(const UniqueHandle& handle) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle.get();
  dosCall(r);
  return !r.carry() && (r.dx & 0x0080) == 0;
}

std::size_t readFully(const UniqueHandle& handle, std::span<std::uint8_t> buffer, bool& failed) {
  return transfer(handle, 0x3F00, buffer.data(), buffer.size(), failed);
}

std::size_t writeFully(const UniqueHandle& handle, std::span<const std::uint8_t> bytes) {
  bool failed = false;
  // DOS only reads from the buffer given to function 40h.
  return transfer(handle, 0x4000, const_cast<std::uint8_t*>(bytes.data()), bytes.size(), failed);
}

bool commitHandle(const UniqueHandle& handle) {
  Registers r;
  r.ax = 0x6800;
  r.bx = handle.get();
  dosCall(r);
  if (!r.carry()) return true;
  if (r.ax != 1) return false;  // anything but "invalid function" is a real failure
  Registers duplicate;
  duplicate.ax = 0x4500;
  duplicate.bx = handle.get();
  dosCall(duplicate);
  if (duplicate.carry()) return false;
  return UniqueHandle(duplicate.ax).close();
}

std::unique_ptr<TextReader> makeTextReader(UniqueHandle handle) {
  return std::make_unique<DosTextReader>(std::move(handle));
}
std::unique_ptr<TextWriter> makeTextWriter(UniqueHandle handle) {
  return std::make_unique<DosTextWriter>(std::move(handle));
}
std::unique_ptr<BinaryFile> makeBinaryFile(UniqueHandle handle, bool writable) {
  return std::make_unique<DosBinaryFile>(std::move(handle), writable);
}
std::unique_ptr<FileHandle> makeFileHandle(UniqueHandle handle) {
  return std::make_unique<DosFileHandle>(std::move(handle));
}

}  // namespace platform::dospc
