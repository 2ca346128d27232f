#include "install/sysfiles/file_copy.h"

#include <algorithm>
#include <vector>

#include "install/records/install_settings.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "platform/machine.h"

namespace install {
namespace {

// Moves `size` bytes from `source` to `destination` in blocks of at most
// CopyBlockBytes; false on a short read or write.
bool copyBytes(platform::BinaryFile& source, platform::BinaryFile& destination,
               std::uint32_t size) {
  if (size == 0) return true;
  std::vector<std::uint8_t> buffer(std::min<std::size_t>(size, CopyBlockBytes));
  std::uint32_t left = size;
  while (left > 0) {
    const std::span<std::uint8_t> block(buffer.data(), std::min<std::size_t>(left, buffer.size()));
    if (source.read(block) != block.size()) return false;
    if (destination.write(block) != block.size()) return false;
    left -= static_cast<std::uint32_t>(block.size());
  }
  return true;
}

void stamp(platform::DosServices& dos, const std::string& source, std::string_view destination) {
  std::optional<platform::DosDateTime> stamp;
  if (std::unique_ptr<platform::FileHandle> handle = dos.openHandle(source)) {
    stamp = handle->getDateTime();
    handle->close();
  }
  if (!stamp) return;
  if (std::unique_ptr<platform::FileHandle> handle = dos.openHandle(destination)) {
    handle->setDateTime(*stamp);
    handle->close();
  }
}

}  // namespace

std::optional<std::string> temporaryCopyName(platform::DosServices& dos, std::string_view directory,
                                             std::string_view fileName) {
  const std::string base(fileName.substr(0, std::min(fileName.find('.'), std::size_t{8})));
  for (const char last : std::string_view("$123456789")) {
    std::string path = joinedPath(directory, base + ".$$" + last);
    if (!dos.fileIdentity(path) && !dos.isDirectory(path)) return path;
  }
  return std::nullopt;
}

bool writeNewCopy(platform::DosServices& dos, std::string_view source, std::string_view temporary) {
  std::unique_ptr<platform::BinaryFile> input = dos.openBinaryForReading(source);
  if (!input) return false;
  bool whole = input->seekToEnd();
  // A file of 4 GiB or more has no 32-bit size: it can't be copied whole.
  const std::optional<std::uint32_t> size = input->tell();
  whole = input->seekToStart() && whole && size.has_value();
  if (!whole) return false;

  std::unique_ptr<platform::BinaryFile> output = dos.createBinaryFile(temporary);
  if (!output) return false;
  whole = copyBytes(*input, *output, *size);
  whole = output->commit() && whole;
  whole = output->close() && whole;
  output.reset();
  input->close();
  if (!whole) dos.deleteFile(temporary);
  return whole;
}

bool putInPlace(platform::DosServices& dos, std::string_view temporary,
                std::string_view destination) {
  const bool hadOldFile = dos.isRegularFile(destination);
  if (hadOldFile && dos.deleteFile(destination) != platform::DosError::None) {
    dos.deleteFile(temporary);
    return false;
  }
  if (dos.renameFile(temporary, destination) == platform::DosError::None) return true;
  // With the old file gone the temporary one is the only copy of the new text.
  if (!hadOldFile) dos.deleteFile(temporary);
  return false;
}

bool copyFileKeepingTime(std::string_view targetDirectory, std::string_view fileName) {
  platform::DosServices& dos = platform::dos();
  const std::string source = joinedPath(textOf(installSettings.sourceDirectory), fileName);
  const std::string destination = joinedPath(targetDirectory, fileName);
  const std::optional<std::string> sourceFile = dos.fileIdentity(source);
  if (!sourceFile) return false;
  // A source that is its own destination, by whatever names, is installed
  // already.
  if (sourceFile == dos.fileIdentity(destination)) return true;

  const std::optional<std::string> temporary = temporaryCopyName(dos, targetDirectory, fileName);
  if (!temporary || !writeNewCopy(dos, source, *temporary)) return false;
  stamp(dos, source, *temporary);
  return putInPlace(dos, *temporary, destination);
}

}  // namespace install
