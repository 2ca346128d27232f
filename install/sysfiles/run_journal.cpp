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

// One line to the journal, then to the disk: a change starts only after this.
bool appendLine(std::string_view line) {
  if (!journalWriter) return false;
  if (journalWriter->write(line) && journalWriter->write("\n") && journalWriter->commit())
    return true;
  // A journal that may hold less than the run did is worth nothing more: no
  // further change starts.
  journalWriter->close();
  journalWriter.reset();
  return false;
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
struct Undo {
  platform::DosServices& dos;
  UndoOutcome& outcome;
  std::uint8_t index = 0;

  bool taken(const std::string& path) { return dos.nameTaken(path); }
  bool remove(const std::string& path) {
    outcome.changedAnything = true;
    return dos.deleteFile(path) == platform::DosError::None;
  }
  bool move(const std::string& from, const std::string& to) {
    outcome.changedAnything = true;
    return dos.renameFile(from, to) == platform::DosError::None;
  }
  void stranded(Stranded what) {
    if (outcome.count < outcome.files.size()) outcome.files[outcome.count++] = {index, what};
  }

  // NAME.NEW -> file, file -> NAME.BAK, NAME.BAK -> saved, undone in reverse.
  void systemFile(const JournalEntry& entry) {
    const std::string file = entryFile(entry);
    const std::string newText = entryNewText(entry);
    const std::string backup = entryBackup(entry);
    if (taken(newText) && !remove(newText)) return stranded(Stranded::NewText);
    if (!entry.hadOld) {
      // The file came only with this run.
      if (taken(file) && !remove(file)) stranded(Stranded::NewText);
      return;
    }
    const std::string saved = entry.savedOld != 0 ? entrySavedOld(entry) : std::string();
    // The old file went to the backup's name once the earlier backup (if any)
    // had gone aside.
    const bool oldInBackup = taken(backup) && (entry.savedOld == 0 || taken(saved));
    if (oldInBackup && ((taken(file) && !remove(file)) || !move(backup, file)))
      return stranded(Stranded::File);
    if (entry.savedOld != 0 && taken(saved) && !taken(backup) && !move(saved, backup))
      stranded(Stranded::Backup);
  }

  // The temporary -> file, the old file -> saved, undone in reverse.
  void copy(const JournalEntry& entry) {
    const std::string file = entryFile(entry);
    const std::string written = entryNewText(entry);
    if (taken(written) && !remove(written)) return stranded(Stranded::NewText);
    if (!entry.hadOld) {
      if (taken(file) && !remove(file)) stranded(Stranded::NewText);
      return;
    }
    const std::string saved = entrySavedOld(entry);
    if (!taken(saved)) return;  // the old file never left its name
    if ((taken(file) && !remove(file)) || !move(saved, file)) stranded(Stranded::File);
  }
};

// After the commit mark only the clean-up is left: what the run put aside goes.
void finishCleanUp(platform::DosServices& dos, bool& changedAnything) {
  for (std::size_t i = 0; i < journal.entryCount; ++i) {
    const JournalEntry& entry = journal.entries[i];
    if (entry.savedOld == 0) continue;
    const std::string saved = entrySavedOld(entry);
    if (!dos.nameTaken(saved)) continue;
    changedAnything = true;
    dos.deleteFile(saved);
  }
}

void endJournal(platform::DosServices& dos) {
  if (journalWriter) {
    journalWriter->close();
    journalWriter.reset();
  }
  dos.deleteFile(JournalPath);
  journal = Journal{};
}

// Reads a journal into memory; false when it is not one of ours. A last line
// without its line end was cut by the end of a run: its change never began.
enum class ReadOutcome { Read, NotOurs, Unreadable };
ReadOutcome readJournal(platform::DosServices& dos) {
  std::unique_ptr<platform::TextReader> reader = dos.openTextForReading(JournalPath);
  if (!reader) return ReadOutcome::Unreadable;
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
  }
  return {};
}

std::string entryNewText(const JournalEntry& entry) {
  if (entry.kind == ChangeKind::SystemFile) return withExtension(entry, ".NEW");
  return pathIn(entry, temporaryName(textOf(entry.name), entry.written));
}

std::string entryBackup(const JournalEntry& entry) { return withExtension(entry, ".BAK"); }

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

bool beginRun(platform::DosServices& dos) {
  journal = Journal{};
  journalWriter = dos.createTextFile(JournalPath);
  if (!journalWriter) return false;
  journal.open = true;
  if (appendLine(Magic)) return true;
  // Not even the first line: the journal says nothing, and goes.
  endJournal(dos);
  return false;
}

