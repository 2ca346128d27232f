#include "install/sysfiles/system_file.h"

#include <array>

#include "install/sysfiles/dos_path.h"
#include "install/sysfiles/file_copy.h"

namespace install {
namespace {

struct ReplacedFile {
  SystemFileNames names;
  bool hadOldFile = false;
  // The renames failed half-way: the file is gone, its old text in the backup.
  bool stranded = false;
};

// AUTOEXEC.BAT, SYSTEM.INI and SETUP.INF: the most one run replaces.
constexpr std::size_t MostReplacedFiles = 3;
std::array<ReplacedFile, MostReplacedFiles> replacedFiles;
std::size_t replacedCount = 0;

bool restore(platform::DosServices& dos, const ReplacedFile& replaced) {
  const SystemFileNames& names = replaced.names;
  if (replaced.stranded)
    return dos.renameFile(names.backup, names.file) == platform::DosError::None;
  if (!replaced.hadOldFile) return dos.deleteFile(names.file) == platform::DosError::None;
  // The backup holds the old bytes exactly; it stays as it is. The ".new"
  // name is this file's own, as in every rewrite.
  dos.deleteFile(names.newText);
  return writeNewCopy(dos, names.backup, names.newText) &&
         putInPlace(dos, names.newText, names.file);
}

}  // namespace

bool readWholeLine(platform::TextReader& reader, int width, std::string& line) {
  line.clear();
  std::string piece;
  while (reader.readLine(piece, width)) {
    line += piece;
    if (!line.empty() && line.back() == '\n') break;
  }
  return !line.empty();
}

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

void editLines(platform::TextReader& reader, int width, LineOutput& output,
               const std::function<LineEdit(std::string_view)>& editLine,
               const std::function<std::string()>& tail) {
  std::string line;
  while (readWholeLine(reader, width, line)) output.edit(editLine(line), line);
  // A read error leaves the edit short of the old file's end: never let it
  // replace the file.
  if (reader.failed()) output.abandon();
  output.newText(tail());
}

ReplaceResult replaceSystemFile(platform::DosServices& dos, const SystemFileNames& names,
                                bool hasOldFile,
                                const std::function<bool(platform::TextWriter&)>& writeText) {
  {
    // A leftover ".new" (a crashed run's, or anything planted under the name)
    // is never written into: it goes, and the text goes into a file of its own.
    dos.deleteFile(names.newText);
    std::unique_ptr<platform::TextWriter> writer = dos.createTextFile(names.newText);
    if (!writer) return ReplaceResult::NotCreated;
    // Every step runs even after a failure, so that the stream is closed before
    // the file is removed.
    bool whole = writeText(*writer);
    whole = writer->commit() && whole;
    whole = writer->close() && whole;
    if (!whole) {
      writer.reset();
      dos.deleteFile(names.newText);
      return ReplaceResult::NotWrittenWhole;
    }
  }

  bool oldMovedAside = false;
  if (hasOldFile) {
    dos.deleteFile(names.backup);
    oldMovedAside = dos.renameFile(names.file, names.backup) == platform::DosError::None;
  }
  if (dos.renameFile(names.newText, names.file) == platform::DosError::None) {
    if (replacedCount < MostReplacedFiles)
      replacedFiles[replacedCount++] = {names, hasOldFile, false};
    return ReplaceResult::Replaced;
  }
  // A system file is never left missing; should renaming it back fail too, it
  // is remembered, so that the run tells and tries again.
  if (oldMovedAside && dos.renameFile(names.backup, names.file) != platform::DosError::None &&
      replacedCount < MostReplacedFiles) {
    replacedFiles[replacedCount++] = {names, true, true};
  }
  return ReplaceResult::NotRenamed;
}

void forgetReplacedFiles() { replacedCount = 0; }

std::vector<SystemFileNames> restoreReplacedFiles(platform::DosServices& dos) {
  std::vector<SystemFileNames> notRestored;
  while (replacedCount > 0) {
    const ReplacedFile& replaced = replacedFiles[--replacedCount];
    if (!restore(dos, replaced)) notRestored.push_back(replaced.names);
  }
  return notRestored;
}

SystemFileNames systemFileNames(std::string_view directory, std::string_view stem,
                                std::string_view extension) {
  const std::string base = joinedPath(directory, stem);
  return {base + std::string(extension), base + ".new", base + ".bak"};
}

}  // namespace install
