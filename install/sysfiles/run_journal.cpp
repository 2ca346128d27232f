#include "install/sysfiles/run_journal.h"

#include <memory>
#include <span>

#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/dos_path.h"
#include "platform/ascii.h"

namespace install {
namespace {

// The version mark: a journal of an older version names no fingerprints, so
// it proves nothing and is left as it is.
constexpr std::string_view Magic = "INSTALL JOURNAL 2";
constexpr std::string_view MagicStem = "INSTALL JOURNAL ";
constexpr std::string_view CommitMark = "COMMIT";
// Follows a commit mark that could not be pushed to the disk: the run is
// being undone, whatever the mark before it says.
constexpr std::string_view AbortMark = "ABORT";
// The run's own undo finished: a journal that outlives its delete names
// nothing to undo, so a later start never replays it over the user's later
// work (a file copied by hand as the run had copied it, say).
constexpr std::string_view UndoneMark = "UNDONE";
// The longest line, an entry with three fingerprints, is 99 characters.
constexpr int JournalLineWidth = 128;
// Ten digits and the letters: a directory that holds many names of ours or
// anyone's still has a free one.
constexpr std::string_view Suffixes = "$123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0";

struct Journal {
  std::array<std::array<char, JournalDirectoryLength + 1>, MostJournalDirectories> directories{};
  std::size_t directoryCount = 0;
  std::array<JournalEntry, MostJournalEntries> entries{};
  std::size_t entryCount = 0;
  bool committed = false;
  bool undone = false;
  bool open = false;
  // A line failed: the journal may hold less than the run did, so no further
  // change starts; only the abort mark is still tried.
  bool broken = false;
};

Journal journal;
std::unique_ptr<platform::TextWriter> journalWriter;
// What the last undo or recovery left, for its report.
UndoOutcome lastLeft;

std::string_view stemOf(std::string_view name) {
  const std::size_t dot = name.find('.');
  return name.substr(0, dot == std::string_view::npos ? name.size() : dot);
}

// `name`'s stem (at most 8 characters) with ".$$" and `suffix`, in `directory`.
PathText temporaryPath(std::string_view directory, std::string_view name, char suffix) {
  PathText path(directory, stemOf(name).substr(0, 8));
  path.append(".$$");
  path.append(suffix);
  return path;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (platform::upperAscii(a[i]) != platform::upperAscii(b[i])) return false;
  }
  return true;
}

bool isListedName(std::string_view name) {
  const auto listed = [&](const auto& names, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count && i < names.size(); ++i) {
      if (sameName(textOf(names[i]), name)) return true;
    }
    return false;
  };
  return listed(manifest.dosFiles, manifest.dosFileCount) ||
         listed(manifest.windowsFiles, manifest.windowsFileCount);
}

// Whether a directory or a bare name leads where its text says: no
// separator but the backslashes between a directory's parts (none in a
// name), no part begins with a dot ("." and ".." among them) or is empty, no
// wildcard, and a colon only after a drive letter.
bool plainPath(std::string_view path, bool name) {
  char previous = '\\';
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/' || c == '*' || c == '?' || (c == ':' && (name || i != 1)) ||
        (c == '\\' && (name || (i != 2 && previous == '\\'))) || (previous == '\\' && c == '.')) {
      return false;
    }
    previous = c;
  }
  return !path.empty() && previous != '\\';
}

// The names runMayTouch knows, as constants: no length counted at each use.
constexpr std::string_view RootDrive = "C:";
constexpr std::string_view AutoexecName = "AUTOEXEC.BAT";
constexpr std::string_view SystemIniName = "SYSTEM.INI";
constexpr std::string_view SetupInfName = "SETUP.INF";
constexpr std::string_view SystemSubdirectory = "\\SYSTEM";

// The only places a run of ours changes: AUTOEXEC.BAT in C:\, and below it
// full paths on a hard disk (C: to Z:, never the installation disk's A: or
// B:): a DOS directory, a Windows directory's SYSTEM.INI, its SYSTEM
// directory's SETUP.INF and copies.
bool runMayTouch(ChangeKind kind, std::string_view directory, std::string_view name) {
  if (!plainPath(name, true)) return false;
  if (sameName(directory, RootDrive)) {
    return kind == ChangeKind::SystemFile && sameName(name, AutoexecName);
  }
  const char drive = platform::upperAscii(directory.empty() ? 'A' : directory[0]);
  if (directory.size() < 4 || drive < 'C' || drive > 'Z' || directory[1] != ':' ||
      directory[2] != '\\' || !plainPath(directory, false)) {
    return false;
  }
  if (kind == ChangeKind::Copy || sameName(name, SystemIniName)) return true;
  return sameName(name, SetupInfName) && directory.size() > 7 &&
         sameName(directory.substr(directory.size() - 7), SystemSubdirectory);
}

