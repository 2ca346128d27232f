#include "install/sysfiles/system_file.h"

#include "install/sysfiles/dos_path.h"

namespace install {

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
    std::unique_ptr<platform::TextWriter> writer = dos.openTextForWriting(names.newText);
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
    return ReplaceResult::Replaced;
  }
  // A system file is never left missing.
  if (oldMovedAside) dos.renameFile(names.backup, names.file);
  return ReplaceResult::NotRenamed;
}

SystemFileNames systemFileNames(std::string_view directory, std::string_view stem,
                                std::string_view extension) {
  const std::string base = joinedPath(directory, stem);
  return {base + std::string(extension), base + ".new", base + ".bak"};
}

}  // namespace install
