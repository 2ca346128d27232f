#include "install/sysfiles/system_file.h"

#include <memory>
#include <string>

#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/run_journal.h"

namespace install {
namespace {

// Yes or no, or the code that kept DOS from answering.
using Answered = platform::ErrorOr<platform::Answer, platform::DosError>;

platform::CodeStatus journalledReplace(
    platform::DosServices& dos, std::string_view directory, std::string_view name, bool hasOldFile,
    FunctionRef<platform::CodeStatus(platform::TextWriter&)> writeText) {
  platform::ErrorOr<JournalEntry, platform::DosError> made =
      newEntry(ChangeKind::SystemFile, directory, name);
  if (!made) return made.error();
  JournalEntry& entry = made.value();
  entry.hadOld = hasOldFile;
  const PathText file = entryPath(entry, EntryName::File);
  const PathText newText = entryPath(entry, EntryName::NewText);
  const PathText backup = entryPath(entry, EntryName::Backup);

  // A NAME.NEW that stands already (an older installer's, the user's, a
  // link) is never deleted nor written into: it is put aside under a
  // temporary, journalled, and goes back to its name when the run ends,
  // committed or undone. A read-only one is the user's to keep.
  const Answered newThere = dos.nameTaken(newText);
  if (!newThere) return newThere.error();
  if (newThere.value() == platform::Answer::Yes) {
    const Answered newReadOnly = dos.isReadOnly(newText);
    if (!newReadOnly) return newReadOnly.error();
    if (newReadOnly.value() == platform::Answer::Yes) return platform::DosError::AccessDenied;
    PLATFORM_TRY(fingerprintOf(dos, newText, entry.asideNew));
    const platform::ErrorOr<char, platform::DosError> aside =
        freeTemporary(dos, entry.directory, name);
    if (!aside) return aside.error();
    entry.written = aside.value();
  }
  if (hasOldFile) {
    // An earlier backup that DOS would not delete stays the backup: the file
    // is then not rewritten.
    const Answered readOnly = dos.isReadOnly(backup);
    if (!readOnly) return readOnly.error();
    if (readOnly.value() == platform::Answer::Yes) return platform::DosError::AccessDenied;
    // A directory under the backup's name would be put aside and never go.
    const Answered backupDirectory = dos.isDirectory(backup);
    if (!backupDirectory) return backupDirectory.error();
    if (backupDirectory.value() == platform::Answer::Yes) return platform::DosError::AccessDenied;
    const Answered backupThere = dos.nameTaken(backup);
    if (!backupThere) return backupThere.error();
    if (backupThere.value() == platform::Answer::Yes) {
      const platform::ErrorOr<char, platform::DosError> saved =
          freeTemporary(dos, entry.directory, name, entry.written);
      if (!saved) return saved.error();
      entry.savedOld = saved.value();
      PLATFORM_TRY(fingerprintOf(dos, backup, entry.backup));
    }
    PLATFORM_TRY(fingerprintOf(dos, file, entry.old));
  }
  PLATFORM_TRY(journalChange(entry));
  if (entry.written != 0)
    PLATFORM_TRY(renameEntry(dos, entry, EntryName::NewText, EntryName::AsideNew));

  {
    platform::ErrorOr<std::unique_ptr<platform::TextWriter>> created = dos.createTextFile(newText);
    if (!created) return created.error().code();
    platform::TextWriter& writer = *created.value();
    // Every step runs even after a failure, so that the stream is closed before
    // the file is removed; the first failure is the one told.
    platform::CodeStatus whole = writeText(writer);
    const platform::CodeStatus committed = writer.commit();
    const platform::CodeStatus closed = writer.close();
    if (whole) whole = committed;
    if (whole) whole = closed;
    if (!whole) {
      created.value().reset();
      (void)dos.deleteFile(newText);
      return whole;
    }
  }
  PLATFORM_TRY(journalNewText(dos));
  // DOS renames never replace: each name is freed by moving its file aside,
  // and the journal knows where each went.
  if (entry.savedOld != 0)
    PLATFORM_TRY(renameEntry(dos, entry, EntryName::Backup, EntryName::SavedOld));
  if (hasOldFile) PLATFORM_TRY(renameEntry(dos, entry, EntryName::File, EntryName::Backup));
  return renameEntry(dos, entry, EntryName::NewText, EntryName::File);
}

}  // namespace

void LineOutput::put(std::string_view text) {
  if (text.empty()) return;
  if (const platform::CodeStatus written = write_(text); !written) {
    if (whole_) failure_ = written.error();
    whole_ = false;
  }
  atLineStart_ = text.back() == '\n';
}

void LineOutput::oldLine(std::string_view line) { put(line); }

void LineOutput::newText(std::string_view text) {
  if (text.empty()) return;
  if (!atLineStart_) put("\n");
  put(text);
}

void LineOutput::edit(const LineEdit& edit, std::string_view line) {
  newText(edit.before);
  if (edit.keep) oldLine(line);
  newText(edit.after);
}

void editLines(platform::TextReader& ahead, platform::TextReader& behind, int width,
               LineOutput& output, LineScan& scan, FunctionRef<LineEdit(const LineScan&)> editLine,
               FunctionRef<std::string()> tail) {
  std::string piece;
  for (;;) {
    scan.reset();
    std::uint32_t pieces = 0;
    while (ahead.readLine(piece, width)) {
      scan.feed(piece);
      ++pieces;
      if (piece.back() == '\n') break;
    }
    if (pieces == 0) break;
    const LineEdit edit = editLine(scan);
    output.newText(edit.before);
    for (std::uint32_t i = 0; i < pieces; ++i) {
      if (!behind.readLine(piece, width)) {
        output.abandon();
        break;
      }
      if (edit.keep) output.oldLine(piece);
    }
    output.newText(edit.after);
  }
  // A read error leaves the edit short of the old file's end: never let it
  // replace the file.
  if (ahead.failed() || behind.failed()) output.abandon();
  output.newText(tail());
}

platform::CodeStatus replaceSystemFile(
    platform::DosServices& dos, std::string_view directory, std::string_view name, bool hasOldFile,
    FunctionRef<platform::CodeStatus(platform::TextWriter&)> writeText) {
  StepJournal step(dos);
  if (!step.ready()) return step.finish(platform::DosError::None);
  return step.finish(journalledReplace(dos, directory, name, hasOldFile, writeText));
}

platform::Status rewriteLines(platform::DosServices& dos, std::string_view directory,
                              std::string_view name, int width, MissingFile missing,
                              std::string_view head, LineScan& scan,
                              FunctionRef<LineEdit(const LineScan&)> editLine,
                              FunctionRef<std::string()> tail) {
  const PathText file = joinedPath(directory, name);
  platform::ErrorOr<std::unique_ptr<platform::TextReader>> opened = dos.openTextForReading(file);
  std::unique_ptr<platform::TextReader> old;
  platform::CodeStatus replaced;
  if (opened) {
    old = std::move(opened).value();
  } else if (missing == MissingFile::Fails || !isAbsence(opened.error())) {
    replaced = opened.error().code();
  } else if (missing == MissingFile::Done) {
    return {};
  }
  const bool hadOld = old != nullptr;
  if (replaced) {
    replaced = replaceSystemFile(
        dos, directory, name, hadOld, [&](platform::TextWriter& writer) -> platform::CodeStatus {
          auto write = [&](std::string_view text) { return writer.write(text); };
          LineOutput output(write);
          output.newText(head);
          if (old) {
            platform::ErrorOr<std::unique_ptr<platform::TextReader>> behind =
                dos.openTextForReading(file);
            if (!behind) return behind.error().code();
            editLines(*old, *behind.value(), width, output, scan, editLine, tail);
            old.reset();  // both files are closed before any name changes
          }
          return output.result();
        });
  }
  // One error for both: the file, with the code of the call that failed.
  if (!replaced) return notInstalledError(file, replaced.error());
  return {};
}

}  // namespace install