// The journal's own failure where no DOS call failed: it is full, or a name
// does not fit it.
constexpr platform::DosError JournalFull = platform::DosError::None;

// One line to the journal, then to the disk: a change starts only after this.
// One write for the line and its end: a run that dies between two writes
// leaves no line that looks whole but is not, nor a first line cut short.
platform::CodeStatus writeLine(std::string_view line) {
  if (!journalWriter) return JournalFull;
  std::string whole(line);
  whole += '\n';
  platform::CodeStatus done = journalWriter->write(whole);
  if (done) done = journalWriter->commit();
  if (!done) journal.broken = true;
  return done;
}

platform::CodeStatus appendLine(std::string_view line) {
  if (journal.broken) return JournalFull;
  return writeLine(line);
}

char suffixText(char suffix) { return suffix == 0 ? '-' : suffix; }

constexpr std::string_view HexDigits = "0123456789ABCDEF";
// A proof on a line: 24 hexadecimal digits (the size, the date and time, the
// CRC), or 24 dashes when nothing is recorded.
constexpr std::size_t PrintWidth = 24;

void appendPrint(std::string& line, const Fingerprint& print) {
  if (!print.recorded) {
    line.append(PrintWidth, '-');
    return;
  }
  const std::uint32_t values[3] = {
      print.size, static_cast<std::uint32_t>(print.stamp.date) << 16 | print.stamp.time, print.crc};
  for (const std::uint32_t value : values) {
    for (int digit = 7; digit >= 0; --digit) line += HexDigits[(value >> (4 * digit)) & 0xF];
  }
}

}  // namespace

std::string fingerprintText(const Fingerprint& print) {
  std::string text;
  appendPrint(text, print);
  return text;
}

