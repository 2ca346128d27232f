#include "install/sysfiles/run_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/sysfiles/autoexec.h"
#include "install/sysfiles/file_copy.h"
#include "install/sysfiles/tests/dos_disk.h"
#include "platform/fake/forwarding_dos.h"
#include "platform/machine.h"

namespace install {
namespace {

using testing::DosDisk;
using testing::storeTextTo;

// Every file under a host folder: its bytes and its time, by relative path.
struct Stored {
  std::string bytes;
  std::filesystem::file_time_type time;
  friend bool operator==(const Stored& a, const Stored& b) {
    return a.bytes == b.bytes && a.time == b.time;
  }
  friend void PrintTo(const Stored& stored, std::ostream* out) {
    *out << ::testing::PrintToString(stored.bytes) << " at "
         << stored.time.time_since_epoch().count();
  }
};
using Tree = std::map<std::string, Stored>;

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Tree treeOf(const std::filesystem::path& root) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    tree[std::filesystem::relative(entry.path(), root).string()] = {
        readAll(entry.path()), std::filesystem::last_write_time(entry.path())};
  }
  return tree;
}

// Puts the folder back to `tree` (the folders themselves stay).
void restoreTree(const std::filesystem::path& root, const Tree& tree) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) std::filesystem::remove(entry.path());
  }
  for (const auto& [name, stored] : tree) {
    const std::filesystem::path path = root / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << stored.bytes;
    std::filesystem::last_write_time(path, stored.time);
  }
}

std::vector<std::string> namesOf(const Tree& tree) {
  std::vector<std::string> names;
  for (const auto& [name, stored] : tree) names.push_back(name);
  return names;
}

// A journal writer that calls `before` ahead of each line it is given, and
// keeps every byte written.
class WatchedWriter final : public platform::TextWriter {
 public:
  WatchedWriter(std::unique_ptr<platform::TextWriter> inner, std::function<void()> before,
                std::string& text)
      : inner_(std::move(inner)), before_(std::move(before)), text_(text) {}
  platform::CodeStatus write(std::string_view text) override {
    before_();
    // As the disk holds it: each line end a CR LF.
    for (const char c : text)
      text_ += c == '\n' ? std::string_view("\r\n") : std::string_view(&c, 1);
    return inner_->write(text);
  }
  platform::CodeStatus commit() override { return inner_->commit(); }
  platform::CodeStatus close() override { return inner_->close(); }

 private:
  std::unique_ptr<platform::TextWriter> inner_;
  std::function<void()> before_;
  std::string& text_;
};

// Watches the journal: the machine's C: as it stood before each line of it.
class JournalWatch final : public platform::fake::ForwardingDos {
 public:
  JournalWatch(platform::DosServices& inner, std::filesystem::path c)
      : ForwardingDos(inner), c_(std::move(c)) {}
  platform::ErrorOr<std::unique_ptr<platform::TextWriter>> createTextFile(
      std::string_view path) override {
    platform::ErrorOr<std::unique_ptr<platform::TextWriter>> made =
        ForwardingDos::createTextFile(path);
    if (!made || path != JournalPath) return made;
    return std::unique_ptr<platform::TextWriter>(std::make_unique<WatchedWriter>(
        std::move(made).value(),
        [this] {
          before_.push_back({text_.size(), withoutJournal(treeOf(c_))});
        },
        text_));
  }
  static Tree withoutJournal(Tree tree) {
    tree.erase("INSTALL.JNL");
    return tree;
  }
  // The journal's length and C: (without the journal) before each write.
  std::vector<std::pair<std::size_t, Tree>> before_;
  std::string text_;

 private:
  std::filesystem::path c_;
};

constexpr std::string_view Autoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";

class RunJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunJournal();
    storeTextTo(manifest.dosDriver, "TMOUSE.COM");
    storeTextTo(installSettings.portParameter, " /1");
    storeTextTo(installSettings.sourceDirectory, "A:");
    disk.writeFile("A:\\TMOUSE.COM", "the new driver");
    disk.writeFile("A:\\TTEST.EXE", "the new test program");
    disk.setStamp("A:\\TMOUSE.COM", testing::dosStamp(1994, 3, 17, 10, 41, 58));
    disk.setStamp("A:\\TTEST.EXE", testing::dosStamp(1994, 3, 17, 10, 42, 0));
    // Every kind of name the run puts aside: an old AUTOEXEC.BAT and its
    // earlier backup, the user's own AUTOEXEC.NEW, an old copy.
    disk.writeFile("C:\\AUTOEXEC.BAT", std::string(Autoexec));
    disk.writeFile("C:\\AUTOEXEC.BAK", "an earlier backup\r\n");
    disk.writeFile("C:\\AUTOEXEC.NEW", "the user's own new text\r\n");
    disk.makeDirectory("C:\\TALVORN");
    disk.writeFile("C:\\TALVORN\\TMOUSE.COM", "an old driver");
    disk.setStamp("C:\\TALVORN\\TMOUSE.COM", testing::dosStamp(1992, 1, 2, 3, 4, 6));
  }
  void TearDown() override { resetRunJournal(); }

  std::filesystem::path c() const { return disk.hostPath("C:\\"); }

  // A whole run through its journal, watched: AUTOEXEC.BAT, a copy over an
  // old file, a copy of a new one, the commit and its clean-up.
  void watchedRun(JournalWatch& watch) {
    platform::Machine machine;
    machine.dos = &watch;
    const platform::MachineBinding binding(machine);
    ASSERT_TRUE(beginRun(watch));
    ASSERT_TRUE(updateAutoexec());
    ASSERT_TRUE(copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM"));
    ASSERT_TRUE(copyFileKeepingTime("C:\\TALVORN", "TTEST.EXE"));
    ASSERT_EQ(commitRun(watch), CommitOutcome::Done);
  }

  Recovery recoverWith(std::string_view journal) {
    resetRunJournal();
    disk.writeFile(JournalPath, std::string(journal));
    return recoverInterruptedRun(disk.faulty());
  }

  DosDisk disk;
};

// The lines of a text, each ending in `end`.
std::vector<std::string> linesOf(const std::string& text, std::string_view end = "\n") {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
    lines.push_back(text.substr(start, at - start));
  return lines;
}

std::string printOf(DosDisk& disk, std::string_view path) {
  Fingerprint print;
  EXPECT_TRUE(fingerprintOf(disk.host(), path, print)) << path;
  return fingerprintText(print);
}

