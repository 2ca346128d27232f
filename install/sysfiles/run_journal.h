// The installation's journal: a small file of ours on drive C that names, before
// each change of a run starts, the names that change will touch, pushed to the
// disk before the change and deleted after the run's last. A run that fails is
// undone from it by renames alone; a run that dies anywhere (a kill, a power
// cut, a reset) is undone, or finished when it had got past its last change,
// by the next start. The protocol, window by window, is in this folder's
// README. Fixed memory: one run's changes fit in the records below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "install/sysfiles/dos_path.h"
#include "platform/dos_services.h"

namespace install {

inline constexpr std::string_view JournalPath = "C:\\INSTALL.JNL";

// AUTOEXEC.BAT, SYSTEM.INI, SETUP.INF and the 20 files the manifest lists.
inline constexpr std::size_t MostJournalEntries = 23;
// C:\, the Windows directory, its SYSTEM directory, the DOS directory.
inline constexpr std::size_t MostJournalDirectories = 4;
// A directory of 30 characters and "\system".
inline constexpr std::size_t JournalDirectoryLength = 38;
// A name as the manifest holds it.
inline constexpr std::size_t JournalNameLength = 14;

// What stood, or what a run left, under a name: the proof recovery asks for
// before it deletes or renames anything there.
struct Fingerprint {
  std::uint32_t size = 0;
  std::uint32_t crc = 0;  // CRC-32 of the bytes
  platform::DosDateTime stamp{};
  bool recorded = false;  // false: nothing stood (or nothing is known yet)
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// As the journal writes it: 24 dashes when nothing is recorded, otherwise
// the size, the date, the time and the CRC in 24 hexadecimal digits.
std::string fingerprintText(const Fingerprint& print);

// The size, date and time and CRC-32 of the file under `path` into `print`;
// an error when it can't be opened or dated.
[[nodiscard]] platform::CodeStatus fingerprintOf(platform::DosServices& dos, std::string_view path,
                                                 Fingerprint& print);

enum class ChangeKind : char {
  SystemFile = 'S',  // a NAME.NEW found to a temporary, NAME.NEW written, NAME.BAK to a
                     // temporary, the file to .BAK, .NEW to it
  Copy = 'C',        // a temporary written, the old file to a temporary, the new one to its name
};

// One change of a run. A temporary is the 8.3 stem of `name` with ".$$" and
// a suffix character ('$', a digit or a letter); 0 is none.
struct JournalEntry {
  ChangeKind kind{};                               // none until set: the records start zeroed
  std::uint8_t directory = 0;                      // index into the journal's directories
  std::array<char, JournalNameLength + 1> name{};  // the file's bare name
  bool hadOld = false;                             // a file stood under the name before the change
  // Copy: the temporary the new file is written to; SystemFile: where a
  // NAME.NEW that stood before the run was put aside (0: none stood).
  char written = 0;
  char savedOld = 0;   // SystemFile: the earlier backup moved aside; Copy: the old file moved aside
  Fingerprint old;     // the file under the name before the change
  Fingerprint backup;  // SystemFile: the earlier NAME.BAK
  Fingerprint asideNew;  // SystemFile: the NAME.NEW that stood before
  Fingerprint made;      // the new text or copy, once whole (its own journal line)
  // Read from a journal: a name no run of ours touches (another drive, a
  // boot file it never writes, "..", a relative path): never acted on.
  bool foreign = false;
};

// The names an entry's change touches in its directory.
enum class EntryName : std::uint8_t {
  File,      // the file itself
  NewText,   // NAME.NEW, or the copy's temporary
  Backup,    // NAME.BAK (system files)
  SavedOld,  // the earlier backup or the old copy put aside
  AsideNew,  // SystemFile: where the NAME.NEW that stood before the run is put aside
};
// The path of one of them.
PathText entryPath(const JournalEntry& entry, EntryName which);

// Renames one of an entry's names to another: the code when DOS refused.
[[nodiscard]] platform::CodeStatus renameEntry(platform::DosServices& dos,
                                               const JournalEntry& entry, EntryName from,
                                               EntryName to);

// True between beginRun and the run's end (commitRun or rollBackRun).
bool runJournalled();

// Starts a run's journal on the disk. The error, with nothing written, when
// it can't be created (a journal already stands, the disk is full, C: is
// missing): the run must then change nothing.
[[nodiscard]] platform::CodeStatus beginRun(platform::DosServices& dos);

// The index of `directory` in the journal, added (and journalled) on first
// use; an error when the journal can't take it (the code None when it is
// full or the name too long, no DOS call having failed).
[[nodiscard]] platform::ErrorOr<std::uint8_t, platform::DosError> journalDirectory(
    std::string_view directory);
std::string_view directoryOf(std::uint8_t index);

// A change of `kind` to the file `name` in `directory` (added to the journal's
// directories); an error when the journal can't take it.
[[nodiscard]] platform::ErrorOr<JournalEntry, platform::DosError> newEntry(
    ChangeKind kind, std::string_view directory, std::string_view name);

// The first suffix whose temporary of `name` in the directory is free: no name
// stands there (a link that leads nowhere included), it is no file the
// manifest lists, and it is not `besides`. An error when all 37 are taken
// (code None), or when DOS could not say whether a name is free.
[[nodiscard]] platform::ErrorOr<char, platform::DosError> freeTemporary(platform::DosServices& dos,
                                                                        std::uint8_t directory,
                                                                        std::string_view name,
                                                                        char besides = 0);

// Journals a change before it starts and pushes the journal to the disk. The
// error when that failed: the change must not start. The entry's old,
// backup and aside fingerprints are those of the files as they stand.
[[nodiscard]] platform::CodeStatus journalChange(const JournalEntry& entry);

// The last journalled change's new text or copy is whole under its name
// (NAME.NEW or the temporary): its fingerprint is journalled and pushed.
// Until then an undo deletes that name as the run's own partial text; after
// it, only what the fingerprint proves. No name changes before this.
[[nodiscard]] platform::CodeStatus journalNewText(platform::DosServices& dos);

enum class CommitOutcome : std::uint8_t {
  Done,         // the mark is on the disk, the clean-up done, the journal gone
  JournalLeft,  // the mark is on the disk, but some of what was put aside, or
                // the journal itself, could not be deleted: the run stands,
                // and the next start finishes the clean-up
  Undo,         // the mark is not on the disk, or an ABORT mark on the disk
                // follows it: the run must be undone (rollBackRun)
  Unsettled,    // neither mark could be made sure: every change stays done,
                // nothing is undone, and the journal stays for the next start
                // (whichever mark it reads, the machine is whole)
};

// The run did everything: the commit mark goes to the disk, then the earlier
// backups and old copies put aside are deleted, then the journal. A mark that
// can't be pushed to the disk is followed by an ABORT mark, pushed too, before
// anything is undone, so that the journal never says done of a run being
// undone.
[[nodiscard]] CommitOutcome commitRun(platform::DosServices& dos);

// What an undo could not put back: the file of an entry, its backup, or our
// temporary; told by the two functions below until the next run begins.
enum class Stranded : std::uint8_t {
  NewText,   // our new text or temporary could not be deleted
  File,      // the file could not be put back; its previous text is aside
  Backup,    // the earlier backup could not go back to its name
  AsideNew,  // a NAME.NEW that stood before the run could not go back to its name
  Saved,     // what the run put aside (an old copy, an earlier backup) stays
};
// Why it was left.
enum class LeftBecause : std::uint8_t {
  Refused,  // DOS refused the delete or rename
  Unknown,  // DOS could not say what stands there, or read it
  Changed,  // it is not what the journal proves the run left
  Foreign,  // the journal names a file no run of ours touches
};
struct NotPutBack {
  std::uint8_t entry = 0;
  Stranded what{};
  LeftBecause why = LeftBecause::Refused;
};

struct UndoOutcome {
  // One for each entry at most: an entry's undo stops at its first failure,
  // and an undo never acts on a name DOS could not answer for.
  std::array<NotPutBack, MostJournalEntries> files{};
  std::size_t count = 0;
  bool changedAnything = false;
  // Everything was put back, but the journal could not be deleted: it stays
  // and is told, never left silently for a later start to replay.
  bool journalKept = false;
};

// The file that could not be put back, and where its previous text is.
PathText notPutBackFile(const NotPutBack& stranded);
PathText previousTextOf(const NotPutBack& stranded);
// One line for each file the last undo or recovery left, and why (each
// within 79 columns).
std::string leftFilesReport();

// Undoes every journalled change, newest first, by deletes of our own files
// and renames (no free space needed). The journal goes when all is undone;
// otherwise it stays, so that the next start tries again.
UndoOutcome rollBackRun(platform::DosServices& dos);

enum class Recovery {
  Nothing,      // no journal, or one whose run changed nothing
  Undone,       // an interrupted run was undone
  Finished,     // a run that had done everything had its clean-up finished
  Incomplete,   // some change could not be undone or finished; the journal stays
  NotOurs,      // a file under the journal's name that is no journal of ours
  Older,        // a journal of an older INSTALL, which proves nothing: left as it is
  Unreadable,   // the journal could not be read: left as it is
  JournalKept,  // all was undone or finished, but the journal could not be deleted
};

// At start, before anything else: finishes or undoes what an interrupted run
// left, from its journal.
Recovery recoverInterruptedRun(platform::DosServices& dos);

// One step on a journal of its own when no run has one open: the step is then
// a run by itself, committed when it did its job and undone when it did not.
class StepJournal {
 public:
  explicit StepJournal(platform::DosServices& dos);
  StepJournal(const StepJournal&) = delete;
  StepJournal& operator=(const StepJournal&) = delete;
  // Whether the step may start its changes.
  bool ready() const { return runJournalled(); }
  // The step's outcome, once its own journal (if any) is committed or undone.
  platform::CodeStatus finish(platform::CodeStatus done);

 private:
  platform::DosServices& dos_;
  bool own_;
};

// Forgets any run in memory (tests start afresh with it).
void resetRunJournal();

}  // namespace install
