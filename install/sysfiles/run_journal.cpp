#include "install/sysfiles/run_journal.h"

#include <memory>

#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "platform/ascii.h"

namespace install {
namespace {

constexpr std::string_view Magic = "INSTALL JOURNAL 1";
constexpr std::string_view CommitMark = "COMMIT";
// Follows a commit mark that could not be pushed to the disk: the run is
// being undone, whatever the mark before it says.
constexpr std::string_view AbortMark = "ABORT";
constexpr int JournalLineWidth = 80;
// Ten digits and the letters: a directory that holds many names of ours or
// anyone's still has a free one.
constexpr std::string_view Suffixes = "$123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0";

struct Journal {
  std::array<std::array<char, JournalDirectoryLength + 1>, MostJournalDirectories> directories{};
  std::size_t directoryCount = 0;
  std::array<JournalEntry, MostJournalEntries> entries{};
  std::size_t entryCount = 0;
  bool committed = false;
  bool open = false;
  // A line failed: the journal may hold less than the run did, so no further
  // change starts; only the abort mark is still tried.
  bool broken = false;
};

Journal journal;
std::unique_ptr<platform::TextWriter> journalWriter;

std::string_view stemOf(std::string_view name) {
  const std::size_t dot = name.find('.');
  return name.substr(0, dot == std::string_view::npos ? name.size() : dot);
}

std::string pathIn(const JournalEntry& entry, std::string_view name) {
  return joinedPath(directoryOf(entry.directory), name);
}

std::string withExtension(const JournalEntry& entry, std::string_view extension) {
  std::string name(stemOf(textOf(entry.name)));
  name += extension;
  return pathIn(entry, name);
}

bool isListedName(std::string_view name) {
  const auto listed = [&](const auto& names, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count && i < names.size(); ++i) {
      if (platform::upperAscii(textOf(names[i])) == platform::upperAscii(name)) return true;
    }
    return false;
  };
  return listed(manifest.dosFiles, manifest.dosFileCount) ||
         listed(manifest.windowsFiles, manifest.windowsFileCount);
}

// The journal's own failure where no DOS call failed: it is full, or a name
// does not fit it.
constexpr platform::DosError JournalFull = platform::DosError::None;

// One line to the journal, then to the disk: a change starts only after this.
platform::CodeStatus writeLine(std::string_view line) {
  if (!journalWriter) return JournalFull;
  platform::CodeStatus done = journalWriter->write(line);
  if (done) done = journalWriter->write("\n");
  if (done) done = journalWriter->commit();
  if (!done) journal.broken = true;
  return done;
}

platform::CodeStatus appendLine(std::string_view line) {
  if (journal.broken) return JournalFull;
  return writeLine(line);
}

char suffixText(char suffix) { return suffix == 0 ? '-' : suffix; }

std::string entryLine(const JournalEntry& entry) {
  std::string line(1, static_cast<char>(entry.kind));
  line += ' ';
  line += static_cast<char>('0' + entry.directory);
  line += ' ';
  line += textOf(entry.name);
  line += entry.hadOld ? " 1 " : " 0 ";
  line += suffixText(entry.written);
  line += ' ';
  line += suffixText(entry.savedOld);
  return line;
}

bool validSuffix(char c) { return c == '-' || Suffixes.find(c) != std::string_view::npos; }

// "S 0 AUTOEXEC.BAT 1 - $": kind, directory, name, had-old, written, saved.
std::optional<JournalEntry> parseEntry(std::string_view line) {
  if (line.size() < 11 || line[1] != ' ' || line[3] != ' ') return std::nullopt;
  JournalEntry entry;
  if (line[0] == 'S') {
    entry.kind = ChangeKind::SystemFile;
  } else if (line[0] == 'C') {
    entry.kind = ChangeKind::Copy;
  } else {
    return std::nullopt;
  }
  const std::size_t directory = static_cast<std::size_t>(line[2] - '0');
  if (directory >= journal.directoryCount) return std::nullopt;
  entry.directory = static_cast<std::uint8_t>(directory);
  const std::string_view rest = line.substr(4);
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || rest.size() != blank + 6) return std::nullopt;
  const std::string_view name = rest.substr(0, blank);
  const std::string_view flags = rest.substr(blank);  // " 1 - $"
  if (name.empty() || !storeText(entry.name, name)) return std::nullopt;
  if ((flags[1] != '0' && flags[1] != '1') || flags[2] != ' ' || flags[4] != ' ' ||
      !validSuffix(flags[3]) || !validSuffix(flags[5])) {
    return std::nullopt;
  }
  entry.hadOld = flags[1] == '1';
  entry.written = flags[3] == '-' ? 0 : flags[3];
  entry.savedOld = flags[5] == '-' ? 0 : flags[5];
  return entry;
}

