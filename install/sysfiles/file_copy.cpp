#include "install/sysfiles/file_copy.h"

#include <algorithm>
#include <vector>

#include "install/records/install_settings.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/run_journal.h"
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

// The copy goes to a free temporary name and is dated there; the old file is
// moved aside to another, and the complete copy renamed to its name. Each
// name is journalled first: anything under it later is this copy's.
bool journalledCopy(platform::DosServices& dos, const std::string& source,
                    std::string_view targetDirectory, std::string_view fileName) {
  std::optional<JournalEntry> made = newEntry(ChangeKind::Copy, targetDirectory, fileName);
  if (!made) return false;
  JournalEntry& entry = *made;
  const std::uint8_t* index = &entry.directory;
  const std::string destination = entryFile(entry);
  if (dos.isDirectory(destination)) return false;
  entry.hadOld = dos.nameTaken(destination);
  // A read-only file is the user's to keep: DOS would not let it be deleted,
  // so it is not replaced.
  if (entry.hadOld && dos.isReadOnly(destination)) return false;
  const std::optional<char> written = freeTemporary(dos, *index, fileName);
  if (!written) return false;
  entry.written = *written;
  if (entry.hadOld) {
    const std::optional<char> saved = freeTemporary(dos, *index, fileName, *written);
    if (!saved) return false;
    entry.savedOld = *saved;
  }
  if (!journalChange(entry)) return false;

  const std::string temporary = entryNewText(entry);
  if (!writeNewCopy(dos, source, temporary)) return false;
  stamp(dos, source, temporary);
  if (entry.hadOld &&
      dos.renameFile(destination, entrySavedOld(entry)) != platform::DosError::None) {
    return false;
  }
  return dos.renameFile(temporary, destination) == platform::DosError::None;
}

}  // namespace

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

platform::Status copyFileKeepingTime(std::string_view targetDirectory, std::string_view fileName) {
  platform::DosServices& dos = platform::dosServices();
  const std::string source = joinedPath(textOf(installSettings.sourceDirectory), fileName);
  const std::string destination = joinedPath(targetDirectory, fileName);
  const std::optional<std::string> sourceFile = dos.fileIdentity(source);
  if (!sourceFile) return notInstalledError(destination);
  // A source that is its own destination, by whatever names, is installed
  // already.
  if (sourceFile == dos.fileIdentity(destination)) return {};

  StepJournal step(dos);
  if (!step.finish(step.ready() && journalledCopy(dos, source, targetDirectory, fileName)))
    return notInstalledError(destination);
  return {};
}

}  // namespace install