namespace {

// The proof at `at` in the line; false when it is neither.
bool parsePrint(std::string_view line, std::size_t at, Fingerprint& print) {
  print = Fingerprint{};
  if (line.size() < at + PrintWidth) return false;
  const std::string_view text(line.data() + at, PrintWidth);
  if (text == std::string_view("------------------------")) return true;
  std::uint32_t values[3] = {0, 0, 0};
  for (std::size_t i = 0; i < PrintWidth; ++i) {
    const std::size_t digit = HexDigits.find(text[i]);
    if (digit == std::string_view::npos) return false;
    values[i / 8] = values[i / 8] << 4 | static_cast<std::uint32_t>(digit);
  }
  print = {values[0],
           values[2],
           {static_cast<std::uint16_t>(values[1] >> 16), static_cast<std::uint16_t>(values[1])},
           true};
  return true;
}

// "S 0 1 - $ <old> <backup> <aside> AUTOEXEC.BAT": kind, directory,
// had-old, written, saved, the three proofs, and last the name (a name as
// the manifest takes it: up to 14 characters).
constexpr std::size_t EntryNameAt = 10 + 3 * (PrintWidth + 1);

std::string entryLine(const JournalEntry& entry) {
  const char head[] = {static_cast<char>(entry.kind),
                       ' ',
                       static_cast<char>('0' + entry.directory),
                       ' ',
                       entry.hadOld ? '1' : '0',
                       ' ',
                       suffixText(entry.written),
                       ' ',
                       suffixText(entry.savedOld)};
  std::string line(head, sizeof head);
  for (const Fingerprint* print : {&entry.old, &entry.backup, &entry.asideNew}) {
    line += ' ';
    appendPrint(line, *print);
  }
  line += ' ';
  line += textOf(entry.name);
  return line;
}

bool parseSuffix(char text, char& suffix) {
  suffix = text == '-' ? 0 : text;
  return text == '-' || Suffixes.find(text) != std::string_view::npos;
}

// Only what the run itself could have written is read as ours, into `entry`.
bool parseEntry(std::string_view line, JournalEntry& entry) {
  if (line.size() <= EntryNameAt || (line[0] != 'S' && line[0] != 'C')) return false;
  for (std::size_t blank = 1; blank < EntryNameAt; blank += blank < 9 ? 2 : PrintWidth + 1) {
    if (line[blank] != ' ') return false;
  }
  entry = JournalEntry{};
  entry.kind = static_cast<ChangeKind>(line[0]);
  const std::size_t directory = static_cast<std::size_t>(line[2] - '0');
  const std::string_view name = line.substr(EntryNameAt);
  if (directory >= journal.directoryCount || (line[4] != '0' && line[4] != '1') ||
      !parseSuffix(line[6], entry.written) || !parseSuffix(line[8], entry.savedOld) ||
      !parsePrint(line, 10, entry.old) || !parsePrint(line, 35, entry.backup) ||
      !parsePrint(line, 60, entry.asideNew) || !storeText(entry.name, name)) {
    return false;
  }
  entry.directory = static_cast<std::uint8_t>(directory);
  entry.hadOld = line[4] == '1';
  // Each name put aside has its proof.
  const bool copy = entry.kind == ChangeKind::Copy;
  if (entry.old.recorded != entry.hadOld ||
      entry.backup.recorded != (!copy && entry.savedOld != 0) ||
      entry.asideNew.recorded != (!copy && entry.written != 0) ||
      (copy && (entry.written == 0 || (entry.savedOld != 0) != entry.hadOld)) ||
      (entry.savedOld != 0 && (!entry.hadOld || entry.savedOld == entry.written))) {
    return false;
  }
  entry.foreign = !runMayTouch(entry.kind, directoryOf(entry.directory), name);
  return true;
}

bool remember(const JournalEntry& entry) {
  if (journal.entryCount >= journal.entries.size()) return false;
  journal.entries[journal.entryCount++] = entry;
  return true;
}

// What stands under a name, against what the journal proves.
enum class Seen : std::uint8_t { Absent, Same, Other, Unknown };

Seen look(platform::DosServices& dos, std::string_view path, const Fingerprint& expected) {
  const platform::ErrorOr<platform::Answer, platform::DosError> answer = dos.nameTaken(path);
  if (!answer) return Seen::Unknown;
  if (answer.value() == platform::Answer::No) return Seen::Absent;
  if (!expected.recorded) return Seen::Other;
  Fingerprint print;
  if (!fingerprintOf(dos, path, print)) return Seen::Unknown;
  return print == expected ? Seen::Same : Seen::Other;
}

// Each step looks at what the disk holds, so that an undo that dies half-way
// is finished by the next one, and acts only where the disk holds what the
// journal proves: a name changed since, or one DOS can't answer for, stops
// that entry's undo and is told.
struct Undo {
  platform::DosServices& dos;
  UndoOutcome& outcome;
  std::uint8_t index = 0;
  const JournalEntry* entry = nullptr;  // the one being undone

  PathText path(EntryName name) const { return entryPath(*entry, name); }
  Seen at(EntryName name, const Fingerprint& expected) { return look(dos, path(name), expected); }
  bool stop(Stranded what, LeftBecause why) {
    if (outcome.count < outcome.files.size()) outcome.files[outcome.count++] = {index, what, why};
    return false;
  }
  bool stopAt(Seen seen, Stranded what) {
    return stop(what, seen == Seen::Unknown ? LeftBecause::Unknown : LeftBecause::Changed);
  }
  // Deletes what stands under `name` when it is `expected`; with nothing
  // recorded, whatever stands (the run's own text, cut while being written).
  bool clear(EntryName name, const Fingerprint& expected, Stranded what) {
    const Seen seen = at(name, expected);
    if (seen == Seen::Absent) return true;
    if (seen == Seen::Unknown || (seen == Seen::Other && expected.recorded))
      return stopAt(seen, what);
    outcome.changedAnything = true;
    return dos.deleteFile(path(name)).hasValue() || stop(what, LeftBecause::Refused);
  }
  bool move(EntryName from, EntryName to, Stranded what) {
    outcome.changedAnything = true;
    return renameEntry(dos, *entry, from, to).hasValue() || stop(what, LeftBecause::Refused);
  }
  // Whether the file holds what it held before the run (nothing, when
  // nothing stood): an undo that leaves anything else says so.
  bool holdsOld(Stranded what) {
    const Seen seen = at(EntryName::File, entry->old);
    if (seen == (entry->old.recorded ? Seen::Same : Seen::Absent)) return true;
    return stopAt(seen, what);
  }
  // The old file back from `from`, where it was moved, when it stands there
  // as it was: the run's text or copy under the file's name goes first.
  bool putBack(EntryName from, Stranded what) {
    const Seen seen = at(from, entry->old);
    if (seen == Seen::Same) {
      return clear(EntryName::File, entry->made, what) && move(from, EntryName::File, what);
    }
    return seen == Seen::Absent || stopAt(seen, what);
  }

