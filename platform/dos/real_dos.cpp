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
  return callDos(r) ? DosError::None : failedCode(r.ax);
}

// Flushes DOS's buffers (0Dh): a directory changed by the call before is on
// the disk when the next step relies on it, whatever cache sits below.
Status flushedStatus(DosError code, std::string_view path) {
  if (code != DosError::None) return Error(code, path);
  Registers r = dosRequest(DosFunction::DiskReset);
  dosCall(r);
  return {};
}

// The handle of `path` opened for reading, or made new (`create`), or the
// error's code. A stream opens only on a file of a disk: a device name (CON,
// NUL, ...) is refused as it is on the host.
DosError diskFileHandle(std::string_view path, bool create, UniqueHandle& handle) {
  ErrorOr<UniqueHandle> opened = create ? createNewHandle(path) : dos::openHandle(path, 0);
  if (!opened) return opened.error().code();
  if (!isDiskFile(opened.value())) return DosError::AccessDenied;
  handle = std::move(opened).value();
  return DosError::None;
}

// The attributes of what a path names (4300h), or the DOS error.
ErrorOr<std::uint16_t, DosError> attributesOf(std::string_view path) {
  const AsciizPath name(path);
  if (!name.valid()) return Failure{DosError::PathNotFound};
  Registers r = dosRequest(DosFunction::FileAttributes, 0);
  r.dx = name.offset();
  if (!callDos(r)) return Failure{failedCode(r.ax)};
  return r.cx;
}

// Yes when the attributes have one of `bits` (any entry at all for 0); No
// for a missing name or path.
ErrorOr<Answer, DosError> attributeAnswer(std::string_view path, std::uint16_t bits) {
  const ErrorOr<std::uint16_t, DosError> attributes = attributesOf(path);
  if (attributes) return bits == 0 || (attributes.value() & bits) != 0 ? Answer::Yes : Answer::No;
  const DosError code = attributes.error();
  if (code == DosError::FileNotFound || code == DosError::PathNotFound) return Answer::No;
  return code;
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

// The stream, or the error at `path`: the code of the open that failed, or,
// when the heap had no room for the stream, what DOS says when it has no
// memory for a handle. Each kind of stream's result is made here, once.
template <typename Stream>
ErrorOr<std::unique_ptr<Stream>> streamOf(DosError code, std::unique_ptr<Stream> stream,
                                          std::string_view path) {
  if (code == DosError::None && !stream) code = DosError::TooManyOpenFiles;
  if (code != DosError::None) return Error(code, path);
  return stream;
}

ErrorOr<std::unique_ptr<TextReader>> RealDos::openTextForReading(std::string_view path) {
  UniqueHandle handle;
  const DosError code = diskFileHandle(path, false, handle);
  std::unique_ptr<TextReader> reader;
  if (code == DosError::None) reader = makeTextReader(std::move(handle));
  return streamOf(code, std::move(reader), path);
}

ErrorOr<std::unique_ptr<BinaryFile>> RealDos::openBinaryForReading(std::string_view path) {
  UniqueHandle handle;
  const DosError code = diskFileHandle(path, false, handle);
  std::unique_ptr<BinaryFile> file;
  if (code == DosError::None) file = makeBinaryFile(std::move(handle), false);
  return streamOf(code, std::move(file), path);
}

ErrorOr<std::unique_ptr<TextWriter>> RealDos::createTextFile(std::string_view path) {
  UniqueHandle handle;
  const DosError code = diskFileHandle(path, true, handle);
  std::unique_ptr<TextWriter> writer;
  if (code == DosError::None) {
    writer = makeTextWriter(std::move(handle));
    // No room for the stream: the file just made, ours alone, goes again.
    if (!writer) (void)deleteFile(path);
  }
  return streamOf(code, std::move(writer), path);
}

ErrorOr<std::unique_ptr<BinaryFile>> RealDos::createBinaryFile(std::string_view path) {
  UniqueHandle handle;
  const DosError code = diskFileHandle(path, true, handle);
  std::unique_ptr<BinaryFile> file;
  if (code == DosError::None) {
    file = makeBinaryFile(std::move(handle), true);
    if (!file) (void)deleteFile(path);
  }
  return streamOf(code, std::move(file), path);
}

Status RealDos::deleteFile(std::string_view path) {
  return flushedStatus(pathCall(DosFunction::DeleteFile, path), path);
}

Status RealDos::renameFile(std::string_view from, std::string_view to) {
  const AsciizPath oldName(from), newName(to);
  if (!oldName.valid() || !newName.valid()) return Error(DosError::PathNotFound, from);
  Registers r = dosRequest(DosFunction::RenameFile);
  r.dx = oldName.offset();
  r.di = newName.offset();
  return flushedStatus(callDos(r) ? DosError::None : failedCode(r.ax), from);
}

ErrorOr<std::unique_ptr<FileHandle>> RealDos::openHandle(std::string_view path) {
  ErrorOr<UniqueHandle> opened = dos::openHandle(path, 0);
  if (!opened) return opened.releaseError();
  return streamOf(DosError::None, makeFileHandle(std::move(opened).value()), path);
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

Status RealDos::makeDirectory(std::string_view path) {
  return flushedStatus(pathCall(DosFunction::MakeDirectory, path), path);
}

Status RealDos::removeDirectory(std::string_view path) {
  return flushedStatus(pathCall(DosFunction::RemoveDirectory, path), path);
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
  const ErrorOr<std::uint16_t, DosError> attributes = attributesOf(path);
  constexpr std::uint16_t VolumeLabelOrDirectory = 0x18;
  return attributes && (attributes.value() & VolumeLabelOrDirectory) == 0;
}

ErrorOr<Answer, DosError> RealDos::isDirectory(std::string_view path) {
  // A drive's root has no directory entry to ask about; its canonical name
  // is the drive alone ("C:\\"), given only for a drive that exists.
  const std::optional<std::string> canonical = trueName(path);
  if (canonical && canonical->size() == 3) return Answer::Yes;
  constexpr std::uint16_t Directory = 0x10;
  return attributeAnswer(path, Directory);
}

ErrorOr<Answer, DosError> RealDos::nameTaken(std::string_view path) {
  // Get attributes (4300h) answers for any directory entry, file or directory.
  return attributeAnswer(path, 0);
}

ErrorOr<Answer, DosError> RealDos::isReadOnly(std::string_view path) {
  constexpr std::uint16_t ReadOnly = 0x01;
  return attributeAnswer(path, ReadOnly);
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
