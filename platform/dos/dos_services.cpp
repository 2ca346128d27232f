#include "platform/dos/dos_services.h"

#include <array>

#include "platform/ascii.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/runtime/real_mode.h"
#include "platform/dos/runtime/runtime.h"

namespace platform::dospc {
namespace {

DosError pathCall(std::uint16_t function, std::string_view path, std::uint16_t cx = 0) {
  const AsciizPath name(path);
  if (!name.valid()) return DosError::PathNotFound;
  Registers r;
  r.ax = function;
  r.cx = cx;
  r.dx = name.offset();
  dosCall(r);
  return r.carry() ? static_cast<DosError>(r.ax) : DosError::None;
}

// A stream opens only on a file of a disk: a device name (CON, NUL, ...) is
// refused as it is on the host.
UniqueHandle diskFile(HandleResult opened) {
  if (opened.handle.valid() && !isDiskFile(opened.handle)) return UniqueHandle();
  return std::move(opened.handle);
}

// The attributes of what a path names (4300h), or none.
std::optional<std::uint16_t> attributesOf(std::string_view path) {
  const AsciizPath name(path);
  if (!name.valid()) return std::nullopt;
  Registers r;
  r.ax = 0x4300;
  r.dx = name.offset();
  dosCall(r);
  if (r.carry()) return std::nullopt;
  return r.cx;
}

// The full canonical form of a path (TRUENAME, 60h), or none.
std::optional<std::string> trueName(std::string_view path) {
  const AsciizPath name(path);
  if (!name.valid()) return std::nullopt;
  std::array<char, 128> canonical{};
  Registers r;
  r.ax = 0x6000;
  r.si = name.offset();
  r.di = offsetOf(canonical.data());
  dosCall(r);
  if (r.carry()) return std::nullopt;
  canonical.back() = '\0';
  return std::string(canonical.data());
}

// The environment block: "NAME=value" strings, an empty one, then (DOS 3 and
// later) a word count and the program's full path.
class Environment {
 public:
  Environment() : segment_(peekWord(pspSegment(), 0x2C)) {}

  // Offset of the string after the one at `at`.
  std::uint16_t after(std::uint16_t at) const {
    while (peekByte(segment_, at) != 0) ++at;
    return static_cast<std::uint16_t>(at + 1);
  }
  std::string text(std::uint16_t at) const {
    std::string result;
    for (char c; (c = static_cast<char>(peekByte(segment_, at))) != 0; ++at) result += c;
    return result;
  }
  bool empty() const { return segment_ == 0; }
  std::uint16_t segment() const { return segment_; }