// The journal with each "{PATH}" replaced by the proof of that file as the
// disk holds it now, and each "{-}" by the mark of no proof.
std::string withProofs(DosDisk& disk, std::string journal) {
  for (std::size_t at; (at = journal.find('{')) != std::string::npos;) {
    const std::size_t end = journal.find('}', at);
    const std::string path = journal.substr(at + 1, end - at - 1);
    journal.replace(at, end + 1 - at, path == "-" ? std::string(24, '-') : printOf(disk, path));
  }
  return journal;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Every kind of line a run writes, as it writes it, read back by the next
// start: the directories, both kinds of change with their proofs, the proof
// of each new text, the commit mark.
TEST_F(RunJournal, EveryLineKindIsWrittenAndReadBack) {
  const std::string oldAutoexec = printOf(disk, "C:\\AUTOEXEC.BAT");
  const std::string oldBackup = printOf(disk, "C:\\AUTOEXEC.BAK");
  const std::string usersNew = printOf(disk, "C:\\AUTOEXEC.NEW");
  const std::string oldCopy = printOf(disk, "C:\\TALVORN\\TMOUSE.COM");
  JournalWatch watch(disk.faulty(), c());
  watchedRun(watch);
  const std::vector<std::string> lines = linesOf(watch.text_, "\r\n");
  ASSERT_EQ(lines.size(), 10u) << watch.text_;
  EXPECT_EQ(lines[0], "INSTALL JOURNAL 2");
  EXPECT_EQ(lines[1], "D 0 C:");
  // The user's AUTOEXEC.NEW went to AUTOEXEC.$$$, the earlier backup to AUTOEXEC.$$1.
  EXPECT_EQ(lines[2],
            "S 0 1 $ 1 " + oldAutoexec + " " + oldBackup + " " + usersNew + " AUTOEXEC.BAT");
  EXPECT_EQ(lines[3].substr(0, 5), "N 00 ");
  EXPECT_EQ(lines[4], "D 1 C:\\TALVORN");
  EXPECT_EQ(lines[5], withProofs(disk, "C 1 1 $ 1 " + oldCopy + " {-} {-} TMOUSE.COM"));
  EXPECT_EQ(lines[6], "N 01 " + printOf(disk, "C:\\TALVORN\\TMOUSE.COM"));
  EXPECT_EQ(lines[7], withProofs(disk, "C 1 0 $ - {-} {-} {-} TTEST.EXE"));
  EXPECT_EQ(lines[8], "N 02 " + printOf(disk, "C:\\TALVORN\\TTEST.EXE"));
  EXPECT_EQ(lines[9], "COMMIT");
  EXPECT_EQ(lines[3], "N 00 " + printOf(disk, "C:\\AUTOEXEC.BAT"));
  EXPECT_FALSE(disk.readFile(JournalPath));
  EXPECT_EQ(disk.readFile("C:\\AUTOEXEC.NEW"), "the user's own new text\r\n");

  // Read back: the same journal without its mark undoes the whole run.
  const Tree installed = treeOf(c());
  std::string uncommitted =
      watch.text_.substr(0, watch.text_.size() - std::string("COMMIT\r\n").size());
  restoreTree(c(), watch.before_.back().second);  // all done, nothing cleaned up
  EXPECT_EQ(recoverWith(uncommitted), Recovery::Undone);
  EXPECT_EQ(treeOf(c()), watch.before_.front().second);
  EXPECT_FALSE(disk.readFile(JournalPath));
  // And with it, the clean-up is finished.
  restoreTree(c(), watch.before_.back().second);
  EXPECT_EQ(recoverWith(watch.text_), Recovery::Finished);
  EXPECT_EQ(treeOf(c()), installed);
}

// The journal cut at every byte, over the machine as it stood when that much
// was on the disk: every prefix is a state the next start reads as one, and
// undoes or finishes to the machine before the run or after it, never acting
// on a half line.
TEST_F(RunJournal, AJournalCutAtEveryByteLeavesTheMachineWhole) {
  JournalWatch watch(disk.faulty(), c());
  watchedRun(watch);
  const Tree original = watch.before_.front().second;
  const Tree installed = treeOf(c());
  const std::string& text = watch.text_;
  const std::size_t commitAt = text.rfind("COMMIT");
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    // The machine as it stood before the write that was cut; a line that is
    // whole may also have had its change done (the state before the next
    // line). The last line's change is the clean-up.
    std::vector<Tree> states;
    for (std::size_t i = 0; i < watch.before_.size(); ++i) {
      const std::size_t start = watch.before_[i].first;
      if (start <= cut && (i + 1 == watch.before_.size() || cut <= watch.before_[i + 1].first))
        states.push_back(watch.before_[i].second);
      if (start == cut && i > 0) states.push_back(watch.before_[i - 1].second);
    }
    if (cut == text.size()) states.push_back(installed);
    ASSERT_FALSE(states.empty()) << cut;
    for (const Tree& state : states) {
      SCOPED_TRACE("the journal cut after " + std::to_string(cut) + " bytes");
      restoreTree(c(), state);
      const Recovery recovery = recoverWith(text.substr(0, cut));
      if (cut > 0 && cut < std::string("INSTALL JOURNAL 2\r\n").size()) {
        // A first line cut short may be anyone's file: left as it is, told.
        EXPECT_EQ(recovery, Recovery::NotOurs);
        EXPECT_EQ(JournalWatch::withoutJournal(treeOf(c())), state);
        continue;
      }
      EXPECT_TRUE(recovery == Recovery::Nothing || recovery == Recovery::Undone ||
                  recovery == Recovery::Finished)
          << static_cast<int>(recovery) << "\n"
          << leftFilesReport();
      const bool committed = cut >= commitAt + std::string("COMMIT\r\n").size();
      EXPECT_EQ(treeOf(c()), committed ? installed : original)
          << ::testing::PrintToString(namesOf(treeOf(c())));
      EXPECT_FALSE(disk.readFile(JournalPath));
    }
    if (::testing::Test::HasFailure()) break;
  }
}