bool remember(const JournalEntry& entry) {
  if (journal.entryCount >= journal.entries.size()) return false;
  journal.entries[journal.entryCount++] = entry;
  return true;
}

// Each step looks at what the disk holds, so that an undo that dies half-way
// is finished by the next one: a temporary journalled as ours was free when
// the change began, so anything under it now is that change's.
// Yes, no, or none when DOS could not say: an undo never acts on a guess.
std::optional<bool> taken(platform::DosServices& dos, const std::string& path) {
  const platform::ErrorOr<platform::Answer, platform::DosError> answer = dos.nameTaken(path);
  if (!answer) return std::nullopt;
  return answer.value() == platform::Answer::Yes;
}

struct Undo {
  platform::DosServices& dos;
  UndoOutcome& outcome;
  std::uint8_t index = 0;

  std::optional<bool> taken(const std::string& path) { return install::taken(dos, path); }
  bool remove(const std::string& path) {
    outcome.changedAnything = true;
    return dos.deleteFile(path).hasValue();
  }
  bool move(const std::string& from, const std::string& to) {
    outcome.changedAnything = true;
    return dos.renameFile(from, to).hasValue();
  }
  // Deletes `path` when something stands there; false when DOS could not
  // say, or the delete failed.
  bool removeIfTaken(const std::string& path) {
    const std::optional<bool> there = taken(path);
    return there && (!*there || remove(path));
  }
  void stranded(Stranded what) {
    if (outcome.count < outcome.files.size()) outcome.files[outcome.count++] = {index, what};
  }

  // A NAME.NEW found -> aside, NAME.NEW -> file, file -> NAME.BAK, NAME.BAK
  // -> saved, undone in reverse.
  void systemFile(const JournalEntry& entry) {
    const std::string file = entryFile(entry);
    const std::string newText = entryNewText(entry);
    const std::string backup = entryBackup(entry);
    // Where DOS can't say what stands, the file itself is told as not put
    // back: its old text, if it changed, is in its backup.
    const Stranded unknown = entry.hadOld ? Stranded::File : Stranded::NewText;
    if (entry.written != 0) {
      // The NAME.NEW that stood before is moved aside first of all: while it
      // has not left its name, it is someone else's and nothing else began.
      const std::optional<bool> aside = taken(entryAsideNew(entry));
      if (!aside) return stranded(unknown);
      if (!*aside) return;
    }
    if (!removeIfTaken(newText)) return stranded(unknown);
    restoreSystemFile(entry, file, backup);
    // Last, once the boot file is back: the NAME.NEW found goes back to its name.
    if (entry.written != 0 && outcome.count == countBefore_ && !move(entryAsideNew(entry), newText))
      stranded(Stranded::AsideNew);
  }

  std::size_t countBefore_ = 0;

  void restoreSystemFile(const JournalEntry& entry, const std::string& file,
                         const std::string& backup) {
    if (!entry.hadOld) {
      // The file came only with this run.
      if (!removeIfTaken(file)) stranded(Stranded::NewText);
      return;
    }
    const std::string saved = entry.savedOld != 0 ? entrySavedOld(entry) : std::string();
    // The old file went to the backup's name once the earlier backup (if any)
    // had gone aside.
    const std::optional<bool> backupThere = taken(backup);
    const std::optional<bool> savedThere =
        entry.savedOld != 0 ? taken(saved) : std::optional<bool>(true);
    if (!backupThere || !savedThere) return stranded(Stranded::File);
    if (*backupThere && *savedThere && (!removeIfTaken(file) || !move(backup, file)))
      return stranded(Stranded::File);
    if (entry.savedOld == 0) return;
    const std::optional<bool> savedLeft = taken(saved);
    const std::optional<bool> backupNow = taken(backup);
    if (!savedLeft || !backupNow || (*savedLeft && !*backupNow && !move(saved, backup)))
      stranded(Stranded::Backup);
  }

  // The temporary -> file, the old file -> saved, undone in reverse.
  void copy(const JournalEntry& entry) {
    const std::string file = entryFile(entry);
    const std::string written = entryNewText(entry);
    if (!removeIfTaken(written)) return stranded(Stranded::NewText);
    if (!entry.hadOld) {
      if (!removeIfTaken(file)) stranded(Stranded::NewText);
      return;
    }
    const std::optional<bool> savedThere = taken(entrySavedOld(entry));
    if (!savedThere) return stranded(Stranded::File);
    if (!*savedThere) return;  // the old file never left its name
    if (!removeIfTaken(file) || !move(entrySavedOld(entry), file)) stranded(Stranded::File);
  }
};

