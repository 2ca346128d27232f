#include "install/sysfiles/file_copy.h"

#include <algorithm>
#include <array>

#include "install/records/install_settings.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/run_journal.h"
#include "platform/machine.h"

namespace install {
namespace {

// Moves `size` bytes from `source` to `destination` in blocks of at most
// CopyBlockBytes; a short read is a read fault, a short write a full disk.
platform::CodeStatus copyBytes(platform::BinaryFile& source, platform::BinaryFile& destination,
                               std::uint32_t size) {
  // Out of the heap and the frame: one copy runs at a time.
  static std::array<std::uint8_t, CopyBlockBytes> buffer;
  std::uint32_t left = size;
  while (left > 0) {
    const std::span<std::uint8_t> block(buffer.data(), std::min<std::size_t>(left, buffer.size()));
    if (source.read(block) != block.size()) return platform::DosError::ReadFault;
    if (destination.write(block) != block.size()) return platform::DosError::DiskFull;
    left -= static_cast<std::uint32_t>(block.size());
  }
  return {};
}

// The source's date and time onto the copy: a copy whose date could not be
// set is no copy "keeping time", and is not put in place.
platform::CodeStatus stamp(platform::DosServices& dos, std::string_view source,
                           std::string_view destination) {
  std::optional<platform::DosDateTime> stamp;
  {
    platform::ErrorOr<std::unique_ptr<platform::FileHandle>> handle = dos.openHandle(source);
    if (!handle) return handle.error().code();
    stamp = handle.value()->getDateTime();
    (void)handle.value()->close();
  }
  if (!stamp) return platform::DosError::ReadFault;
  platform::ErrorOr<std::unique_ptr<platform::FileHandle>> handle = dos.openHandle(destination);
  if (!handle) return handle.error().code();
  const platform::CodeStatus set = handle.value()->setDateTime(*stamp);
  const platform::CodeStatus closed = handle.value()->close();
  if (!set) return set;
  return closed;
}

// Whether the question about `path` has the answer Yes: Failure for a No,
// to go on; the code of an error, or `refusal` for a Yes, to stop.
platform::CodeStatus refusedIf(platform::ErrorOr<platform::Answer, platform::DosError> answer,
                               platform::DosError refusal) {
  if (!answer) return answer.error();
  if (answer.value() == platform::Answer::Yes) return refusal;
  return {};
}

// The copy goes to a free temporary name and is dated there; the old file is
// moved aside to another, and the complete copy renamed to its name. Each
// name is journalled first: anything under it later is this copy's.
platform::CodeStatus journalledCopy(platform::DosServices& dos, std::string_view source,
                                    std::string_view targetDirectory, std::string_view fileName) {
  platform::ErrorOr<JournalEntry, platform::DosError> made =
      newEntry(ChangeKind::Copy, targetDirectory, fileName);
  if (!made) return made.error();
  JournalEntry& entry = made.value();
  const PathText destination = entryPath(entry, EntryName::File);
  PLATFORM_TRY(refusedIf(dos.isDirectory(destination), platform::DosError::AccessDenied));
  const platform::ErrorOr<platform::Answer, platform::DosError> hadOld = dos.nameTaken(destination);
  if (!hadOld) return hadOld.error();
  entry.hadOld = hadOld.value() == platform::Answer::Yes;
  // A read-only file is the user's to keep: DOS would not let it be deleted,
  // so it is not replaced.
  if (entry.hadOld) {
    PLATFORM_TRY(refusedIf(dos.isReadOnly(destination), platform::DosError::AccessDenied));
    // The old file's proof, for an undo to put back only what it moved.
    PLATFORM_TRY(fingerprintOf(dos, destination, entry.old));
  }
  const platform::ErrorOr<char, platform::DosError> written =
      freeTemporary(dos, entry.directory, fileName);
  if (!written) return written.error();
  entry.written = written.value();
  if (entry.hadOld) {
    const platform::ErrorOr<char, platform::DosError> saved =
        freeTemporary(dos, entry.directory, fileName, entry.written);
    if (!saved) return saved.error();
    entry.savedOld = saved.value();
  }
  PLATFORM_TRY(journalChange(entry));

  const PathText temporary = entryPath(entry, EntryName::NewText);
  PLATFORM_TRY(writeNewCopy(dos, source, temporary));
  if (const platform::CodeStatus dated = stamp(dos, source, temporary); !dated) {
    (void)dos.deleteFile(temporary);
    return dated;
  }
  PLATFORM_TRY(journalNewText(dos));
  if (entry.hadOld) PLATFORM_TRY(renameEntry(dos, entry, EntryName::File, EntryName::SavedOld));
  return renameEntry(dos, entry, EntryName::NewText, EntryName::File);
}

}  // namespace

platform::CodeStatus writeNewCopy(platform::DosServices& dos, std::string_view source,
                                  std::string_view temporary) {
  platform::ErrorOr<std::unique_ptr<platform::BinaryFile>> opened =
      dos.openBinaryForReading(source);
  if (!opened) return opened.error().code();
  platform::BinaryFile& input = *opened.value();
  bool whole = input.seekToEnd();
  // A file of 4 GiB or more has no 32-bit size: it can't be copied whole.
  const std::optional<std::uint32_t> size = input.tell();
  whole = input.seekToStart() && whole && size.has_value();
  if (!whole) return platform::DosError::ReadFault;

  platform::ErrorOr<std::unique_ptr<platform::BinaryFile>> created =
      dos.createBinaryFile(temporary);
  if (!created) return created.error().code();
  platform::BinaryFile& output = *created.value();
  // Every step runs even after a failure; the first failure is the one told.
  platform::CodeStatus done = copyBytes(input, output, *size);
  const platform::CodeStatus committed = output.commit();
  const platform::CodeStatus closed = output.close();
  if (done) done = committed;
  if (done) done = closed;
  created.value().reset();
  (void)input.close();
  if (!done) (void)dos.deleteFile(temporary);
  return done;
}

platform::Status copyFileKeepingTime(std::string_view targetDirectory, std::string_view fileName) {
  platform::DosServices& dos = platform::dosServices();
  const PathText source = joinedPath(textOf(installSettings.sourceDirectory), fileName);
  const PathText destination = joinedPath(targetDirectory, fileName);
  const std::optional<std::string> sourceFile = dos.fileIdentity(source);
  platform::CodeStatus done = platform::DosError::FileNotFound;
  if (sourceFile) {
    // A source that is its own destination, by whatever names, is installed
    // already.
    if (sourceFile == dos.fileIdentity(destination)) return {};
    StepJournal step(dos);
    done = step.ready() ? journalledCopy(dos, source, targetDirectory, fileName)
                        : platform::CodeStatus(platform::DosError::None);
    done = step.finish(done);
  }
  if (!done) return notInstalledError(destination, done.error());
  return {};
}

}  // namespace install