// A journal that outlives its run's own undo (its delete refused) says so in
// its last line: a later start replays nothing over the user's later work,
// even a file copied by hand exactly as the run had copied it.
TEST_F(RunJournal, AnUndoneRunsJournalIsNeverReplayed) {
  {
    ASSERT_TRUE(beginRun(disk.faulty()));
    ASSERT_TRUE(copyFileKeepingTime("C:\\TALVORN", "TTEST.EXE"));
    disk.faulty().inject(platform::fake::Fault(
        platform::fake::DosCall::Delete, disk.faulty().calls(platform::fake::DosCall::Delete) + 2));
    const UndoOutcome undone = rollBackRun(disk.faulty());
    EXPECT_EQ(undone.count, 0u);
    EXPECT_TRUE(undone.journalKept);
    EXPECT_FALSE(disk.readFile("C:\\TALVORN\\TTEST.EXE"));
  }
  const std::optional<std::string> journal = disk.readFile(JournalPath);
  ASSERT_TRUE(journal);
  EXPECT_TRUE(journal->ends_with("\r\nUNDONE\r\n")) << *journal;
  // The user copies the file by hand, date and all, and edits AUTOEXEC.BAT.
  disk.writeFile("C:\\TALVORN\\TTEST.EXE", "the new test program");
  disk.setStamp("C:\\TALVORN\\TTEST.EXE", testing::dosStamp(1994, 3, 17, 10, 42, 0));
  disk.writeFile("C:\\AUTOEXEC.BAT", "@ECHO OFF\r\nREM the user's edit\r\n");
  const Tree edited = treeOf(c());
  ASSERT_TRUE(edited.contains("INSTALL.JNL"));
  resetRunJournal();
  EXPECT_EQ(recoverInterruptedRun(disk.faulty()), Recovery::Nothing);
  EXPECT_EQ(treeOf(c()), JournalWatch::withoutJournal(edited));
}

