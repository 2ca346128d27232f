#include "install/sysfiles/system_file.h"

#include <memory>
#include <string>

#include "install/records/text.h"
#include "install/sysfiles/run_journal.h"

namespace install {
namespace {

bool journalledReplace(platform::DosServices& dos, std::string_view directory,
                       std::string_view name, bool hasOldFile,
                       const std::function<bool(platform::TextWriter&)>& writeText) {
  std::optional<JournalEntry> made = newEntry(ChangeKind::SystemFile, directory, name);
  if (!made) return false;
  JournalEntry& entry = *made;
  const std::uint8_t* index = &entry.directory;
  entry.hadOld = hasOldFile;
  const std::string file = entryFile(entry);
  const std::string newText = entryNewText(entry);
  const std::string backup = entryBackup(entry);

  // A leftover ".new" (an older installer's, or anything planted under the
  // name) is never written into: it goes, and the text goes into a file of
  // its own. What can't go makes the rewrite fail before anything changed.
  dos.deleteFile(newText);
  if (dos.nameTaken(newText)) return false;
  // An earlier backup that DOS would not delete stays the backup: the file is
  // then not rewritten.
  if (hasOldFile && dos.isReadOnly(backup)) return false;
  if (hasOldFile && dos.nameTaken(backup)) {
    const std::optional<char> saved = freeTemporary(dos, *index, name);
    if (!saved) return false;
    entry.savedOld = *saved;
  }
  if (!journalChange(entry)) return false;

  {
    std::unique_ptr<platform::TextWriter> writer = dos.createTextFile(newText);
    if (!writer) return false;
    // Every step runs even after a failure, so that the stream is closed before
    // the file is removed.
    bool whole = writeText(*writer);
    whole = writer->commit() && whole;
    whole = writer->close() && whole;
    if (!whole) {
      writer.reset();
      dos.deleteFile(newText);
      return false;
    }
  }
  // DOS renames never replace: each name is freed by moving its file aside,
  // and the journal knows where each went.
  if (entry.savedOld != 0 &&
      dos.renameFile(backup, entrySavedOld(entry)) != platform::DosError::None) {
    return false;
  }
  if (hasOldFile && dos.renameFile(file, backup) != platform::DosError::None) return false;
  return dos.renameFile(newText, file) == platform::DosError::None;
}

}  // namespace

void LineOutput::put(std::string_view text) {
  if (text.empty()) return;
  if (!write_(text)) whole_ = false;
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
               LineOutput& output, LineScan& scan,
               const std::function<LineEdit(const LineScan&)>& editLine,
               const std::function<std::string()>& tail) {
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

bool replaceSystemFile(platform::DosServices& dos, std::string_view directory,
                       std::string_view name, bool hasOldFile,
                       const std::function<bool(platform::TextWriter&)>& writeText) {
  StepJournal step(dos);
  return step.finish(step.ready() &&
                     journalledReplace(dos, directory, name, hasOldFile, writeText));
}

}  // namespace install