std::optional<std::uint8_t> journalDirectory(std::string_view directory) {
  for (std::size_t i = 0; i < journal.directoryCount; ++i) {
    if (platform::upperAscii(textOf(journal.directories[i])) == platform::upperAscii(directory))
      return static_cast<std::uint8_t>(i);
  }
  if (!journal.open || journal.directoryCount >= journal.directories.size()) return std::nullopt;
  const std::size_t index = journal.directoryCount;
  if (!storeText(journal.directories[index], directory)) return std::nullopt;
  std::string line = "D ";
  line += static_cast<char>('0' + index);
  line += ' ';
  line += directory;
  if (!appendLine(line)) {
    journal.directories[index] = {};
    return std::nullopt;
  }
  ++journal.directoryCount;
  return static_cast<std::uint8_t>(index);
}

std::string_view directoryOf(std::uint8_t index) {
  if (index >= journal.directoryCount) return {};
  return textOf(journal.directories[index]);
}

std::optional<JournalEntry> newEntry(ChangeKind kind, std::string_view directory,
                                     std::string_view name) {
  const std::optional<std::uint8_t> index = journalDirectory(directory);
  if (!index) return std::nullopt;
  JournalEntry entry;
  entry.kind = kind;
  entry.directory = *index;
  if (!storeText(entry.name, name)) return std::nullopt;
  return entry;
}

std::optional<char> freeTemporary(platform::DosServices& dos, std::uint8_t directory,
                                  std::string_view name, char besides) {
  for (const char suffix : Suffixes) {
    if (suffix == besides) continue;
    const std::string temporary = temporaryName(name, suffix);
    if (isListedName(temporary)) continue;
    if (!dos.nameTaken(joinedPath(directoryOf(directory), temporary))) return suffix;
  }
  return std::nullopt;
}

bool journalChange(const JournalEntry& entry) {
  if (!journal.open || journal.entryCount >= journal.entries.size()) return false;
  if (!appendLine(entryLine(entry))) return false;
  return remember(entry);
}

bool commitRun(platform::DosServices& dos) {
  if (!journal.open) return false;
  // Without the mark on the disk a crash during the clean-up would undo a run
  // whose earlier backups are partly gone: a run that can't mark itself done
  // is undone instead.
  if (!appendLine(CommitMark)) return false;
  journal.committed = true;
  bool changed = false;
  finishCleanUp(dos, changed);
  endJournal(dos);
  return true;
}

UndoOutcome rollBackRun(platform::DosServices& dos) {
  UndoOutcome outcome;
  Undo undo{dos, outcome};
  for (std::size_t i = journal.entryCount; i-- > 0;) {
    const JournalEntry& entry = journal.entries[i];
    undo.index = static_cast<std::uint8_t>(i);
    if (entry.kind == ChangeKind::SystemFile) {
      undo.systemFile(entry);
    } else {
      undo.copy(entry);
    }
  }
  if (outcome.count == 0) {
    endJournal(dos);
  } else {
    // The journal stays for the next start; this run writes no more to it.
    // Its records stay in memory to tell what could not be put back.
    if (journalWriter) {
      journalWriter->close();
      journalWriter.reset();
    }
    journal.open = false;
  }
  return outcome;
}

Recovery recoverInterruptedRun(platform::DosServices& dos) {
  if (!dos.nameTaken(JournalPath)) return Recovery::Nothing;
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
    finishCleanUp(dos, changed);
    // The changes themselves were all done: a temporary of theirs left now
    // is a copy's or text's that was put in place, so none is.
    endJournal(dos);
    return changed ? Recovery::Finished : Recovery::Nothing;
  }
  const UndoOutcome outcome = rollBackRun(dos);
  if (outcome.count != 0) return Recovery::Incomplete;
  return outcome.changedAnything ? Recovery::Undone : Recovery::Nothing;
}

StepJournal::StepJournal(platform::DosServices& dos) : dos_(dos), own_(!runJournalled()) {
  if (own_) (void)beginRun(dos);
}

bool StepJournal::finish(bool done) {
  if (!own_) return done;
  if (!runJournalled()) return false;
  if (done && commitRun(dos_)) return true;
  (void)rollBackRun(dos_);
  return false;
}

void resetRunJournal() {
  journalWriter.reset();
  journal = Journal{};
}

}  // namespace install
