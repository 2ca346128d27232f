// The file work shared by the three rewrites: reading an old system file a
// whole line at a time, writing its edit, and putting the new text in place of
// the old one with a backup, so that a user's file is never lost or left half
// written.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "install/sysfiles/line_edits.h"
#include "platform/dos_services.h"

namespace install {

// Reads the next whole line: the pieces of at most width - 1 characters that
// the text stream gives, joined up to and including the line end (a last line
// may lack it). False at the end of the input.
bool readWholeLine(platform::TextReader& reader, int width, std::string& line);

// Writes old lines and new lines through `write`, and sees to it that new text
// always starts on a line of its own: a kept last line without its line end
// gets one before anything is written under it. Remembers whether every write
// went through.
class LineOutput {
 public:
  explicit LineOutput(std::function<bool(std::string_view)> write) : write_(std::move(write)) {}
  void oldLine(std::string_view line);
  void newText(std::string_view text);
  void edit(const LineEdit& edit, std::string_view line);
  bool whole() const { return whole_; }
  // The text can't be whole (the old file could not be read to its end).
  void abandon() { whole_ = false; }

 private:
  void put(std::string_view text);
  std::function<bool(std::string_view)> write_;
  bool atLineStart_ = true;
  bool whole_ = true;
};

// Applies `editLine` to every whole line of `reader`, then writes `tail()`.
void editLines(platform::TextReader& reader, int width, LineOutput& output,
               const std::function<LineEdit(std::string_view)>& editLine,
               const std::function<std::string()>& tail);

// A system file and the two names beside it.
struct SystemFileNames {
  std::string file;     // the system file
  std::string newText;  // ".new": the new text, written first
  std::string backup;   // ".bak": the previous version
};

enum class ReplaceResult {
  Replaced,         // the new text stands under the file's name
  NotCreated,       // the ".new" file could not be created; nothing changed
  NotWrittenWhole,  // a write, the commit or the close failed; ".new" removed
  NotRenamed,       // the renames failed; the old file stands (or, should
                    // renaming it back fail too, its backup), the text in ".new"
};

// Writes the new text into a new ".new" file through `writeText` (false when
// a write failed; a leftover ".new" is deleted first, never written into),
// pushes it to the disk and closes it; only a text written whole goes on: the
// old backup is deleted, the file renamed to the backup and the ".new" file to
// the file's name. Should that last rename fail, the backup is renamed back.
// With `hasOldFile` false there is no old file to keep, and no backup is
// touched. A replaced file is remembered for restoreReplacedFiles.
[[nodiscard]] ReplaceResult replaceSystemFile(
    platform::DosServices& dos, const SystemFileNames& names, bool hasOldFile,
    const std::function<bool(platform::TextWriter&)>& writeText);

// Starts a new run: no replaced file is remembered.
void forgetReplacedFiles();

// Puts every system file replaced since forgetReplacedFiles back to what it
// held before, newest first, through the same new-file-then-rename steps (its
// backup's bytes; a file that did not exist before is deleted). Returns the
// files that could not be put back; their previous text stays in the backup.
[[nodiscard]] std::vector<SystemFileNames> restoreReplacedFiles(platform::DosServices& dos);

// `directory` "\" `stem` with ".ini"/".inf"/".bat", ".new" and ".bak".
SystemFileNames systemFileNames(std::string_view directory, std::string_view stem,
                                std::string_view extension);

}  // namespace install
