#include "platform/dos/real_dos.h"

#include <array>

#include "platform/dos/dos_files.h"
#include "platform/dos/runtime/dos_calls.h"
#include "platform/dos/runtime/real_mode.h"
#include "platform/dos/runtime/runtime.h"

namespace platform::dos {
namespace {

DosError pathCall(DosFunction function, std::string_view path) {
  const AsciizPath name(path);
  if (!name.valid()) return DosError::PathNotFound;
  Registers r = dosRequest(function);
  r.dx = name.offset();  // CX 0: find-first looks for normal files only
  return callDos(r) ? DosError::None : static_cast<DosError>(r.ax);
}

// A stream opens only on a file of a disk: a device name (CON, NUL, ...) is
// refused as it is on the host.
UniqueHandle diskFile(ErrorOr<UniqueHandle> opened) {
  if (!opened || !isDiskFile(opened.value())) return UniqueHandle();
  return std::move(opened).value();
}

// The attributes of what a path names (4300h), or none.
std::optional<std::uint16_t> attributesOf(std::string_view path) {
  const AsciizPath name(path);
  if (!name.valid()) return std::nullopt;
  Registers r = dosRequest(DosFunction::FileAttributes, 0);
  r.dx = name.offset();
  if (!callDos(r)) return std::nullopt;
  return r.cx;
}

// The full canonical form of a path (TRUENAME, 60h), or none.
std::optional<std::string> trueName(std::string_view path) {
  const AsciizPath name(path);
  if (!name.valid()) return std::nullopt;
  std::array<char, 128> canonical{};
  Registers r = dosRequest(DosFunction::TrueName);
  r.si = name.offset();
  r.di = offsetOf(canonical.data());
  if (!callDos(r)) return std::nullopt;
  canonical.back() = '\0';
  return std::string(canonical.data());
}

// A string of the environment block, from `at` to its NUL.
// Measured first and cut to the contract's limit, so the string is made in
// one allocation of a bounded size.
std::string environmentText(std::uint16_t at) {
  const std::uint16_t segment = environmentSegment();
  std::size_t length = 0;
  while (length < DosServices::EnvironmentValueLimit &&
         peekByte(segment, static_cast<std::uint16_t>(at + length)) != 0) {
    ++length;
  }
  std::string result(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    result[i] = static_cast<char>(peekByte(segment, static_cast<std::uint16_t>(at + i)));
  }
  return result;
}

}  // namespace

std::unique_ptr<TextReader> RealDos::openTextForReading(std::string_view path) {
  UniqueHandle handle = diskFile(dos::openHandle(path, 0));
  return handle.valid() ? makeTextReader(std::move(handle)) : nullptr;
}

std::unique_ptr<BinaryFile> RealDos::openBinaryForReading(std::string_view path) {
  UniqueHandle handle = diskFile(dos::openHandle(path, 0));
  return handle.valid() ? makeBinaryFile(std::move(handle), false) : nullptr;
}

std::unique_ptr<TextWriter> RealDos::createTextFile(std::string_view path) {
  UniqueHandle handle = diskFile(createNewHandle(path));
  if (!handle.valid()) return nullptr;
  std::unique_ptr<TextWriter> writer = makeTextWriter(std::move(handle));
  // No room for the stream: the file just made, ours alone, goes again.
  if (!writer) deleteFile(path);
  return writer;
}

std::unique_ptr<BinaryFile> RealDos::createBinaryFile(std::string_view path) {
  UniqueHandle handle = diskFile(createNewHandle(path));
  if (!handle.valid()) return nullptr;
  std::unique_ptr<BinaryFile> file = makeBinaryFile(std::move(handle), true);
  if (!file) deleteFile(path);
  return file;
}

DosError RealDos::deleteFile(std::string_view path) {
  return pathCall(DosFunction::DeleteFile, path);
}

DosError RealDos::renameFile(std::string_view from, std::string_view to) {
  const AsciizPath oldName(from), newName(to);
  if (!oldName.valid() || !newName.valid()) return DosError::PathNotFound;
  Registers r = dosRequest(DosFunction::RenameFile);
  r.dx = oldName.offset();
  r.di = newName.offset();
  return callDos(r) ? DosError::None : static_cast<DosError>(r.ax);
}

std::unique_ptr<FileHandle> RealDos::openHandle(std::string_view path) {
  ErrorOr<UniqueHandle> opened = dos::openHandle(path, 0);
  return opened ? makeFileHandle(std::move(opened).value()) : nullptr;
}

std::optional<FoundFile> RealDos::findFirstNormalFile(std::string_view path) {
  // The disk transfer area that find-first fills: 43 bytes, the size at 1Ah.
  std::array<std::uint8_t, 43> found{};
  Registers dta = dosRequest(DosFunction::SetTransferArea);
  dta.dx = offsetOf(found.data());
  dosCall(dta);
  if (pathCall(DosFunction::FindFirstFile, path) != DosError::None) return std::nullopt;
  return FoundFile{static_cast<std::uint32_t>(found[0x1A] | found[0x1B] << 8 | found[0x1C] << 16 |
                                              static_cast<std::uint32_t>(found[0x1D]) << 24)};
}

std::optional<DiskFree> RealDos::freeSpace(std::uint16_t drive) {
  Registers r = dosRequest(DosFunction::FreeSpace);
  r.dx = drive;
  dosCall(r);
  if (r.ax == 0xFFFF) return std::nullopt;
  return DiskFree{r.bx, r.ax, r.cx};
}

DosError RealDos::makeDirectory(std::string_view path) {
  return pathCall(DosFunction::MakeDirectory, path);
}

DosError RealDos::removeDirectory(std::string_view path) {
  return pathCall(DosFunction::RemoveDirectory, path);
}

std::optional<std::string> RealDos::environmentVariable(std::string_view name) {
  const std::uint16_t at = environmentValueOffset(name);
  if (at == NoEnvironmentValue) return std::nullopt;
  return environmentText(at);
}

std::string RealDos::currentDirectory() {
  Registers drive = dosRequest(DosFunction::CurrentDrive);
  dosCall(drive);
  std::array<char, 65> below{};
  Registers r = dosRequest(DosFunction::CurrentDirectory);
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
  const std::uint16_t at = programPathOffset();
  if (at != NoEnvironmentValue) return environmentText(at);
  // No path handed over (before DOS 3): as if started from the current one.
  std::string path = currentDirectory();
  if (path.back() != '\\') path += '\\';
  return path.append(programFileName_);
}

void RealDos::writeStandardOutput(std::string_view text) { writeDosText(StandardOutput, text); }

void RealDos::exitProgram(int status) { endProgram(status); }

}  // namespace platform::dos
