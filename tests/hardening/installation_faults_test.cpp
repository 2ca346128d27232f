// The whole installer, dialogs to closing messages, on a fixture PC whose DOS
// fails one call: for every kind of call and every k up to the number of such
// calls a clean installation makes, the k-th one fails; and a crash at every
// call of the run. Whatever fails, no user's file may be lost or left half
// written, and the run tells the truth: a completed installation with every
// file right, or the failure report with the boot files as they were.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "install/flow/installer_main.h"
#include "install/flow/installer_start.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/sysfiles/run_journal.h"
#include "platform/fake/faulty_dos.h"
#include "platform/fake/headless_machine.h"
#include "platform/host/dos/host_dos.h"
#include "platform/host/dos/testing/temp_drives.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace {

using platform::DosError;
using platform::fake::DosCall;
using platform::fake::Fault;
using platform::fake::FaultyDos;
using platform::fake::TransferFailure;

std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string pattern(std::size_t bytes, unsigned step) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * step + 1) & 0xFF);
  return data;
}

// Our own sample disk: driver sizes straddle the 2000-byte copy block.
struct SourceFile {
  std::string name;
  std::string bytes;
  std::string target;  // host folder below drive C
};

const std::vector<SourceFile>& sourceFiles() {
  static const std::vector<SourceFile> files = {
      {"TALVMOUS.COM", pattern(5000, 7), "TALVORN"},
      {"MTEST.EXE", pattern(2000, 13), "TALVORN"},
      {"TALVSER1.DRV", pattern(1999, 3), "WINDOWS/SYSTEM"},
      {"TALVSER2.DRV", pattern(4001, 5), "WINDOWS/SYSTEM"},
      {"TALVPS2.DRV", pattern(0, 1), "WINDOWS/SYSTEM"},
      {"TALVHELP.TXT", crlf({"Help for the pointing device."}), "WINDOWS/SYSTEM"},
  };
  return files;
}

const std::string& manifestText() {
  static const std::string text =
      crlf({"; sample driver disk", "[dos.drv]", "TALVMOUS.COM", "[dos.app]", "MTEST.EXE",
            "[windows.com1]", "TALVSER1.DRV", "[windows.com2]", "TALVSER2.DRV", "[windows.ps2]",
            "TALVPS2.DRV", "[windows.app]", "TALVHELP.TXT"});
  return text;
}

struct SystemFile {
  std::string path;    // host path below drive C
  std::string backup;  // its ".bak" beside it
  std::string old;
};

const std::vector<SystemFile>& systemFiles() {
  static const std::vector<SystemFile> files = {
      {"AUTOEXEC.BAT", "AUTOEXEC.BAK",
       crlf({"@ECHO OFF", "PROMPT $P$G", "SET PATH=C:\\DOS", "C:\\TALVORN\\OLD.COM", "REM end"})},
      {"WINDOWS/SYSTEM.INI", "WINDOWS/SYSTEM.BAK",
       crlf({"[boot]", "shell=progman.exe", "mouse.drv=mouse.drv", "", "[boot.description]",
             "mouse.drv=Plain mouse", "display.drv=VGA", "[386Enh]", "mouse=*vmd"})},
      {"WINDOWS/SYSTEM/SETUP.INF", "WINDOWS/SYSTEM/SETUP.BAK",
       crlf({"[setup]", "help=setup.hlp", "[pointing.device]", "; key = file, name",
             "ps2mouse = 1:mouse.drv, \"PS/2 mouse\", x:*vmd", "[next]", "end=1"})},
  };
  return files;
}

std::optional<std::string> readHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeHostFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr std::string_view UsersNewText = "the user's own AUTOEXEC.NEW";
constexpr std::string_view UnsettledLine = "C:\\INSTALL.JNL could not be closed";

