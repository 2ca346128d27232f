#include "install/sysfiles/file_copy.h"

#include <algorithm>
#include <vector>

#include "install/flow/install_settings.h"
#include "install/sysfiles/dos_path.h"
#include "install/flow/text.h"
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

void stamp(platform::DosServices& dos, const std::string& source, const std::string& destination) {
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

void copyFileKeepingTime(std::string_view targetDirectory, std::string_view fileName) {
  platform::DosServices& dos = platform::dos();
  const std::string source = joinedPath(textOf(installSettings.sourceDirectory), fileName);
  const std::string destination = joinedPath(targetDirectory, fileName);
  // Creating the destination would cut a source that is the same file to nothing.
  if (sameDosPath(source, destination, dos.currentDirectory())) return;

  std::unique_ptr<platform::BinaryFile> input = dos.openBinaryForReading(source);
  if (!input) return;
  const bool created = dos.createFile(destination, 0) == platform::DosError::None;
  std::unique_ptr<platform::BinaryFile> output = dos.openBinaryForWriting(destination);
  if (!output) {
    // A file that was there before and refused the create is the user's; only
    // an empty one made here goes.
    if (created) dos.deleteFile(destination);
    return;
  }

  bool whole = input->seekToEnd();
  const std::uint32_t size = input->tell();
  whole = input->seekToStart() && whole;
  whole = whole && copyBytes(*input, *output, size);
  whole = output->close() && whole;
  output.reset();
  input->close();
  input.reset();
  if (!whole) {
    // A truncated driver file must not look installed.
    dos.deleteFile(destination);
    return;
  }
  stamp(dos, source, destination);
}

}  // namespace install