  // A NAME.NEW found -> aside, NAME.NEW written, NAME.BAK -> saved, the file
  // -> NAME.BAK, NAME.NEW -> the file; undone in reverse. Until the file is
  // back, whatever stops the undo is told as the file not put back (its old
  // text is still under its name, or in its backup).
  void systemFile() {
    const Stranded role = entry->hadOld ? Stranded::File : Stranded::NewText;
    if (entry->written != 0) {
      // While the NAME.NEW that stood before has not left its name, nothing
      // else began (or all is undone).
      const Seen aside = at(EntryName::AsideNew, entry->asideNew);
      if (aside == Seen::Absent) return (void)holdsOld(role);
      if (aside != Seen::Same) return (void)stopAt(aside, role);
    }
    if (!clear(EntryName::NewText, entry->made, role)) return;
    if (entry->made.recorded && !restoreSystemFile(role)) return;
    if (!holdsOld(role)) return;
    // Last, once the boot file is back: the NAME.NEW found goes back to its name.
    if (entry->written != 0)
      (void)move(EntryName::AsideNew, EntryName::NewText, Stranded::AsideNew);
  }

  bool restoreSystemFile(Stranded role) {
    // The file came only with this run.
    if (!entry->hadOld) return clear(EntryName::File, entry->made, role);
    // The earlier backup went aside first; while it has not, nothing of the
    // file's moved.
    Seen savedSeen = Seen::Absent;
    if (entry->savedOld != 0) {
      savedSeen = at(EntryName::SavedOld, entry->backup);
      if (savedSeen == Seen::Absent) return true;
      if (savedSeen != Seen::Same) return stopAt(savedSeen, role);
    }
    if (!putBack(EntryName::Backup, role)) return false;
    return savedSeen != Seen::Same ||
           move(EntryName::SavedOld, EntryName::Backup, Stranded::Backup);
  }

  // The temporary -> the file, the old file -> saved, undone in reverse.
  void copy() {
    if (!clear(EntryName::NewText, entry->made, Stranded::NewText)) return;
    if (entry->made.recorded) {
      if (!entry->hadOld) {
        if (!clear(EntryName::File, entry->made, Stranded::File)) return;
      } else if (!putBack(EntryName::SavedOld, Stranded::File)) {
        return;
      }
    }
    (void)holdsOld(Stranded::File);
  }

  // After the commit mark only the clean-up is left: what the run put aside
  // goes, where it is what the run put there.
  void cleanUp() {
    const bool systemFile = entry->kind == ChangeKind::SystemFile;
    if (systemFile && entry->written != 0) {
      // The NAME.NEW that stood before the run goes back to its name, which
      // the run's own text has left.
      const Seen aside = at(EntryName::AsideNew, entry->asideNew);
      if (aside == Seen::Same) {
        const Seen named = at(EntryName::NewText, Fingerprint{});
        if (named != Seen::Absent) {
          (void)stopAt(named, Stranded::AsideNew);
        } else {
          (void)move(EntryName::AsideNew, EntryName::NewText, Stranded::AsideNew);
        }
      } else if (aside != Seen::Absent) {
        (void)stopAt(aside, Stranded::AsideNew);
      }
    }
    if (entry->savedOld != 0) {
      (void)clear(EntryName::SavedOld, systemFile ? entry->backup : entry->old, Stranded::Saved);
    }
  }

