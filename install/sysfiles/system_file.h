// The file work shared by the three rewrites: reading an old system file a
// piece at a time, writing its edit, and putting the new text in place of the
// old one with a backup through the run's journal, so that a user's file is
// never lost or left half written, whatever moment the run ends.
#pragma once

#include <string>
#include <string_view>

#include "install/sysfiles/function_ref.h"
#include "install/sysfiles/line_edits.h"
#include "platform/dos_services.h"

namespace install {

// Writes old lines and new lines through `write`, and sees to it that new text
// always starts on a line of its own: a kept last line without its line end
// gets one before anything is written under it. Remembers whether every write
// went through. `write` is held by reference: only a named one, which lives
// as long as the output, is taken.
class LineOutput {
 public:
  template <class Write>
  explicit LineOutput(Write& write) : write_(write) {}
  void oldLine(std::string_view line);
  void newText(std::string_view text);
  void edit(const LineEdit& edit, std::string_view line);
  bool whole() const { return whole_; }
  // The text can't be whole (the old file could not be read to its end).
  void abandon() {
    if (whole_) failure_ = platform::DosError::ReadFault;
    whole_ = false;
  }
  // Done when whole; otherwise the first failure's code.
  platform::CodeStatus result() const {
    if (whole_) return {};
    return failure_;
  }

 private:
  void put(std::string_view text);
  FunctionRef<platform::CodeStatus(std::string_view)> write_;
  bool atLineStart_ = true;
  bool whole_ = true;
  platform::DosError failure_ = platform::DosError::None;
};

// Applies `editLine` to every whole line of the old file, then writes
// `tail()`. The file is read through two streams on it, never more than a
// piece held: `ahead` reads a line's pieces into `scan` for the decision,
// `behind` then reads the same pieces again and writes them when the line
// stays. The output is that of an edit of whole lines.
void editLines(platform::TextReader& ahead, platform::TextReader& behind, int width,
               LineOutput& output, LineScan& scan, FunctionRef<LineEdit(const LineScan&)> editLine,
               FunctionRef<std::string()> tail);

// Rewrites the system file `name` ("AUTOEXEC.BAT") in `directory`: the new
// text goes into NAME.NEW through `writeText` (an error when a write failed),
// is pushed to the disk and closed; only a text written whole goes on: an
// earlier NAME.BAK is put aside under a temporary name, the file renamed to
// NAME.BAK and NAME.NEW to the file's name. A NAME.NEW that stands already
// is someone's: it is neither deleted nor written into, and the file is not
// rewritten (FileExists). Every name is journalled first (run_journal.h), so
// that a failed run is undone by renames and an interrupted one by the next
// start. With `hasOldFile` false there is no old file to keep and no backup
// is touched. Done when the new text stands under the file's name; otherwise
// the code of the DOS call that failed.
[[nodiscard]] platform::CodeStatus replaceSystemFile(
    platform::DosServices& dos, std::string_view directory, std::string_view name, bool hasOldFile,
    FunctionRef<platform::CodeStatus(platform::TextWriter&)> writeText);

// What a rewrite does when its file is not there at all.
enum class MissingFile {
  Fails,    // the step fails (the file was checked for before the run)
  Done,     // nothing to edit: done
  Written,  // written afresh, `head` alone
};

// The rewrite of a system file, `directory`\`name`: `head`, then every
// line of the old file through `editLine` and `tail()` (editLines) into its
// new text, put in place by replaceSystemFile. The old file is opened first:
// one that is there but can't be read (a directory under the name included)
// would lose the user's lines, so it is left as it is, before anything
// changes. Done when the new text stands, else an error naming the file.
platform::Status rewriteLines(platform::DosServices& dos, std::string_view directory,
                              std::string_view name, int width, MissingFile missing,
                              std::string_view head, LineScan& scan,
                              FunctionRef<LineEdit(const LineScan&)> editLine,
                              FunctionRef<std::string()> tail);

}  // namespace install