// After the commit mark only the clean-up is left: what the run put aside
// goes. False when something of it stays (DOS could not say, or the delete
// failed): the journal then stays, and the next start tries again.
bool finishCleanUp(platform::DosServices& dos, bool& changedAnything) {
  bool whole = true;
  for (std::size_t i = 0; i < journal.entryCount; ++i) {
    const JournalEntry& entry = journal.entries[i];
    if (entry.kind == ChangeKind::SystemFile && entry.written != 0) {
      // The NAME.NEW that stood before the run goes back to its name, which
      // the run's own text has left.
      const std::optional<bool> aside = taken(dos, entryAsideNew(entry));
      const std::optional<bool> named = taken(dos, entryNewText(entry));
      if (!aside || !named) {
        whole = false;
      } else if (*aside && (*named || !dos.renameFile(entryAsideNew(entry), entryNewText(entry)))) {
        whole = false;
      } else if (*aside) {
        changedAnything = true;
      }
    }
    if (entry.savedOld == 0) continue;
    const std::string saved = entrySavedOld(entry);
    const std::optional<bool> there = taken(dos, saved);
    if (!there) {
      whole = false;
      continue;
    }
    if (!*there) continue;
    changedAnything = true;
    if (!dos.deleteFile(saved)) whole = false;
  }
  return whole;
}

void closeWriter() {
  if (journalWriter) {
    (void)journalWriter->close();
    journalWriter.reset();
  }
}

// False when the journal could not be deleted: it stays on the disk, and the
// caller tells so.
bool endJournal(platform::DosServices& dos) {
  closeWriter();
  const bool deleted = dos.deleteFile(JournalPath).hasValue();
  journal = Journal{};
  return deleted;
}

// Reads a journal into memory; false when it is not one of ours. A last line
// without its line end was cut by the end of a run: its change never began.
enum class ReadOutcome { Read, NotOurs, Unreadable };
ReadOutcome readJournal(platform::DosServices& dos) {
  platform::ErrorOr<std::unique_ptr<platform::TextReader>> opened =
      dos.openTextForReading(JournalPath);
  if (!opened) return ReadOutcome::Unreadable;
  platform::TextReader* reader = opened.value().get();
  journal = Journal{};
  std::string line;
  bool first = true;
  while (reader->readLine(line, JournalLineWidth)) {
    if (line.back() != '\n') {
      // A cut last line (a run ended while writing it; its change never
      // began), or a piece of a longer line, which none of ours is.
      std::string rest;
      if (reader->readLine(rest, JournalLineWidth)) return ReadOutcome::NotOurs;
      // Even the first line cut short is ours: the run ended as it began.
      if (first && !Magic.starts_with(line)) return ReadOutcome::NotOurs;
      first = false;
      break;
    }
    line.pop_back();
    if (first) {
      if (line != Magic) return ReadOutcome::NotOurs;
      first = false;
      continue;
    }
    if (line == CommitMark) {
      journal.committed = true;
    } else if (line == AbortMark) {
      // The last mark on the disk is obeyed: a commit it follows was never made sure.
      journal.committed = false;
    } else if (line.size() > 4 && line[0] == 'D' && line[1] == ' ' && line[3] == ' ' &&
               static_cast<std::size_t>(line[2] - '0') == journal.directoryCount &&
               journal.directoryCount < journal.directories.size() &&
               storeText(journal.directories[journal.directoryCount], line.substr(4))) {
      ++journal.directoryCount;
    } else if (const std::optional<JournalEntry> entry = parseEntry(line)) {
      if (!remember(*entry)) return ReadOutcome::NotOurs;
    } else {
      return ReadOutcome::NotOurs;
    }
  }
  if (reader->failed()) return ReadOutcome::Unreadable;
  // An empty file under the name is the journal of a run that ended as it
  // created it.
  return ReadOutcome::Read;
}

}  // namespace

std::string entryFile(const JournalEntry& entry) { return pathIn(entry, textOf(entry.name)); }

std::string notPutBackFile(const NotPutBack& stranded) {
  if (stranded.entry >= journal.entryCount) return {};
  const JournalEntry& entry = journal.entries[stranded.entry];
  switch (stranded.what) {
    case Stranded::NewText:
      return entryNewText(entry);
    case Stranded::File:
      return entryFile(entry);
    case Stranded::Backup:
      return entryBackup(entry);
    case Stranded::AsideNew:
      return entryNewText(entry);
  }
  return {};
}