  void run(bool committed) {
    for (std::size_t i = journal.entryCount; i-- > 0;) {
      entry = &journal.entries[i];
      index = static_cast<std::uint8_t>(i);
      if (entry->foreign) {
        (void)stop(Stranded::File, LeftBecause::Foreign);
      } else if (committed) {
        cleanUp();
      } else if (entry->kind == ChangeKind::SystemFile) {
        systemFile();
      } else {
        copy();
      }
    }
  }
};

// False when something of the clean-up stays (DOS could not say, or the
// delete failed): the journal then stays, and the next start tries again.
bool finishCleanUp(platform::DosServices& dos, bool& changedAnything) {
  lastLeft = UndoOutcome{};
  Undo{dos, lastLeft}.run(true);
  changedAnything = lastLeft.changedAnything;
  return lastLeft.count == 0;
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

// Reads a journal into memory. A last line without its line end was cut by
// the end of a run: what it names never began.
enum class ReadOutcome { Read, NotOurs, Older, Unreadable };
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
      // began), or a piece of a longer line, which none of ours is. A first
      // line cut short may be anyone's file: only an empty one is the
      // journal of a run that ended as it created it.
      if (first || reader->readLine(line, JournalLineWidth)) return ReadOutcome::NotOurs;
      break;
    }
    line.pop_back();
    if (first) {
      if (line != Magic)
        return line.starts_with(MagicStem) ? ReadOutcome::Older : ReadOutcome::NotOurs;
      first = false;
      continue;
    }
    if (line == CommitMark) {
      journal.committed = true;
    } else if (line == AbortMark) {
      // The last mark on the disk is obeyed: a commit it follows was never made sure.
      journal.committed = false;
    } else if (line == UndoneMark) {
      journal.undone = true;
    } else if (line.size() > 4 && line[0] == 'D' && line[1] == ' ' && line[3] == ' ' &&
               static_cast<std::size_t>(line[2] - '0') == journal.directoryCount &&
               journal.directoryCount < journal.directories.size() &&
               storeText(journal.directories[journal.directoryCount], line.substr(4))) {
      ++journal.directoryCount;
    } else if (line.size() > 5 && line[0] == 'N' && line[1] == ' ' && line[4] == ' ') {
      // "N 04 <fingerprint>": entry 4's new text is whole.
      const std::size_t index = static_cast<std::size_t>((line[2] - '0') * 10 + (line[3] - '0'));
      if (line[2] < '0' || line[2] > '9' || line[3] < '0' || line[3] > '9' ||
          index >= journal.entryCount || journal.entries[index].made.recorded ||
          line.size() != 5 + PrintWidth || !parsePrint(line, 5, journal.entries[index].made) ||
          !journal.entries[index].made.recorded) {
        return ReadOutcome::NotOurs;
      }
    } else if (journal.entryCount < journal.entries.size() &&
               parseEntry(line, journal.entries[journal.entryCount])) {
      ++journal.entryCount;
    } else {
      return ReadOutcome::NotOurs;
    }
  }
  if (reader->failed()) return ReadOutcome::Unreadable;
  // An empty file under the name is the journal of a run that ended as it
  // created it.
  return ReadOutcome::Read;
}

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

}  // namespace

PathText entryPath(const JournalEntry& entry, EntryName which) {
  const std::string_view directory = directoryOf(entry.directory);
  const std::string_view name = textOf(entry.name);
  if (which == EntryName::File) return PathText(directory, name);
  if (which == EntryName::Backup ||
      (which == EntryName::NewText && entry.kind == ChangeKind::SystemFile)) {
    PathText path(directory, stemOf(name));
    path.append(which == EntryName::Backup ? ".BAK" : ".NEW");
    return path;
  }
  return temporaryPath(directory, name,
                       which == EntryName::SavedOld ? entry.savedOld : entry.written);
}

namespace {

// Indexed by Stranded.
constexpr EntryName NotPutBackNames[] = {EntryName::NewText, EntryName::File, EntryName::Backup,
                                         EntryName::NewText, EntryName::SavedOld};
constexpr EntryName PreviousTextNames[] = {EntryName::File, EntryName::File, EntryName::SavedOld,
                                           EntryName::AsideNew, EntryName::SavedOld};

}  // namespace

PathText notPutBackFile(const NotPutBack& stranded) {
  if (stranded.entry >= journal.entryCount) return {};
  return entryPath(journal.entries[stranded.entry],
                   NotPutBackNames[static_cast<std::size_t>(stranded.what)]);
}

PathText previousTextOf(const NotPutBack& stranded) {
  if (stranded.entry >= journal.entryCount) return {};
  const JournalEntry& entry = journal.entries[stranded.entry];
  EntryName name = PreviousTextNames[static_cast<std::size_t>(stranded.what)];
  if (stranded.what == Stranded::File) {
    // Where the old file went: the backup's name, or a copy's temporary
    // (none: it is the file's own name).
    if (entry.kind == ChangeKind::SystemFile) {
      name = EntryName::Backup;
    } else if (entry.hadOld) {
      name = EntryName::SavedOld;
    }
  }
  return entryPath(entry, name);
}