// Drive A: the disk with INSTALL.INF; drive C: AUTOEXEC.BAT and Windows.
// The sweeps test the installer's logic, not the disk: their drives live on a
// memory file system, where the thousands of fsyncs of a sweep cost nothing
// and the machine's disk load cannot slow them (hardening_kill_sweep keeps a
// sweep on the real disk). Without one, the default temporary folder.
std::string memoryFolder() {
  for (const char* folder :
       {static_cast<const char*>(std::getenv("DRIVERDISK_MEMORY_TMP")), "/dev/shm"}) {
    struct statfs fs {};
    if (folder != nullptr && ::statfs(folder, &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
        ::access(folder, W_OK) == 0) {
      return folder;
    }
  }
  return {};
}

class FixtureDrives {
 public:
  FixtureDrives() : drives_(memoryFolder()) {
    writeHostFile(a() / "INSTALL.EXE", "MZ");
    writeHostFile(a() / "INSTALL.INF", manifestText());
    for (const SourceFile& file : sourceFiles()) writeHostFile(a() / file.name, file.bytes);
    // A file of the user's under the name of a new text is no obstacle, and
    // is theirs to keep.
    writeHostFile(c() / "AUTOEXEC.NEW", UsersNewText);
    writeHostFile(c() / "WINDOWS/WIN.COM", "\xC3");
    for (const SystemFile& file : systemFiles()) writeHostFile(c() / file.path, file.old);
  }

  std::filesystem::path a() const { return drives_.drive('A'); }
  std::filesystem::path c() const { return drives_.drive('C'); }
  const platform::host::HostSettings& settings() const { return drives_.settings; }

  // A new version of the disk: every driver file changes, so that an old copy
  // tells from a new one.
  void upgradeDisk() {
    upgraded_ = true;
    for (const SourceFile& file : sourceFiles()) writeHostFile(a() / file.name, bytesOf(file));
  }
  std::string bytesOf(const SourceFile& file) const {
    return upgraded_ ? "v2" + file.bytes : file.bytes;
  }
  std::string earlierBytesOf(const SourceFile& file) const { return file.bytes; }
  bool upgraded() const { return upgraded_; }

 private:
  mutable platform::host::testing::TempDrives drives_;
  bool upgraded_ = false;
};

// A user who answers whatever the screen asks: COM1, the default DOS directory,
// Windows yes, the found Windows directory, confirmed; a warning is dismissed
// and the same answer given again, until after a few warnings the user gives
// up with F3 in the directory field, as anyone would on a broken disk.
struct Answers {
  bool ps2 = false;     // the PS/2 port instead of COM1
  bool windows = true;  // Y to the Windows question
};

struct User {
  Answers answers;
  int downs = 0;  // Down keys given in the current port menu
  int warnings = 0;
  bool gaveUp = false;

  std::optional<std::uint16_t> answer(const std::string& screen) {
    constexpr std::uint16_t Enter = platform::EnterKey;
    constexpr std::uint16_t Yes = platform::letterKey('Y');
    constexpr std::uint16_t F3 = platform::F3Key;
    constexpr std::uint16_t No = platform::letterKey('N');
    constexpr std::uint16_t Down = platform::DownKey;
    const auto shows = [&screen](std::string_view text) {
      return screen.find(text) != std::string::npos;
    };
    if (shows(" Warning ")) {
      ++warnings;
      return Enter;
    }
    if (shows("Please wait while copying files")) return std::nullopt;
    if (shows("Are the above settings correct")) return Yes;
    if (shows("Where is your Windows Directory") || shows("Path to install TALVORN Driver")) {
      if (warnings < 3) return Enter;
      gaveUp = true;
      return F3;
    }
    if (shows("Do you want to install TALVORN Driver for Windows")) {
      downs = 0;
      return answers.windows ? Yes : No;
    }
    if (shows("Mouse Port Selection")) {
      if (answers.ps2 && downs < 2) {
        ++downs;
        return Down;
      }
      return Enter;
    }
    return std::nullopt;
  }
};

struct RunResult {
  int status = -1;
  std::uint8_t completed = 0;
  std::string output;
  bool userGaveUp = false;
  std::array<std::uint32_t, platform::fake::DosCallKinds> calls{};
  std::uint32_t totalCalls = 0;
};

// How a run is disturbed: faults counted from the start of the program, or a
// disk that fills after some bytes.
struct Disturbance {
  std::vector<Fault> faults;
  std::optional<std::uint64_t> writableBytes;
  bool startUpOnly = false;              // stop after start-up, to count its calls
  std::optional<std::uint32_t> crashAt;  // every call from this one on fails
};

RunResult runInstaller(FixtureDrives& drives, const Disturbance& disturbance,
                       const Answers& answers = {}) {
  install::installSettings = install::InstallSettings{};
  install::manifest = install::Manifest{};

  platform::host::HostSettings settings = drives.settings();
  settings.dosEnvironment["PATH"] = "C:\\WINDOWS;C:\\DOS";
  platform::host::HostDosOptions options;
  options.hostCurrentDirectory = drives.a().string();
  options.hostProgramFile = (drives.a() / "INSTALL.EXE").string();
  // No failing call may end the installer before its own end.
  options.exitProgram = [](int status) {
    std::fprintf(stderr, "the installer ended the program with status %d\n", status);
    std::abort();
  };
  auto host = platform::host::makeHostDos(settings, options);
  if (!host) {
    ADD_FAILURE() << host.error();
    return {};
  }
  FaultyDos faulty(*host.value());
  for (const Fault& fault : disturbance.faults) faulty.inject(fault);
  if (disturbance.writableBytes) faulty.limitWrittenBytes(*disturbance.writableBytes);
  if (disturbance.crashAt) faulty.crashAt(*disturbance.crashAt);

  platform::fake::HeadlessOptions headlessOptions;
  headlessOptions.dos = &faulty;
  platform::fake::HeadlessMachine pc(headlessOptions);
  User user{answers};
  for (std::uint64_t tick = 3; tick < 3000; tick += 3) {
    pc.at(tick, [&pc, &user] {
      if (pc.keyboard().waiting() != 0) return;
      if (const std::optional<std::uint16_t> key = user.answer(pc.screenText())) {
        pc.keyboard().push(*key);
      }
    });
  }
  const platform::MachineBinding binding(pc.machine());

  RunResult result;
  ::testing::internal::CaptureStdout();
  if (disturbance.startUpOnly) {
    // The start's look for a journal, then the start-up proper.
    (void)install::recoverInterruptedRun(faulty);
    install::startInstaller();
    result.status = 0;
  } else {
    result.status = install::installerMain();
  }
  std::fflush(nullptr);
  result.output = ::testing::internal::GetCapturedStdout();
  result.completed = install::installSettings.completed;
  result.userGaveUp = user.gaveUp;
  for (std::size_t kind = 0; kind < platform::fake::DosCallKinds; ++kind) {
    result.calls[kind] = faulty.calls(static_cast<DosCall>(kind));
  }
  result.totalCalls = faulty.totalCalls();
  return result;
}

using Files = std::map<std::string, std::optional<std::string>>;

Files systemFilesNow(const FixtureDrives& drives) {
  Files files;
  for (const SystemFile& file : systemFiles())
    files[file.path] = readHostFile(drives.c() / file.path);
  return files;
}

// Every entry on C: with its bytes (a link: its text) and its last-write time.
struct Entry {
  std::string bytes;
  std::filesystem::file_time_type written;
  bool link = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};
using Tree = std::map<std::string, Entry>;

Tree treeOf(const std::filesystem::path& root) {
  Tree tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(item.path(), root).generic_string();
    if (item.is_symlink()) {
      tree[rel] = {std::filesystem::read_symlink(item.path()).string(), {}, true};
    } else if (item.is_regular_file()) {
      tree[rel] = {readHostFile(item.path()).value_or(""), item.last_write_time(), false};
    }
  }
  return tree;
}

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << entry.bytes.size() << " bytes" << (entry.link ? " (link)" : "");
}