std::string previousTextOf(const NotPutBack& stranded) {
  if (stranded.entry >= journal.entryCount) return {};
  const JournalEntry& entry = journal.entries[stranded.entry];
  switch (stranded.what) {
    case Stranded::NewText:
      return entryFile(entry);
    case Stranded::File:
      // Where the old file went: the backup's name, or a copy's temporary.
      return entry.kind == ChangeKind::SystemFile ? entryBackup(entry) : entrySavedOld(entry);
    case Stranded::Backup:
      return entrySavedOld(entry);
    case Stranded::AsideNew:
      return entryAsideNew(entry);
  }
  return {};
}

std::string entryNewText(const JournalEntry& entry) {
  if (entry.kind == ChangeKind::SystemFile) return withExtension(entry, ".NEW");
  return pathIn(entry, temporaryName(textOf(entry.name), entry.written));
}

std::string entryBackup(const JournalEntry& entry) { return withExtension(entry, ".BAK"); }

std::string entryAsideNew(const JournalEntry& entry) {
  return pathIn(entry, temporaryName(textOf(entry.name), entry.written));
}

std::string entrySavedOld(const JournalEntry& entry) {
  return pathIn(entry, temporaryName(textOf(entry.name), entry.savedOld));
}

std::string temporaryName(std::string_view name, char suffix) {
  std::string temporary(stemOf(name).substr(0, 8));
  temporary += ".$$";
  temporary += suffix;
  return temporary;
}

bool runJournalled() { return journal.open; }

platform::CodeStatus beginRun(platform::DosServices& dos) {
  journal = Journal{};
  journalWriter.reset();
  platform::ErrorOr<std::unique_ptr<platform::TextWriter>> created =
      dos.createTextFile(JournalPath);
  if (!created) return created.error().code();
  journalWriter = std::move(created).value();
  journal.open = true;
  platform::CodeStatus first = appendLine(Magic);
  if (first) return {};
  // Not even the first line: the journal says nothing, and goes.
  (void)endJournal(dos);
  return first;
}

platform::ErrorOr<std::uint8_t, platform::DosError> journalDirectory(std::string_view directory) {
  for (std::size_t i = 0; i < journal.directoryCount; ++i) {
    if (platform::upperAscii(textOf(journal.directories[i])) == platform::upperAscii(directory))
      return static_cast<std::uint8_t>(i);
  }
  const std::size_t index = journal.directoryCount;
  if (!journal.open || index >= journal.directories.size() ||
      !storeText(journal.directories[index], directory)) {
    return JournalFull;
  }
  std::string line = "D ";
  line += static_cast<char>('0' + index);
  line += ' ';
  line += directory;
  platform::CodeStatus written = appendLine(line);
  if (!written) {
    journal.directories[index] = {};
    return written.error();
  }
  ++journal.directoryCount;
  return static_cast<std::uint8_t>(index);
}

std::string_view directoryOf(std::uint8_t index) {
  if (index >= journal.directoryCount) return {};
  return textOf(journal.directories[index]);
}

platform::ErrorOr<JournalEntry, platform::DosError> newEntry(ChangeKind kind,
                                                             std::string_view directory,
                                                             std::string_view name) {
  platform::ErrorOr<std::uint8_t, platform::DosError> index = journalDirectory(directory);
  if (!index) return index.error();
  JournalEntry entry;
  entry.kind = kind;
  entry.directory = index.value();
  if (!storeText(entry.name, name)) return JournalFull;
  return entry;
}

platform::ErrorOr<char, platform::DosError> freeTemporary(platform::DosServices& dos,
                                                          std::uint8_t directory,
                                                          std::string_view name, char besides) {
  for (const char suffix : Suffixes) {
    if (suffix == besides) continue;
    const std::string temporary = temporaryName(name, suffix);
    if (isListedName(temporary)) continue;
    const std::string path = joinedPath(directoryOf(directory), temporary);
    const platform::ErrorOr<platform::Answer, platform::DosError> there = dos.nameTaken(path);
    if (!there) return there.error();
    if (there.value() == platform::Answer::No) return suffix;
  }
  return JournalFull;
}

platform::CodeStatus journalChange(const JournalEntry& entry) {
  if (!journal.open || journal.entryCount >= journal.entries.size()) return JournalFull;
  PLATFORM_TRY(appendLine(entryLine(entry)));
  if (!remember(entry)) return JournalFull;
  return {};
}