// Hand-made journals, hostile ones among them: recovery acts only on what a
// journal proves, on names a run of ours writes, and tells the rest.
TEST_F(RunJournal, HandMadeJournals) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  const Files killedBetweenRenames = {{"C:\\AUTOEXEC.BAK", "the user's text\r\n"},
                                      {"C:\\AUTOEXEC.NEW", "SET PATH=C:\\TALVORN\r\n"}};
  struct Case {
    const char* what;
    Files files;  // C: holds these only (A: its installation disk)
    std::string journal;
    Recovery recovery;
    std::string report;                                        // leftFilesReport()
    std::vector<std::pair<std::string, std::string>> changed;  // path, bytes ("" gone)
  } cases[] = {
      {"a kill between AUTOEXEC.BAT's renames",
       killedBetweenRenames,
       crlf({"INSTALL JOURNAL 2", "D 0 C:", "S 0 1 - - {C:\\AUTOEXEC.BAK} {-} {-} AUTOEXEC.BAT",
             "N 00 {C:\\AUTOEXEC.NEW}"}),
       Recovery::Undone,
       "",
       {{"C:\\AUTOEXEC.BAT", "the user's text\r\n"},
        {"C:\\AUTOEXEC.BAK", ""},
        {"C:\\AUTOEXEC.NEW", ""}}},
      {"the same, its new text not yet proved: only that text goes",
       killedBetweenRenames,
       crlf({"INSTALL JOURNAL 2", "D 0 C:", "S 0 1 - - {C:\\AUTOEXEC.BAK} {-} {-} AUTOEXEC.BAT"}),
       Recovery::Incomplete,
       "C:\\AUTOEXEC.BAT changed since; not undone\n",
       {{"C:\\AUTOEXEC.NEW", ""}}},
      {"a copy into C:\\ deleting CONFIG.SYS",
       {{"C:\\CONFIG.SYS", "FILES=30\r\n"}},
       crlf({"INSTALL JOURNAL 2", "D 0 C:", "C 0 0 $ - {-} {-} {-} CONFIG.SYS",
             "N 00 {C:\\CONFIG.SYS}"}),
       Recovery::Incomplete,
       "C:\\CONFIG.SYS not INSTALL's; not undone\n",
       {}},
      {"a user's CONFIG.$$1 renamed over CONFIG.SYS",
       {{"C:\\CONFIG.SYS", "FILES=30\r\n"}, {"C:\\CONFIG.$$1", "the user's own\r\n"}},
       crlf({"INSTALL JOURNAL 2", "D 0 C:", "C 0 1 $ 1 {C:\\CONFIG.$$1} {-} {-} CONFIG.SYS",
             "N 00 {C:\\CONFIG.SYS}"}),
       Recovery::Incomplete,
       "C:\\CONFIG.SYS not INSTALL's; not undone\n",
       {}},
      {"a user's AUTOEXEC.$$1 claimed as the earlier backup",
       {{"C:\\AUTOEXEC.BAT", "SET PATH=C:\\TALVORN\r\n"},
        {"C:\\AUTOEXEC.BAK", "the user's text\r\n"},
        {"C:\\AUTOEXEC.$$1", "the user's own\r\n"}},
       crlf({"INSTALL JOURNAL 2",
             "D 0 C:", "S 0 1 - 1 {C:\\AUTOEXEC.BAK} 00000010197A0000DEADBEEF {-} AUTOEXEC.BAT",
             "N 00 {C:\\AUTOEXEC.BAT}"}),
       Recovery::Incomplete,
       "C:\\AUTOEXEC.BAT changed since; not undone\n",
       {}},
      {"\"..\" in a directory",
       {{"C:\\SYSTEM.INI", "[boot]\r\n"}},
       crlf({"INSTALL JOURNAL 2", "D 0 C:\\WINDOWS\\..", "S 0 0 - - {-} {-} {-} SYSTEM.INI",
             "N 00 {C:\\SYSTEM.INI}"}),
       Recovery::Incomplete,
       "C:\\WINDOWS\\..\\SYSTEM.INI not INSTALL's; not undone\n",
       {}},
      {"\"..\" in a name",
       {{"C:\\WIN.COM", "\xC3"}},
       crlf({"INSTALL JOURNAL 2", "D 0 C:\\WINDOWS", "C 0 0 $ - {-} {-} {-} ..\\WIN.COM",
             "N 00 {C:\\WIN.COM}"}),
       Recovery::Incomplete,
       "C:\\WINDOWS\\..\\WIN.COM not INSTALL's; not undone\n",
       {}},
      {"the installation disk's A:\\TMOUSE.COM",
       {},
       crlf({"INSTALL JOURNAL 2", "D 0 A:", "C 0 0 $ - {-} {-} {-} TMOUSE.COM",
             "N 00 {A:\\TMOUSE.COM}"}),
       Recovery::Incomplete,
       "A:\\TMOUSE.COM not INSTALL's; not undone\n",
       {}},
      {"a relative directory",
       {{"C:\\TALVORN\\TMOUSE.COM", "a driver"}},
       crlf({"INSTALL JOURNAL 2", "D 0 TALVORN", "C 0 0 $ - {-} {-} {-} TMOUSE.COM",
             "N 00 {C:\\TALVORN\\TMOUSE.COM}"}),
       Recovery::Incomplete,
       "TALVORN\\TMOUSE.COM not INSTALL's; not undone\n",
       {}},
      {"a user's own INSTALL.JNL holding \"I\"", {}, "I", Recovery::NotOurs, "", {}},
      {"a journal of the version before proofs",
       killedBetweenRenames,
       crlf({"INSTALL JOURNAL 1", "D 0 C:", "S 0 AUTOEXEC.BAT 1 - -"}),
       Recovery::Older,
       "",
       {}},
      {"a change without its proofs",
       killedBetweenRenames,
       crlf({"INSTALL JOURNAL 2", "D 0 C:", "S 0 AUTOEXEC.BAT 1 - -"}),
       Recovery::NotOurs,
       "",
       {}},
      {"a proof for a change never journalled",
       killedBetweenRenames,
       crlf({"INSTALL JOURNAL 2", "D 0 C:", "N 00 {C:\\AUTOEXEC.NEW}"}),
       Recovery::NotOurs,
       "",
       {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    restoreTree(c(), {});
    for (const auto& [path, bytes] : row.files) {
      disk.makeDirectory(std::string(path.substr(0, path.rfind('\\'))) + "\\");
      disk.writeFile(path, bytes);
    }
    const std::string journal = withProofs(disk, row.journal);
    const Tree before = treeOf(c());
    const std::optional<std::string> installationDisk = disk.readFile("A:\\TMOUSE.COM");
    EXPECT_EQ(recoverWith(journal), row.recovery);
    EXPECT_EQ(leftFilesReport(), row.report);
    Tree expected = before;
    for (const auto& [path, bytes] : row.changed) {
      std::string name = path.substr(3);
      if (bytes.empty()) {
        expected.erase(name);
      } else {
        expected[name].bytes = bytes;
      }
    }
    Tree now = treeOf(c());
    // Anything recovery did not undo or finish stays for the user, with
    // the journal that names it.
    const bool settled = row.recovery == Recovery::Undone || row.recovery == Recovery::Nothing;
    EXPECT_EQ(disk.readFile(JournalPath), settled ? std::nullopt : std::optional(journal));
    now.erase("INSTALL.JNL");
    for (auto& [name, stored] : now) {
      if (expected.contains(name) && expected[name].bytes == stored.bytes)
        expected[name].time = stored.time;  // a rename back keeps the time it had
    }
    EXPECT_EQ(now, expected);
    EXPECT_EQ(disk.readFile("A:\\TMOUSE.COM"), installationDisk);
  }
}

// A journal replayed on a machine changed since its run: what changed is
// left and told, what the journal still proves is undone, and the journal
// stays for the user to decide.
TEST_F(RunJournal, AJournalReplayedOnAChangedMachineLeavesTheChanges) {
  JournalWatch watch(disk.faulty(), c());
  watchedRun(watch);
  // The run killed before its commit mark: all done, nothing cleaned up.
  const std::string journal = watch.text_.substr(0, watch.text_.rfind("COMMIT"));
  const Tree allDone = watch.before_.back().second;

  {
    SCOPED_TRACE("a kept journal; the user then edited AUTOEXEC.BAT and copied a file by hand");
    restoreTree(c(), allDone);
    disk.writeFile("C:\\AUTOEXEC.BAT", "@ECHO OFF\r\nREM the user's edit\r\n");
    disk.writeFile("C:\\TALVORN\\TTEST.EXE", "another version of the test program");
    const Tree edited = treeOf(c());
    EXPECT_EQ(recoverWith(journal), Recovery::Incomplete);
    EXPECT_EQ(leftFilesReport(),
              "C:\\TALVORN\\TTEST.EXE changed since; not undone\n"
              "C:\\AUTOEXEC.BAT changed since; not undone\n");
    Tree now = treeOf(c());
    EXPECT_EQ(disk.readFile(JournalPath), journal);
    for (const char* name : {"AUTOEXEC.BAT", "TALVORN/TTEST.EXE", "AUTOEXEC.$$$", "AUTOEXEC.$$1"})
      EXPECT_EQ(now[name], edited.at(name)) << name;
    // The copy it still proves is put back: the old driver, as it was.
    EXPECT_EQ(now["TALVORN/TMOUSE.COM"], watch.before_.front().second.at("TALVORN/TMOUSE.COM"));
  }
  {
    SCOPED_TRACE("the journal of a first installation over another installation");
    restoreTree(c(), {});
    disk.makeDirectory("C:\\TALVORN");
    disk.writeFile("C:\\AUTOEXEC.BAT", "C:\\TALVORN\\TMOUSE.COM /2\r\n");
    disk.writeFile("C:\\AUTOEXEC.BAK", "@ECHO OFF\r\n");
    disk.writeFile("C:\\TALVORN\\TMOUSE.COM", "another installation's driver");
    disk.writeFile("C:\\TALVORN\\TTEST.EXE", "another installation's test");
    const Tree other = treeOf(c());
    EXPECT_EQ(recoverWith(journal), Recovery::Incomplete);
    EXPECT_EQ(leftFilesReport(),
              "C:\\TALVORN\\TTEST.EXE changed since; not undone\n"
              "C:\\TALVORN\\TMOUSE.COM changed since; not undone\n"
              "C:\\AUTOEXEC.BAT changed since; not undone\n");
    EXPECT_EQ(JournalWatch::withoutJournal(treeOf(c())), other);
    EXPECT_EQ(disk.readFile(JournalPath), journal);
  }
}

// Each line of the report fits 79 columns with the longest paths a journal
// holds (a directory of 38 characters, a name of 14).
TEST_F(RunJournal, TheReportFitsTheScreen) {
  const std::string directory = "B:\\" + std::string(35, 'D');
  const std::string journal =
      crlf({"INSTALL JOURNAL 2", "D 0 " + directory,
            "C 0 0 $ - {-} {-} {-} " + std::string(14, 'N'), "N 00 0000000100000000DEADBEEF"});
  EXPECT_EQ(recoverWith(withProofs(disk, journal)), Recovery::Incomplete);
  const std::string report = leftFilesReport();
  EXPECT_EQ(report, directory + "\\" + std::string(14, 'N') + " not INSTALL's; not undone\n");
  for (const std::string& line : linesOf(report)) EXPECT_LE(line.size(), 79u) << line;
}

// The journal holds every name the manifest may: up to 14 characters.
TEST_F(RunJournal, TakesEveryNameTheManifestMayHold) {
  ASSERT_TRUE(beginRun(disk.faulty()));
  const auto entry = newEntry(ChangeKind::Copy, "C:\\TALVORN", "TALVORN1.DRV14");
  ASSERT_TRUE(entry);
  JournalEntry change = entry.value();
  change.written = '$';
  EXPECT_TRUE(journalChange(change));
  resetRunJournal();  // the run dies here
  const std::optional<std::string> journal = disk.readFile(JournalPath);
  ASSERT_TRUE(journal);
  EXPECT_NE(journal->find(withProofs(disk, "\r\nC 0 0 $ - {-} {-} {-} TALVORN1.DRV14\r\n")),
            std::string::npos)
      << *journal;
  // Read back as ours: nothing of that change had begun.
  EXPECT_EQ(recoverInterruptedRun(disk.faulty()), Recovery::Nothing);
  EXPECT_FALSE(disk.readFile(JournalPath));
  // A whole copy under such a name: DOS cuts it to 8.3, as it cuts the source's.
  resetRunJournal();
  disk.writeFile("A:\\TMOUSEAB.COM", "a driver");
  EXPECT_TRUE(copyFileKeepingTime("C:\\TALVORN", "TMOUSEAB.COM14"));
  EXPECT_EQ(disk.readFile("C:\\TALVORN\\TMOUSEAB.COM"), "a driver");
  EXPECT_FALSE(disk.readFile(JournalPath));
}

}  // namespace
}  // namespace install