// What no run may leave behind on C: once it has ended: a temporary, a new
// text, the journal.
std::vector<std::string> strays(const FixtureDrives& drives) {
  std::vector<std::string> found;
  for (const auto& [rel, entry] : treeOf(drives.c())) {
    const std::string upper = [&] {
      std::string text = rel;
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return text;
    }();
    // The user's own AUTOEXEC.NEW is theirs, not a stray; anything else
    // under that name is.
    if (upper == "AUTOEXEC.NEW" && entry.bytes == UsersNewText) continue;
    if (upper.ends_with(".NEW") || upper.find(".$$") != std::string::npos || upper == "INSTALL.JNL")
      found.push_back(rel);
  }
  return found;
}

// Which copies a run makes: the DOS files always, the Windows files with Windows.
std::vector<const SourceFile*> copiedFiles(bool windows) {
  std::vector<const SourceFile*> copied;
  for (const SourceFile& source : sourceFiles()) {
    if (windows || source.target == "TALVORN") copied.push_back(&source);
  }
  return copied;
}

// Every copy under its own name is a whole file: the earlier installation's
// or the new one, never a short one.
void expectNoShortCopy(const FixtureDrives& drives) {
  for (const SourceFile& source : sourceFiles()) {
    const std::filesystem::path copy = drives.c() / source.target / source.name;
    if (const std::optional<std::string> bytes = readHostFile(copy)) {
      EXPECT_TRUE(*bytes == drives.bytesOf(source) ||
                  (drives.upgraded() && *bytes == drives.earlierBytesOf(source)))
          << copy << " holds " << bytes->size() << " bytes, neither a whole old nor new copy";
    }
  }
}