 private:
  std::uint16_t segment_;
};

}  // namespace

std::unique_ptr<TextReader> RealDos::openTextForReading(std::string_view path) {
  UniqueHandle handle = diskFile(dospc::openHandle(path, 0));
  return handle.valid() ? makeTextReader(std::move(handle)) : nullptr;
}

std::unique_ptr<BinaryFile> RealDos::openBinaryForReading(std::string_view path) {
  UniqueHandle handle = diskFile(dospc::openHandle(path, 0));
  return handle.valid() ? makeBinaryFile(std::move(handle), false) : nullptr;
}

std::unique_ptr<TextWriter> RealDos::createTextFile(std::string_view path) {
  UniqueHandle handle = diskFile(createNewHandle(path));
  return handle.valid() ? makeTextWriter(std::move(handle)) : nullptr;
}

std::unique_ptr<BinaryFile> RealDos::createBinaryFile(std::string_view path) {
  UniqueHandle handle = diskFile(createNewHandle(path));
  return handle.valid() ? makeBinaryFile(std::move(handle), true) : nullptr;
}

DosError RealDos::deleteFile(std::string_view path) { return pathCall(0x4100, path); }

DosError RealDos::renameFile(std::string_view from, std::string_view to) {
  const AsciizPath oldName(from), newName(to);
  if (!oldName.valid() || !newName.valid()) return DosError::PathNotFound;
  Registers r;
  r.ax = 0x5600;
  r.dx = oldName.offset();
  r.di = newName.offset();
  dosCall(r);
  return r.carry() ? static_cast<DosError>(r.ax) : DosError::None;
}

std::unique_ptr<FileHandle> RealDos::openHandle(std::string_view path) {
  HandleResult opened = dospc::openHandle(path, 0);
  return opened.handle.valid() ? makeFileHandle(std::move(opened.handle)) : nullptr;
}

std::optional<FoundFile> RealDos::findFirstNormalFile(std::string_view path) {
  // The disk transfer area that find-first fills: 43 bytes, the size at 1Ah.
  std::array<std::uint8_t, 43> found{};
  Registers dta;
  dta.ax = 0x1A00;
  dta.dx = offsetOf(found.data());
  dosCall(dta);
  if (pathCall(0x4E00, path, 0) != DosError::None) return std::nullopt;
  return FoundFile{static_cast<std::uint32_t>(found[0x1A] | found[0x1B] << 8 | found[0x1C] << 16 |
                                              static_cast<std::uint32_t>(found[0x1D]) << 24)};
}

std::optional<DiskFree> RealDos::freeSpace(std::uint16_t drive) {
  Registers r;
  r.ax = 0x3600;
  r.dx = drive;
  dosCall(r);
  if (r.ax == 0xFFFF) return std::nullopt;
  return DiskFree{r.bx, r.ax, r.cx};
}

DosError RealDos::makeDirectory(std::string_view path) { return pathCall(0x3900, path); }

std::optional<std::string> RealDos::environmentVariable(std::string_view name) {
  const Environment environment;
  if (environment.empty() || name.empty()) return std::nullopt;
  for (std::uint16_t at = 0; peekByte(environment.segment(), at) != 0; at = environment.after(at)) {
    std::size_t matched = 0;
    while (matched < name.size() &&
           platform::upperAscii(static_cast<char>(
               peekByte(environment.segment(), static_cast<std::uint16_t>(at + matched)))) ==
               platform::upperAscii(name[matched])) {
      ++matched;
    }
    const auto equals = static_cast<std::uint16_t>(at + matched);
    if (matched == name.size() && peekByte(environment.segment(), equals) == '=') {
      return environment.text(static_cast<std::uint16_t>(equals + 1));
    }
  }
  return std::nullopt;
}

std::string RealDos::currentDirectory() {
  Registers drive;
  drive.ax = 0x1900;
  dosCall(drive);
  std::array<char, 65> below{};
  Registers r;
  r.ax = 0x4700;
  r.dx = 0;  // the current drive
  r.si = offsetOf(below.data());
  dosCall(r);
  std::string path;
  path += static_cast<char>('A' + (drive.ax & 0xFF));
  path += ":\\";
  path += below.data();
  return path;
}

bool RealDos::isRegularFile(std::string_view path) {
  const std::optional<std::uint16_t> attributes = attributesOf(path);
  constexpr std::uint16_t VolumeLabelOrDirectory = 0x18;
  return attributes && (*attributes & VolumeLabelOrDirectory) == 0;
}

bool RealDos::isDirectory(std::string_view path) {
  // A drive's root has no directory entry to ask about; its canonical name
  // is the drive alone ("C:\\"), given only for a drive that exists.
  const std::optional<std::string> canonical = trueName(path);
  if (!canonical) return false;
  if (canonical->size() == 3) return true;
  const std::optional<std::uint16_t> attributes = attributesOf(path);
  constexpr std::uint16_t Directory = 0x10;
  return attributes && (*attributes & Directory) != 0;
}

bool RealDos::nameTaken(std::string_view path) {
  // Get attributes (4300h) answers for any directory entry, file or directory.
  return attributesOf(path).has_value();
}

bool RealDos::isReadOnly(std::string_view path) {
  const std::optional<std::uint16_t> attributes = attributesOf(path);
  constexpr std::uint16_t ReadOnly = 0x01;
  return attributes && (*attributes & ReadOnly) != 0;
}

std::optional<std::string> RealDos::fileIdentity(std::string_view path) {
  if (!isRegularFile(path)) return std::nullopt;
  return trueName(path);
}

std::string RealDos::programPath() {
  const Environment environment;
  if (!environment.empty()) {
    std::uint16_t at = 0;
    while (peekByte(environment.segment(), at) != 0) at = environment.after(at);
    ++at;  // past the empty string that ends the variables
    if (peekWord(environment.segment(), at) != 0) {
      return environment.text(static_cast<std::uint16_t>(at + 2));
    }
  }
  // No path handed over (before DOS 3): as if started from the current one.
  std::string path = currentDirectory();
  if (path.back() != '\\') path += '\\';
  return path + "INSTALL.EXE";
}

void RealDos::writeStandardOutput(std::string_view text) {
  std::array<char, 128> dos;
  std::size_t used = 0;
  const auto flush = [&dos, &used] {
    Registers r;
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = static_cast<std::uint16_t>(used);
    r.dx = offsetOf(dos.data());
    dosCall(r);
    used = 0;
  };
  for (const char c : text) {
    if (used + 2 > dos.size()) flush();
    if (c == '\n') dos[used++] = '\r';
    dos[used++] = c;
  }
  flush();
}

void RealDos::exitProgram(int status) { endProgram(status); }

}  // namespace platform::dospc
