// DOS file handles (INT 21h 3Ch-42h, 57h, 68h) and the streams over them.
// Each stream owns its handle and closes it on destruction.
// Thread role: program code only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/dos_services.h"

namespace platform::dos {

// A path as DOS takes it: NUL-terminated in our data segment. A path longer
// than DOS's longest is refused (path not found) instead of being cut.
class AsciizPath {
 public:
  explicit AsciizPath(std::string_view path);
  bool valid() const { return valid_; }
  std::uint16_t offset() const;

 private:
  static constexpr std::size_t Capacity = 128;
  char text_[Capacity + 1];
  bool valid_;
};

// Owns one DOS file handle; closes it (3Eh) on destruction.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(std::uint16_t handle) : handle_(handle), valid_(true) {}
  UniqueHandle(UniqueHandle&& other) noexcept;
  UniqueHandle& operator=(UniqueHandle&& other) noexcept;
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle();

  std::uint16_t get() const { return handle_; }
  bool valid() const { return valid_; }
  bool close();  // false when DOS reported an error

 private:
  std::uint16_t handle_ = 0;
  bool valid_ = false;
};

// The code of a DOS call that failed (its AX). DOS's codes are below 100h;
// the one that is not would read as done (DoneMark), so it is told as a
// general failure.
inline DosError failedCode(std::uint16_t ax) {
  return ax == static_cast<std::uint16_t>(DoneMark) ? DosError::GeneralFailure
                                                    : static_cast<DosError>(ax);
}

// 3Dh with the access mode (0 read, 1 write, 2 both); 5Bh, a new normal
// file, refused (FileExists) when the name is there. The error names the path.
ErrorOr<UniqueHandle> openHandle(std::string_view path, std::uint8_t access);
ErrorOr<UniqueHandle> createNewHandle(std::string_view path);
// True when the handle names a file on a disk, not a device (IOCTL 4400h).
bool isDiskFile(const UniqueHandle& handle);

// Moves bytes until the count is done or DOS gives fewer (the end of the file,
// a full disk, an error).
std::size_t readFully(const UniqueHandle& handle, std::span<std::uint8_t> buffer, bool& failed);
std::size_t writeFully(const UniqueHandle& handle, std::span<const std::uint8_t> bytes);
// Flushes the handle's buffers to the disk (68h; on a DOS without it, a
// duplicate handle closed does the same).
bool commitHandle(const UniqueHandle& handle);

std::unique_ptr<TextReader> makeTextReader(UniqueHandle handle);
std::unique_ptr<TextWriter> makeTextWriter(UniqueHandle handle);
std::unique_ptr<BinaryFile> makeBinaryFile(UniqueHandle handle, bool writable);
std::unique_ptr<FileHandle> makeFileHandle(UniqueHandle handle);

}  // namespace platform::dos