// The promises that hold whatever failed: `before` is what the system files
// held before this run, `complete` what a clean run leaves.
void expectTheTruth(const FixtureDrives& drives, const RunResult& run, const Files& before,
                    const Files& complete, bool windows = true, const Tree* treeBefore = nullptr) {
  expectNoShortCopy(drives);
  if (run.userGaveUp) {
    // Aborted in a dialog: no closing messages, no system file touched.
    EXPECT_EQ(run.status, install::ExitAborted);
    EXPECT_EQ(run.completed, 0);
    EXPECT_EQ(run.output, "Reading INSTALL.INF ....\n");
    EXPECT_EQ(systemFilesNow(drives), before);
    return;
  }
  if (run.status == install::ExitInstalled) {
    // Success is told only for an installation that is all there.
    EXPECT_EQ(run.completed, 1);
    EXPECT_NE(run.output.find("Install successfully !"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Please reboot your system to load the driver."), std::string::npos);
    EXPECT_EQ(systemFilesNow(drives), complete) << "success told, but a system file is not new";
    for (const SourceFile* source : copiedFiles(windows)) {
      EXPECT_EQ(readHostFile(drives.c() / source->target / source->name), drives.bytesOf(*source))
          << "success told, but " << source->name << " is not installed";
    }
    return;
  }
  EXPECT_EQ(run.status, install::ExitFailed);
  EXPECT_EQ(run.completed, 0);
  EXPECT_EQ(run.output.find("Install successfully !"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Installation failed !"), std::string::npos) << run.output;
  if (run.output.find(UnsettledLine) != std::string::npos) {
    // Every change was done, and neither mark could be made sure: nothing is
    // undone on a journal that might say done, and the journal stays.
    EXPECT_EQ(systemFilesNow(drives), complete) << run.output;
    EXPECT_TRUE(std::filesystem::exists(drives.c() / "INSTALL.JNL"));
    return;
  }
  if (treeBefore && run.output.find("could not be put back") == std::string::npos) {
    // Undone by renames: every file as it was, bytes and dates, earlier
    // backups included, and nothing beside them.
    Tree now = treeOf(drives.c());
    Tree was = *treeBefore;
    EXPECT_EQ(now, was) << run.output;
  }
  for (const SystemFile& file : systemFiles()) {
    const std::optional<std::string>& old = before.at(file.path);
    const std::optional<std::string> own = readHostFile(drives.c() / file.path);
    if (own == old) continue;
    // Only a file the report names may differ, and its old text is in its backup.
    std::string dosPath = "C:\\" + file.path;
    std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
    EXPECT_NE(run.output.find(dosPath + " could not be put back"), std::string::npos)
        << file.path << " was left changed without a word:\n"
        << run.output;
    EXPECT_EQ(readHostFile(drives.c() / file.backup), old) << file.path;
  }
}

// After a crash nothing more happens: each system file holds its old or its
// complete new text, or is gone with its old text whole in the backup.
void expectCrashLosesNothing(const FixtureDrives& drives, const RunResult& run, const Files& before,
                             const Files& complete) {
  expectNoShortCopy(drives);
  for (const SystemFile& file : systemFiles()) {
    const std::optional<std::string>& old = before.at(file.path);
    const std::optional<std::string> own = readHostFile(drives.c() / file.path);
    const std::optional<std::string> backup = readHostFile(drives.c() / file.backup);
    EXPECT_TRUE(own == old || own == complete.at(file.path) || (!own && backup == old))
        << file.path << " holds neither its old nor its complete new text:\n"
        << own.value_or("(none)");
  }
  if (run.status == install::ExitInstalled) {
    EXPECT_EQ(systemFilesNow(drives), complete) << "success told after a crash";
  }
}

// The run after a crash recovers what the crashed one left and installs: each
// boot file holds one installation's text (the user's lines kept), its backup
// the user's old text or that installation's, every copy is whole, and nothing
// of ours is left.
// Returns whether the run said it recovered something.
bool expectNextRunFindsTheMachineWhole(FixtureDrives& drives, const Files& before,
                                       const Files& complete) {
  const RunResult next = runInstaller(drives, {});
  EXPECT_EQ(next.status, install::ExitInstalled) << next.output;
  EXPECT_NE(next.output.find("Install successfully !"), std::string::npos) << next.output;
  for (const SystemFile& file : systemFiles()) {
    EXPECT_EQ(readHostFile(drives.c() / file.path), complete.at(file.path)) << file.path;
    const std::optional<std::string> backup = readHostFile(drives.c() / file.backup);
    EXPECT_TRUE(backup == before.at(file.path) || backup == complete.at(file.path))
        << file.backup << " holds neither the user's text nor one installation's:\n"
        << backup.value_or("(none)");
  }
  for (const SourceFile* source : copiedFiles(true)) {
    EXPECT_EQ(readHostFile(drives.c() / source->target / source->name), drives.bytesOf(*source))
        << source->name;
  }
  EXPECT_EQ(strays(drives), std::vector<std::string>{});
  return next.output.starts_with("An interrupted installation was");
}

struct CallKind {
  const char* name;
  DosCall kind;
  TransferFailure transfer = TransferFailure::Refused;
  DosError error = DosError::AccessDenied;
};

// Where the failing run starts from, and whether the failure lasts.
enum class Scenario {
  FirstInstall,        // a machine that never had the driver
  OverEarlierInstall,  // an installation ran before: backups and copies stand
  DiskStaysBroken,     // the k-th call of the kind and every later one fail
  Ps2WithoutWindows,   // a first install for the PS/2 port, Windows declined
};

const char* nameOf(Scenario scenario) {
  switch (scenario) {
    case Scenario::FirstInstall:
      return "FirstInstall";
    case Scenario::OverEarlierInstall:
      return "OverEarlierInstall";
    case Scenario::DiskStaysBroken:
      return "DiskStaysBroken";
    case Scenario::Ps2WithoutWindows:
      return "Ps2WithoutWindows";
  }
  return "";
}

std::ostream& operator<<(std::ostream& out, const CallKind& kind) { return out << kind.name; }
std::ostream& operator<<(std::ostream& out, Scenario scenario) { return out << nameOf(scenario); }

// A machine laid out for the scenario; a clean installation has run on it
// when the scenario asks for an earlier one.
Answers answersFor(Scenario scenario) {
  return scenario == Scenario::Ps2WithoutWindows ? Answers{true, false} : Answers{};
}

std::unique_ptr<FixtureDrives> machineFor(Scenario scenario) {
  auto drives = std::make_unique<FixtureDrives>();
  if (scenario == Scenario::OverEarlierInstall) {
    const RunResult earlier = runInstaller(*drives, {});
    EXPECT_EQ(earlier.completed, 1);
    drives->upgradeDisk();
  }
  return drives;
}

class InstallationFaults : public ::testing::TestWithParam<std::tuple<CallKind, Scenario>> {
 protected:
  // The calls that start-up makes (reading the manifest among them) come
  // before the dialogs; failing them is the start-up's own business.
  static std::uint32_t startUpCalls(Scenario scenario, DosCall kind) {
    const std::unique_ptr<FixtureDrives> drives = machineFor(scenario);
    return runInstaller(*drives, {{}, std::nullopt, true, std::nullopt}, answersFor(scenario))
        .calls[static_cast<std::size_t>(kind)];
  }
};

TEST(InstallationFaults, CleanRunRewritesEverySystemFileAndCopiesEveryFile) {
  FixtureDrives drives;
  const Files before = systemFilesNow(drives);
  const RunResult run = runInstaller(drives, {});
  const Files complete = systemFilesNow(drives);
  EXPECT_EQ(run.status, install::ExitInstalled);
  expectTheTruth(drives, run, before, complete);
  for (const SystemFile& file : systemFiles()) {
    EXPECT_NE(complete.at(file.path), file.old) << file.path << " was not rewritten";
    EXPECT_EQ(readHostFile(drives.c() / file.backup), file.old);
  }
  for (const SourceFile& source : sourceFiles()) {
    EXPECT_EQ(readHostFile(drives.c() / source.target / source.name), source.bytes) << source.name;
  }
}

TEST(InstallationFaults, CleanRunWithoutWindowsLeavesWindowsAlone) {
  FixtureDrives drives;
  const Files before = systemFilesNow(drives);
  const RunResult run = runInstaller(drives, {}, answersFor(Scenario::Ps2WithoutWindows));
  EXPECT_EQ(run.status, install::ExitInstalled);
  expectTheTruth(drives, run, before, systemFilesNow(drives), false);
  // The PS/2 port takes no port parameter.
  EXPECT_NE(readHostFile(drives.c() / "AUTOEXEC.BAT")->find("C:\\TALVORN\\TALVMOUS.COM\r\n"),
            std::string::npos);
  for (const SystemFile& file : systemFiles()) {
    const bool windowsFile = file.path.starts_with("WINDOWS/");
    EXPECT_EQ(readHostFile(drives.c() / file.path) == file.old, windowsFile) << file.path;
    EXPECT_EQ(readHostFile(drives.c() / file.backup).has_value(), !windowsFile) << file.backup;
  }
  for (const SourceFile& source : sourceFiles()) {
    EXPECT_EQ(std::filesystem::exists(drives.c() / source.target / source.name),
              source.target == "TALVORN")
        << source.name;
  }
}

TEST_P(InstallationFaults, KthCallFailingLosesNothing) {
  const auto& [kind, scenario] = GetParam();
  Files complete;
  std::uint32_t total = 0;
  {
    const std::unique_ptr<FixtureDrives> drives = machineFor(scenario);
    const RunResult clean = runInstaller(*drives, {}, answersFor(scenario));
    complete = systemFilesNow(*drives);
    total = clean.calls[static_cast<std::size_t>(kind.kind)];
  }
  const std::uint32_t startUp = startUpCalls(scenario, kind.kind);
  ASSERT_GE(total, startUp);
  for (std::uint32_t k = 1; k <= total - startUp; ++k) {
    SCOPED_TRACE(std::string(kind.name) + " call " + std::to_string(k) + " of " +
                 std::to_string(total - startUp) + " after start-up fails, " + nameOf(scenario));
    const std::unique_ptr<FixtureDrives> drives = machineFor(scenario);
    const Files before = systemFilesNow(*drives);
    const Tree treeBefore = treeOf(drives->c());
    Fault fault(kind.kind, startUp + k);
    fault.transfer = kind.transfer;
    fault.error = kind.error;
    fault.andLater = scenario == Scenario::DiskStaysBroken;
    const RunResult run =
        runInstaller(*drives, {{fault}, std::nullopt, false, std::nullopt}, answersFor(scenario));
    expectTheTruth(*drives, run, before, complete, answersFor(scenario).windows, &treeBefore);
    // A journal left unsettled is settled by the next start, either way whole.
    if (run.output.find(UnsettledLine) != std::string::npos && answersFor(scenario).windows)
      (void)expectNextRunFindsTheMachineWhole(*drives, before, complete);
    if (::testing::Test::HasFailure()) break;  // the first k that breaks tells it all
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCallKind, InstallationFaults,
    ::testing::Combine(
        ::testing::Values(
            CallKind{"OpenTextForReading", DosCall::OpenTextForReading},
            CallKind{"CreateTextFile", DosCall::CreateTextFile},
            CallKind{"OpenBinaryForReading", DosCall::OpenBinaryForReading},
            CallKind{"CreateBinaryFile", DosCall::CreateBinaryFile},
            CallKind{"OpenHandle", DosCall::OpenHandle}, CallKind{"ReadRefused", DosCall::Read},
            CallKind{"ReadShort", DosCall::Read, TransferFailure::Short},
            CallKind{"WriteRefused", DosCall::Write},
            CallKind{"WriteShort", DosCall::Write, TransferFailure::Short},
            CallKind{"Commit", DosCall::Commit}, CallKind{"Close", DosCall::Close},
            CallKind{"Seek", DosCall::Seek}, CallKind{"Delete", DosCall::Delete},
            CallKind{"Rename", DosCall::Rename}, CallKind{"GetDateTime", DosCall::GetDateTime},
            CallKind{"SetDateTime", DosCall::SetDateTime},
            CallKind{"MakeDirectoryDenied", DosCall::MakeDirectory},
            CallKind{"MakeDirectoryPathMissing", DosCall::MakeDirectory, TransferFailure::Refused,
                     DosError::PathNotFound},
            CallKind{"RemoveDirectory", DosCall::RemoveDirectory},
            CallKind{"FindFirst", DosCall::FindFirst}, CallKind{"FreeSpace", DosCall::FreeSpace},
            // A name DOS could not look at: never taken for a missing one.
            CallKind{"NameQuery", DosCall::NameQuery, TransferFailure::Refused,
                     DosError::GeneralFailure}),
        ::testing::Values(Scenario::FirstInstall, Scenario::OverEarlierInstall,
                          Scenario::DiskStaysBroken, Scenario::Ps2WithoutWindows)),
    [](const ::testing::TestParamInfo<std::tuple<CallKind, Scenario>>& param) {
      return std::string(std::get<0>(param.param).name) + "_" + nameOf(std::get<1>(param.param));
    });

// A disk that fills up: after b bytes every write is short, for b from nothing
// to everything a clean run writes.
TEST(InstallationFaults, DiskFillingUpAtAnyByteLosesNothing) {
  Files complete;
  {
    FixtureDrives drives;
    runInstaller(drives, {});
    complete = systemFilesNow(drives);
  }
  std::uint64_t written = 0;
  for (const SystemFile& file : systemFiles()) written += complete.at(file.path)->size();
  for (const SourceFile& source : sourceFiles()) written += source.bytes.size();
  // Every byte near the ends of the files, and a stride through the rest.
  for (std::uint64_t budget = 0; budget <= written; budget += budget < 64 ? 1 : 61) {
    SCOPED_TRACE("the disk holds " + std::to_string(budget) + " more bytes");
    FixtureDrives drives;
    const Files before = systemFilesNow(drives);
    const Tree treeBefore = treeOf(drives.c());
    const RunResult run = runInstaller(drives, {{}, budget, false, std::nullopt});
    expectTheTruth(drives, run, before, complete, true, &treeBefore);
    if (::testing::Test::HasFailure()) break;
  }
}

// A kill or a power cut at any call of the run, a first installation and one
// over an earlier installation of an older disk. Each case takes every
// CrashShards-th call from its own first one, so that the sweep runs as
// several shorter cases side by side.
constexpr std::uint32_t CrashShards = 4;

class InstallationCrashes : public ::testing::TestWithParam<std::tuple<Scenario, std::uint32_t>> {};

TEST_P(InstallationCrashes, ACrashAtAnyCallLosesNothing) {
  const auto [scenario, shard] = GetParam();
  Files complete;
  std::uint32_t total = 0;
  std::uint32_t startUp = 0;
  {
    const std::unique_ptr<FixtureDrives> drives = machineFor(scenario);
    startUp = runInstaller(*drives, {{}, std::nullopt, true, std::nullopt}).totalCalls;
  }
  {
    const std::unique_ptr<FixtureDrives> drives = machineFor(scenario);
    const RunResult clean = runInstaller(*drives, {});
    ASSERT_EQ(clean.status, install::ExitInstalled);
    complete = systemFilesNow(*drives);
    total = clean.totalCalls;
  }
  ::testing::Test::RecordProperty(std::string("crash_points_") + nameOf(scenario),
                                  std::to_string(total - startUp));
  int recovered = 0;
  for (std::uint32_t n = startUp + 1 + shard; n <= total; n += CrashShards) {
    SCOPED_TRACE("crash at call " + std::to_string(n) + " of " + std::to_string(total) + ", " +
                 nameOf(scenario));
    const std::unique_ptr<FixtureDrives> drives = machineFor(scenario);
    const Files before = systemFilesNow(*drives);
    Disturbance crash;
    crash.crashAt = n;
    const RunResult run = runInstaller(*drives, crash);
    expectCrashLosesNothing(*drives, run, before, complete);
    if (expectNextRunFindsTheMachineWhole(*drives, before, complete)) ++recovered;
    if (::testing::Test::HasFailure()) break;
  }
  // Most crash points leave something to undo or finish.
  EXPECT_GT(recovered, 0) << nameOf(scenario);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, InstallationCrashes,
    ::testing::Combine(::testing::Values(Scenario::FirstInstall, Scenario::OverEarlierInstall),
                       ::testing::Range(std::uint32_t{0}, CrashShards)),
    [](const ::testing::TestParamInfo<std::tuple<Scenario, std::uint32_t>>& param) {
      return std::string(nameOf(std::get<0>(param.param))) + "_" +
             std::to_string(std::get<1>(param.param) + 1) + "of" + std::to_string(CrashShards);
    });

// Names that stand where the run's temporaries would go, none of them ours:
// a full set of a driver's NAME.$$$ to NAME.$$9, a link that leads nowhere,
// an AUTOEXEC.$$$. The run installs beside them and leaves them as they are.
TEST(InstallationFaults, TakenTemporaryNamesAreSkippedAndLeftAlone) {
  FixtureDrives drives;
  std::vector<std::string> theirs;
  for (const char suffix : std::string_view("$123456789")) {
    const std::string rel = std::string("TALVORN/TALVMOUS.$$") + suffix;
    writeHostFile(drives.c() / rel, "someone's " + rel);
    theirs.push_back(rel);
  }
  std::filesystem::create_symlink("NOWHERE.DRV", drives.c() / "WINDOWS/SYSTEM/TALVSER1.$$$");
  theirs.push_back("WINDOWS/SYSTEM/TALVSER1.$$$");
  writeHostFile(drives.c() / "AUTOEXEC.$$$", "someone's");
  theirs.push_back("AUTOEXEC.$$$");
  writeHostFile(drives.c() / "AUTOEXEC.BAK", "an earlier backup\r\n");
  const Tree before = treeOf(drives.c());

  const RunResult run = runInstaller(drives, {});
  EXPECT_EQ(run.status, install::ExitInstalled) << run.output;
  for (const SourceFile* source : copiedFiles(true)) {
    EXPECT_EQ(readHostFile(drives.c() / source->target / source->name), drives.bytesOf(*source))
        << source->name;
  }
  const Tree after = treeOf(drives.c());
  for (const std::string& rel : theirs) EXPECT_EQ(after.at(rel), before.at(rel)) << rel;
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(strays(drives), theirs);
}

// A real small file system for C: (a tmpfs of a few hundred KB): a run that
// runs out of room part-way is undone by renames, which need none, and leaves
// every file as it was, dates included. Needs the right to mount (CI runs as
// root); skipped with the reason elsewhere.
TEST(InstallationFaults, AFailedRunOnASmallFullDiskChangesNothing) {
  int outcomes[2] = {0, 0};  // installed, failed
  // Free room from below what the run writes to more than enough, a page at a time.
  for (std::uint64_t room = 20 * 1024; room <= 64 * 1024; room += 4096) {
    SCOPED_TRACE(std::to_string(room) + " bytes free on C:");
    FixtureDrives drives;
    const std::filesystem::path c = drives.c();
    const std::filesystem::path aside = drives.a().parent_path() / "C-ASIDE";
    std::filesystem::rename(c, aside);
    std::filesystem::create_directory(c);
    const std::string mount = "mount -t tmpfs -o size=320k tmpfs '" + c.string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) {
      std::filesystem::rename(aside, c);
      GTEST_SKIP() << "no tmpfs could be mounted (mounting needs root): the small-disk case "
                      "runs in CI, as root";
    }
    struct Unmount {
      std::string dir;
      ~Unmount() {
        [[maybe_unused]] const int status = std::system(("umount '" + dir + "'").c_str());
      }
    } unmount{c.string()};
    std::filesystem::copy(aside, c, std::filesystem::copy_options::recursive);
    writeHostFile(c / "AUTOEXEC.BAK", "an earlier backup\r\n");
    // Fill the disk up to the room wanted.
    const std::uintmax_t available = std::filesystem::space(c).available;
    ASSERT_GT(available, room);
    writeHostFile(c / "FILLER.DAT", std::string(available - room, 'f'));
    const Files before = systemFilesNow(drives);
    const Tree treeBefore = treeOf(c);
    const RunResult run = runInstaller(drives, {});
    if (run.status == install::ExitInstalled) {
      ++outcomes[0];
      continue;
    }
    // Too little room for the byte total: the DOS directory check refuses it
    // (the user gives up) and nothing is touched either.
    if (!run.userGaveUp) {
      ++outcomes[1];
      EXPECT_EQ(run.status, install::ExitFailed) << run.output;
    }
    EXPECT_EQ(run.output.find("could not be put back"), std::string::npos) << run.output;
    const Tree now = treeOf(c);
    EXPECT_EQ(now, treeBefore) << run.output;
    if (::testing::Test::HasFailure()) break;
  }
  // The range holds both: runs that fail for room, and runs that fit.
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[1], 0);
}

// `journal` with each placeholder word replaced by the proof of the file it
// names (as the journal writes it), and each "{-}" by the mark of no proof.
std::string withProofs(const FixtureDrives& drives, std::string journal,
                       const std::vector<std::pair<std::string, std::string>>& files) {
  for (std::size_t at; (at = journal.find("{-}")) != std::string::npos;)
    journal.replace(at, 3, std::string(24, '-'));
  platform::host::HostDosOptions options;
  options.hostCurrentDirectory = drives.a().string();
  auto host = platform::host::makeHostDos(drives.settings(), options);
  if (!host) {
    ADD_FAILURE() << host.error();
    return journal;
  }
  for (const auto& [word, path] : files) {
    install::Fingerprint print;
    const std::string text = install::fingerprintOf(*host.value(), path, print)
                                 ? install::fingerprintText(print)
                                 : "unreadable";
    for (std::size_t at; (at = journal.find(" " + word)) != std::string::npos;)
      journal.replace(at + 1, word.size(), text);
  }
  return journal;
}

// What the start does with a journal it finds, before anything else: one of
// ours is undone and the run goes on; one that is not ours, or one whose undo
// fails, ends the start with status 4 and one line, and nothing is touched
// that the line does not name.
TEST(InstallationFaults, TheStartDealsWithTheJournalFirst) {
  const std::string userAutoexec = systemFiles()[0].old;
  const std::string newText = "SET PATH=C:\\TALVORN;%PATH%\r\n";
  // The kill came after AUTOEXEC.BAT went to its backup's name: OLD and NEW
  // stand for the proofs of the two texts as the case writes them.
  const std::string journal =
      crlf({"INSTALL JOURNAL 2", "D 0 C:", "S 0 1 - - OLD {-} {-} AUTOEXEC.BAT", "N 00 NEW"});
  struct Case {
    const char* what;
    std::string journal;
    std::vector<Fault> faults;
    int status;
    std::string firstLine;
    bool undoneJournalKept = false;  // undone, but the journal could not go
    std::string left = {};           // the lines naming what was left, after the first
  } cases[] = {
      {"a run killed between AUTOEXEC.BAT's renames",
       journal,
       {},
       install::ExitInstalled,
       "An interrupted installation was undone: the files are as they were before it.\n"},
      {"a file under the journal's name that is no journal",
       "my notes\r\n",
       {},
       install::ExitFailed,
       "C:\\INSTALL.JNL is not INSTALL's; move it away and run INSTALL again.\n"},
      {"an undo whose rename is refused",
       journal,
       {Fault(DosCall::Rename, 1).everyLater()},
       install::ExitFailed,
       "An interrupted installation could not be undone;\nC:\\INSTALL.JNL names its files.\n",
       false,
       "C:\\AUTOEXEC.BAT refused by DOS; not undone\n"},
      // A journal of the version before fingerprints proves nothing.
      {"a journal of an older INSTALL",
       crlf({"INSTALL JOURNAL 1", "D 0 C:", "S 0 AUTOEXEC.BAT 1 - -"}),
       {},
       install::ExitFailed,
       "C:\\INSTALL.JNL is an older INSTALL's; nothing was undone.\n"},
      // The last mark on the disk is obeyed: a commit an abort mark follows
      // was never made sure, and the run is undone.
      {"a commit mark followed by an abort mark",
       journal + crlf({"COMMIT", "ABORT"}),
       {},
       install::ExitInstalled,
       "An interrupted installation was undone: the files are as they were before it.\n"},
      // DOS can't say whether a name of the undo is there: nothing is done on
      // a guess, and the journal stays.
      {"an undo that can't look at a name",
       journal,
       {Fault(DosCall::NameQuery, 2).everyLater().giving(DosError::GeneralFailure)},
       install::ExitFailed,
       "An interrupted installation could not be undone;\nC:\\INSTALL.JNL names its files.\n",
       false,
       "C:\\AUTOEXEC.BAT unreadable; not undone\n"},
      {"a journal DOS can't look for",
       journal,
       {Fault(DosCall::NameQuery, 1).giving(DosError::GeneralFailure)},
       install::ExitFailed,
       "C:\\INSTALL.JNL could not be read; run INSTALL again.\n"},
      // Everything put back, but the journal stays: told, and the start ends,
      // so that no later start replays it over the user's later work unasked.
      {"an undo whose journal can't be deleted",
       journal,
       {Fault(DosCall::Delete, 2)},
       install::ExitFailed,
       "C:\\INSTALL.JNL could not be deleted; the files are as they were before.\nDelete it "
       "before you change them.\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureDrives drives;
    // What the kill left: the old text under the backup's name, the new one
    // beside it, no AUTOEXEC.BAT.
    std::filesystem::remove(drives.c() / "AUTOEXEC.BAT");
    writeHostFile(drives.c() / "AUTOEXEC.BAK", userAutoexec);
    writeHostFile(drives.c() / "AUTOEXEC.NEW", newText);
    const std::string written =
        withProofs(drives, c.journal, {{"OLD", "C:\\AUTOEXEC.BAK"}, {"NEW", "C:\\AUTOEXEC.NEW"}});
    writeHostFile(drives.c() / "INSTALL.JNL", written);
    const Tree before = treeOf(drives.c());
    const RunResult run = runInstaller(drives, {c.faults, std::nullopt, false, std::nullopt});
    EXPECT_EQ(run.status, c.status) << run.output;
    ASSERT_TRUE(run.output.starts_with(c.firstLine)) << run.output;
    if (c.status == install::ExitInstalled) {
      EXPECT_EQ(run.output.substr(c.firstLine.size()).rfind("Reading INSTALL.INF ....\n", 0), 0u);
      EXPECT_EQ(readHostFile(drives.c() / "AUTOEXEC.BAK"), userAutoexec);
      EXPECT_NE(readHostFile(drives.c() / "AUTOEXEC.BAT")->find(userAutoexec.substr(0, 20)),
                std::string::npos);
      EXPECT_EQ(strays(drives), std::vector<std::string>{});
    } else {
      // Nothing more is printed. A journal not ours is not touched; an undo
      // that could not finish keeps the journal and the user's text for the
      // next start.
      EXPECT_EQ(run.output, c.firstLine + c.left);
      if (c.undoneJournalKept) {
        EXPECT_EQ(readHostFile(drives.c() / "INSTALL.JNL"), written);
        EXPECT_EQ(readHostFile(drives.c() / "AUTOEXEC.BAT"), userAutoexec);
        EXPECT_FALSE(std::filesystem::exists(drives.c() / "AUTOEXEC.NEW"));
      } else if (c.journal != journal) {
        EXPECT_EQ(treeOf(drives.c()), before);
      } else {
        EXPECT_EQ(readHostFile(drives.c() / "INSTALL.JNL"), written);
        EXPECT_EQ(readHostFile(drives.c() / "AUTOEXEC.BAK"), userAutoexec);
      }
    }
  }
}

}  // namespace