std::string leftFilesReport() {
  // A path of at most 53 characters: 79 columns with the longest reason.
  constexpr std::string_view Reasons[] = {
      " refused by DOS; not undone\n", " unreadable; not undone\n", " changed since; not undone\n",
      " not INSTALL's; not undone\n"};
  std::string report;
  for (std::size_t i = 0; i < lastLeft.count; ++i) {
    const NotPutBack& left = lastLeft.files[i];
    report += notPutBackFile(left).view();
    report += Reasons[static_cast<std::size_t>(left.why)];
  }
  return report;
}

platform::CodeStatus fingerprintOf(platform::DosServices& dos, std::string_view path,
                                   Fingerprint& print) {
  print = Fingerprint{};
  {
    platform::ErrorOr<std::unique_ptr<platform::BinaryFile>> opened =
        dos.openBinaryForReading(path);
    if (!opened) return opened.error().code();
    // A read that fails ends the bytes short: the proof is then another
    // file's, and nothing is done on it.
    // Out of the frame, which it would take past the short reach of its
    // accesses in the DOS build.
    static std::array<std::uint8_t, 256> block;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t got; (got = opened.value()->read(block)) != 0;) {
      crc = crc32(crc, std::span<const std::uint8_t>(block.data(), got));
      print.size += static_cast<std::uint32_t>(got);
    }
    print.crc = ~crc;
  }
  platform::ErrorOr<std::unique_ptr<platform::FileHandle>> handle = dos.openHandle(path);
  if (!handle) return handle.error().code();
  const std::optional<platform::DosDateTime> stamp = handle.value()->getDateTime();
  if (!stamp) return platform::DosError::ReadFault;
  print.stamp = *stamp;
  print.recorded = true;
  return {};
}

platform::CodeStatus renameEntry(platform::DosServices& dos, const JournalEntry& entry,
                                 EntryName from, EntryName to) {
  PLATFORM_TRY_CODE(dos.renameFile(entryPath(entry, from), entryPath(entry, to)));
  return {};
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
    if (sameName(textOf(journal.directories[i]), directory)) return static_cast<std::uint8_t>(i);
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
  const std::string_view in = directoryOf(directory);
  for (const char suffix : Suffixes) {
    if (suffix == besides) continue;
    const PathText path = temporaryPath(in, name, suffix);
    // The bare name, after the directory and its backslash.
    const std::string_view bare = path.view();
    if (isListedName({bare.data() + in.size() + 1, bare.size() - in.size() - 1})) continue;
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

platform::CodeStatus journalNewText(platform::DosServices& dos) {
  if (!journal.open || journal.entryCount == 0) return JournalFull;
  const std::size_t index = journal.entryCount - 1;
  JournalEntry& entry = journal.entries[index];
  Fingerprint print;
  PLATFORM_TRY(fingerprintOf(dos, entryPath(entry, EntryName::NewText), print));
  std::string line = "N ";
  line += static_cast<char>('0' + index / 10);
  line += static_cast<char>('0' + index % 10);
  line += ' ';
  appendPrint(line, print);
  PLATFORM_TRY(appendLine(line));
  entry.made = print;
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
  lastLeft = UndoOutcome{};
  if (!journal.undone) Undo{dos, lastLeft}.run(false);
  if (lastLeft.count == 0) {
    // A run that still writes its journal marks it undone before deleting it.
    if (journalWriter) (void)writeLine(UndoneMark);
    lastLeft.journalKept = !endJournal(dos);
  } else {
    // The journal stays for the next start; this run writes no more to it.
    // Its records stay in memory to tell what could not be put back.
    closeWriter();
    journal.open = false;
  }
  return lastLeft;
}

Recovery recoverInterruptedRun(platform::DosServices& dos) {
  lastLeft = UndoOutcome{};
  const platform::ErrorOr<platform::Answer, platform::DosError> there = dos.nameTaken(JournalPath);
  // A journal DOS can't tell is there or not is one that can't be read.
  if (!there) return Recovery::Unreadable;
  if (there.value() == platform::Answer::No) return Recovery::Nothing;
  if (const ReadOutcome read = readJournal(dos); read != ReadOutcome::Read) {
    journal = Journal{};
    constexpr Recovery Unread[] = {Recovery::NotOurs, Recovery::Older, Recovery::Unreadable};
    return Unread[static_cast<std::size_t>(read) - 1];
  }
  if (journal.committed) {
    bool changed = false;
    // The changes themselves were all done: a temporary of theirs left now
    // is a copy's or text's that was put in place, so none is.
    // Its records stay in memory to tell what was left.
    if (!finishCleanUp(dos, changed)) return Recovery::Incomplete;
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
  lastLeft = UndoOutcome{};
}

}  // namespace install