CommitOutcome commitRun(platform::DosServices& dos) {
  if (!journal.open) return CommitOutcome::Undo;
  // Without the mark on the disk a crash during the clean-up would undo a run
  // whose earlier backups are partly gone: a run that can't mark itself done
  // is undone instead.
  if (journal.broken) return CommitOutcome::Undo;
  if (!journalWriter) return CommitOutcome::Undo;
  platform::CodeStatus written = journalWriter->write(CommitMark);
  if (written) written = journalWriter->write("\n");
  if (!written) {
    // No line end after it: a cut last line, which no start reads as a mark.
    journal.broken = true;
    return CommitOutcome::Undo;
  }
  if (!journalWriter->commit()) {
    // The mark may be on the disk even so: the abort mark after it, pushed
    // too, says undo before anything is undone. A journal that takes
    // neither surely is left as it is, every change done: read with or
    // without its commit mark, the machine is whole.
    journal.broken = true;
    if (!writeLine(AbortMark)) {
      closeWriter();
      journal.open = false;
      return CommitOutcome::Unsettled;
    }
    return CommitOutcome::Undo;
  }
  journal.committed = true;
  bool changed = false;
  const bool clean = finishCleanUp(dos, changed);
  if (!clean) {
    // The journal stays with its mark: the next start finishes the clean-up.
    closeWriter();
    journal.open = false;
    return CommitOutcome::JournalLeft;
  }
  return endJournal(dos) ? CommitOutcome::Done : CommitOutcome::JournalLeft;
}

UndoOutcome rollBackRun(platform::DosServices& dos) {
  UndoOutcome outcome;
  Undo undo{dos, outcome};
  for (std::size_t i = journal.entryCount; i-- > 0;) {
    const JournalEntry& entry = journal.entries[i];
    undo.index = static_cast<std::uint8_t>(i);
    undo.countBefore_ = outcome.count;
    if (entry.kind == ChangeKind::SystemFile) {
      undo.systemFile(entry);
    } else {
      undo.copy(entry);
    }
  }
  if (outcome.count == 0) {
    outcome.journalKept = !endJournal(dos);
  } else {
    // The journal stays for the next start; this run writes no more to it.
    // Its records stay in memory to tell what could not be put back.
    closeWriter();
    journal.open = false;
  }
  return outcome;
}

Recovery recoverInterruptedRun(platform::DosServices& dos) {
  const std::optional<bool> there = taken(dos, std::string(JournalPath));
  // A journal DOS can't tell is there or not is one that can't be read.
  if (!there) return Recovery::Unreadable;
  if (!*there) return Recovery::Nothing;
  switch (readJournal(dos)) {
    case ReadOutcome::NotOurs:
      journal = Journal{};
      return Recovery::NotOurs;
    case ReadOutcome::Unreadable:
      journal = Journal{};
      return Recovery::Unreadable;
    case ReadOutcome::Read:
      break;
  }
  if (journal.committed) {
    bool changed = false;
    // The changes themselves were all done: a temporary of theirs left now
    // is a copy's or text's that was put in place, so none is.
    if (!finishCleanUp(dos, changed)) {
      journal = Journal{};
      return Recovery::Incomplete;
    }
    if (!endJournal(dos)) return Recovery::JournalKept;
    return changed ? Recovery::Finished : Recovery::Nothing;
  }
  const UndoOutcome outcome = rollBackRun(dos);
  if (outcome.count != 0) return Recovery::Incomplete;
  if (outcome.journalKept) return Recovery::JournalKept;
  return outcome.changedAnything ? Recovery::Undone : Recovery::Nothing;
}

StepJournal::StepJournal(platform::DosServices& dos) : dos_(dos), own_(!runJournalled()) {
  if (own_) (void)beginRun(dos);
}

platform::CodeStatus StepJournal::finish(platform::CodeStatus done) {
  if (!own_) return done;
  if (!runJournalled()) {
    if (!done) return done;
    return JournalFull;
  }
  if (done) {
    switch (commitRun(dos_)) {
      case CommitOutcome::Done:
      case CommitOutcome::JournalLeft:
        return {};
      case CommitOutcome::Unsettled:
        return JournalFull;
      case CommitOutcome::Undo:
        done = JournalFull;
        break;
    }
  }
  (void)rollBackRun(dos_);
  return done;
}

void resetRunJournal() {
  journalWriter.reset();
  journal = Journal{};
}

}  // namespace install
