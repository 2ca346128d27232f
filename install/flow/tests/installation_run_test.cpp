#include "install/flow/installation_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "install/flow/setup_dialogs.h"
#include "install/flow/tests/flow_machine.h"
#include "install/records/text.h"

namespace install {
namespace {

using platform::fake::HeadlessMachine;
using testing::EventsRunning;
using testing::FlowDrives;
using testing::FlowMachine;
using testing::FlowMachineOptions;

// The progress window over the confirmation while the full bar stands, and
// its colours ('n' notice panel, 'g' its title, 'k' the title's shadow, 'z'
// and 's' dimmed cells, 'h' the copying line and the bar).
constexpr std::string_view ProgressRows10To19 =
    R"(           ╔══ ╔══ Installation ▄═══════════════════════════╗ ═════╗ ▄          
           ║   ║   ▀▀▀▀▀▀▀▀▀▀▀▀▀▀                           ║      ║ █          
           ║   ║      Please wait while copying files !     ║      ║ █          
           ║   ║                                            ║      ║ █          
           ║   ║       ██████████████████████████████       ║      ║ █          
           ║   ║                                            ║      ║ █          
           ║   ╚════════════════════════════════════════════╝      ║ █          
           ║                                                       ║ █          
           ╚═══════════════════════════════════════════════════════╝ █          
           ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀          
)";

constexpr std::string_view ProgressColours10To19 =
    R"(..........dfffnnnnggggggggggggggknnnnnnnnnnnnnnnnnnnnnnnnnnnnnffffffds..........
..........dfddnnnnkkkkkkkkkkkkkkknnnnnnnnnnnnnnnnnnnnnnnnnnnnnzzdddfds..........
..........dfddnnnnnnnnhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhnnnnnnnzzdddfds..........
..........dfddnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnzzdddfds..........
..........dfddnnnnnnnnnhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhnnnnnnnnnzzdddfds..........
..........dfddnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnzzdddfds..........
..........dfddnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnzzdddfds..........
..........dfddddzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzdddfds..........
..........dfffffffffffffffffffffffffffffffffffffffffffffffffffffffffds..........
..........ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss..........
)";

TEST(ProgressCells, FillThirtyCellsByPercentage) {
  const std::pair<std::int16_t, int> cases[] = {
      {0, 0},   {5, 1},   {10, 3},  {22, 6},  {34, 10}, {46, 13},  {58, 17},
      {70, 21}, {82, 24}, {94, 28}, {90, 27}, {99, 29}, {100, 30},
  };
  for (const auto& [percentage, cells] : cases) {
    EXPECT_EQ(progressCells(percentage), cells) << percentage;
  }
}

TEST(ProgressPercentages, StepByBothListsWhetherOrNotWindowsIsCopied) {
  using P = std::vector<std::int16_t>;
  const struct {
    std::uint16_t dos, windows;
    bool forWindows;
    P shown;
  } cases[] = {
      {3, 4, true, {5, 10, 22, 34, 46, 58, 70, 82, 94, 100}},
      {3, 4, false, {5, 10, 22, 34, 46, 100}},
      {0, 0, true, {5, 10, 100}},
      {0, 0, false, {5, 10, 100}},
      {10, 10, true, {5,  10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50,
                      54, 58, 62, 66, 70, 74, 78, 82, 86, 90, 100}},
      {1, 0, false, {5, 10, 100, 100}},
      {0, 2, true, {5, 10, 55, 100, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progressPercentages(c.dos, c.windows, c.forWindows), c.shown)
        << c.dos << " + " << c.windows << (c.forWindows ? " with" : " without") << " Windows";
  }
}

// One open for reading seen during a run, with the bar's full cells then.
struct Seen {
  std::string path;
  int fullCells = 0;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.path << " @" << s.fullCells;
  }
};

int fullBarCells(HeadlessMachine& pc) {
  int cells = 0;
  for (int column = 24; column < 24 + ProgressBarCells; ++column) {
    if (pc.video().cell(14, column).character == 219) ++cells;
  }
  return cells;
}

// The demo's kind of disk: three DOS files and four Windows files on A:, a C:
// with AUTOEXEC.BAT and a Windows directory.
struct RunFixture {
  FlowDrives drives;
  std::vector<Seen> seen;
  std::optional<FlowMachine> machine;
  std::optional<EventsRunning> events;
  // Called at each open for reading, before it.
  std::function<void(std::string_view)> onOpen;

  RunFixture() {
    drives.write('A', "INSTALL.EXE", "MZ");
    for (const char* name : {"TALVORN.COM", "TALVTEST.EXE", "README.TXT", "TALVCOM1.DRV",
                             "TALVCOM2.DRV", "TALVPS2.DRV", "TALVORN.HLP"}) {
      drives.write('A', name, std::string("contents of ") + name);
    }
    drives.write('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    drives.write('C', "WINDOWS/SYSTEM.INI", "[boot]\r\nmouse.drv=mouse.drv\r\n");
    drives.write('C', "WINDOWS/SYSTEM/SETUP.INF", "[pointing.device]\r\n");
    drives.makeDirectory('C', "TALVORN");
    FlowMachineOptions options;
    options.observer = [this](std::string_view path) {
      seen.push_back({std::string(path), fullBarCells(machine->pc())});
      if (onOpen) onOpen(path);
    };
    machine.emplace(drives, options);
    events.emplace();
    storeText(installSettings.sourceDirectory, "A:");
    storeText(installSettings.windowsDirectory, "C:\\WINDOWS");
    installSettings.port = PortCom2;
    installSettings.portDigit = {'2', '\0'};
    installSettings.forWindows = 1;
    const char* dosFiles[] = {"TALVORN.COM", "TALVTEST.EXE", "README.TXT"};
    const char* windowsFiles[] = {"TALVCOM1.DRV", "TALVCOM2.DRV", "TALVPS2.DRV", "TALVORN.HLP"};
    for (const char* name : dosFiles) storeText(manifest.dosFiles[manifest.dosFileCount++], name);
    for (const char* name : windowsFiles) {
      storeText(manifest.windowsFiles[manifest.windowsFileCount++], name);
    }
    storeText(manifest.dosDriver, "TALVORN.COM");
    storeText(manifest.windowsDriver[0], "TALVCOM1.DRV");
    storeText(manifest.windowsDriver[1], "TALVCOM2.DRV");
    storeText(manifest.windowsDriver[2], "TALVPS2.DRV");
  }
  HeadlessMachine& pc() { return machine->pc(); }
};

// Opens for reading of the installer's own files, which the copies start with.
std::vector<Seen> copies(const std::vector<Seen>& seen) {
  std::vector<Seen> result;
  for (const Seen& s : seen) {
    if (s.path.rfind("A:\\", 0) == 0) result.push_back(s);
  }
  return result;
}

TEST(RunInstallation, TheWorkedExampleMovesTheBarStepByStep) {
  RunFixture fixture;
  // The confirmation under the progress window, as the run finds it.
  fixture.pc().thenKey(testing::letterKey('Y'));
  ASSERT_EQ(confirmSettings(), 1);
  const std::string before = testing::screenPicture(fixture.pc().video());

  std::string pauseScreen, pauseColours;
  std::uint64_t pauseStart_us = 0;
  fixture.pc().thenAction([&] {
    pauseScreen = testing::screenPicture(fixture.pc().video(), 10, 19);
    pauseColours = testing::attributePicture(fixture.pc().video(), testing::colourLegend(), 10, 19);
    pauseStart_us = fixture.pc().now_us();
  });
  const std::uint64_t start_us = fixture.pc().now_us();
  runInstallation();
  const std::uint64_t end_us = fixture.pc().now_us();

  // Before each copy the bar shows what the previous step left: 10 % is 3
  // cells, then one step of 90 / 7 = 12 % per file.
  EXPECT_EQ(copies(fixture.seen), (std::vector<Seen>{
                                      {"A:\\TALVORN.COM", 3},
                                      {"A:\\TALVTEST.EXE", 6},
                                      {"A:\\README.TXT", 10},
                                      {"A:\\TALVCOM1.DRV", 13},
                                      {"A:\\TALVCOM2.DRV", 17},
                                      {"A:\\TALVPS2.DRV", 21},
                                      {"A:\\TALVORN.HLP", 24},
                                  }));
  // AUTOEXEC.BAT before any progress, the Windows files at 5 %.
  ASSERT_FALSE(fixture.seen.empty());
  EXPECT_EQ(fixture.seen.front().fullCells, 0) << fixture.seen.front();
  int windowsFiles = 0;
  for (std::size_t i = 1; i < fixture.seen.size(); ++i) {
    if (fixture.seen[i].path.rfind("A:\\", 0) == 0) continue;
    // Each old file is read through two streams, the second right after the first.
    if (fixture.seen[i].path == fixture.seen[i - 1].path) continue;
    // The journal's proof of each new text or copy, read back once it is whole.
    if (fixture.seen[i].path.ends_with(".NEW") ||
        fixture.seen[i].path.find(".$$") != std::string::npos)
      continue;
    ++windowsFiles;
    EXPECT_EQ(fixture.seen[i].fullCells, 1) << fixture.seen[i];
  }
  EXPECT_EQ(windowsFiles, 2);  // SYSTEM.INI, then SETUP.INF
  EXPECT_EQ(pauseScreen, ProgressRows10To19);
  EXPECT_EQ(pauseColours, ProgressColours10To19);
  // The full bar stands for the 1.5 s pause, then the confirmation is back.
  EXPECT_GE(end_us - pauseStart_us, 1'400'000u);
  EXPECT_LE(end_us - start_us, 1'500'000u + 2 * HeadlessMachine::TickPeriod_us);
  EXPECT_EQ(testing::screenPicture(fixture.pc().video()), before);
  EXPECT_EQ(installSettings.completed, 1);
  EXPECT_EQ(textOf(installSettings.portParameter), " /2");

  for (const char* name : {"TALVORN.COM", "TALVTEST.EXE", "README.TXT"}) {
    EXPECT_EQ(fixture.drives.read('C', std::string("TALVORN/") + name),
              std::string("contents of ") + name);
  }
  for (const char* name : {"TALVCOM1.DRV", "TALVCOM2.DRV", "TALVPS2.DRV", "TALVORN.HLP"}) {
    EXPECT_EQ(fixture.drives.read('C', std::string("WINDOWS/SYSTEM/") + name),
              std::string("contents of ") + name);
  }
  EXPECT_EQ(fixture.drives.read('C', "AUTOEXEC.BAT").substr(0, 55),
            "SET PATH=C:\\TALVORN;%PATH%\r\nC:\\TALVORN\\TALVORN.COM /2\r\n");
  EXPECT_NE(fixture.drives.read('C', "WINDOWS/SYSTEM.INI").find("mouse.drv=TALVCOM2.DRV\r\n"),
            std::string::npos);
  EXPECT_NE(fixture.drives.read('C', "WINDOWS/SYSTEM/SETUP.INF").find("TALVDEVP = 1:TALVPS2.DRV"),
            std::string::npos);
}

TEST(RunInstallation, WithoutWindowsLeavesItsFilesAlone) {
  RunFixture fixture;
  installSettings.forWindows = 0;
  installSettings.port = PortPs2;
  installSettings.portDigit = {'3', '\0'};
  int barAtPause = 0;
  fixture.pc().thenAction([&] { barAtPause = fullBarCells(fixture.pc()); });
  runInstallation();
  EXPECT_EQ(copies(fixture.seen), (std::vector<Seen>{
                                      {"A:\\TALVORN.COM", 3},
                                      {"A:\\TALVTEST.EXE", 6},
                                      {"A:\\README.TXT", 10},
                                  }));
  EXPECT_EQ(barAtPause, 30);
  EXPECT_EQ(textOf(installSettings.portParameter), "");
  EXPECT_EQ(installSettings.completed, 1);
  EXPECT_EQ(fixture.drives.read('C', "AUTOEXEC.BAT").substr(0, 52),
            "SET PATH=C:\\TALVORN;%PATH%\r\nC:\\TALVORN\\TALVORN.COM\r\n");
  EXPECT_EQ(fixture.drives.read('C', "WINDOWS/SYSTEM.INI"), "[boot]\r\nmouse.drv=mouse.drv\r\n");
  EXPECT_FALSE(fixture.drives.exists('C', "WINDOWS/SYSTEM.BAK"));
  EXPECT_FALSE(fixture.drives.exists('C', "WINDOWS/SYSTEM/TALVCOM1.DRV"));
}

TEST(RunInstallation, WithNoFilesShowsFiveTenAndAHundred) {
  RunFixture fixture;
  manifest.dosFileCount = 0;
  manifest.windowsFileCount = 0;
  installSettings.port = PortCom1;
  installSettings.portDigit = {'1', '\0'};
  int barAtPause = 0;
  fixture.pc().thenAction([&] { barAtPause = fullBarCells(fixture.pc()); });
  runInstallation();
  EXPECT_TRUE(copies(fixture.seen).empty());
  EXPECT_EQ(barAtPause, 30);
  EXPECT_EQ(textOf(installSettings.portParameter), " /1");
  EXPECT_EQ(installSettings.completed, 1);
}

// The installer's disk gone in the middle of the copies (a floppy ejected):
// the run fails, names every file from there on, and C: is as it was.
TEST(RunInstallation, TheDiskGoneDuringTheCopiesIsUndone) {
  RunFixture bench;
  const std::string autoexec = bench.drives.read('C', "AUTOEXEC.BAT");
  const std::string systemIni = bench.drives.read('C', "WINDOWS/SYSTEM.INI");
  const std::string setupInf = bench.drives.read('C', "WINDOWS/SYSTEM/SETUP.INF");
  bench.onOpen = [&](std::string_view path) {
    if (path != "A:\\TALVTEST.EXE") return;
    for (const char* name : {"TALVORN.COM", "TALVTEST.EXE", "README.TXT", "TALVCOM1.DRV",
                             "TALVCOM2.DRV", "TALVPS2.DRV", "TALVORN.HLP", "INSTALL.EXE"}) {
      bench.drives.remove('A', name);
    }
  };
  const InstallationOutcome outcome = runInstallation();
  EXPECT_EQ(installSettings.completed, 0);
  EXPECT_EQ(outcome.notInstalled,
            (std::vector<std::string>{
                "C:\\TALVORN\\TALVTEST.EXE", "C:\\TALVORN\\README.TXT",
                "C:\\WINDOWS\\SYSTEM\\TALVCOM1.DRV", "C:\\WINDOWS\\SYSTEM\\TALVCOM2.DRV",
                "C:\\WINDOWS\\SYSTEM\\TALVPS2.DRV", "C:\\WINDOWS\\SYSTEM\\TALVORN.HLP"}));
  for (std::size_t i = 0; i < outcome.notInstalled.size(); ++i) {
    EXPECT_EQ(outcome.reasons[i], platform::DosError::FileNotFound) << outcome.notInstalled[i];
  }
  EXPECT_TRUE(outcome.notRestored.empty());
  EXPECT_FALSE(outcome.journalKept);
  EXPECT_EQ(bench.drives.read('C', "AUTOEXEC.BAT"), autoexec);
  EXPECT_EQ(bench.drives.read('C', "WINDOWS/SYSTEM.INI"), systemIni);
  EXPECT_EQ(bench.drives.read('C', "WINDOWS/SYSTEM/SETUP.INF"), setupInf);
  // The driver copied before the disk went is gone with the rest of the
  // run; no journal, backup or temporary is left.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bench.drives.drive('C')))
    left.push_back(std::filesystem::relative(entry.path(), bench.drives.drive('C')).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"AUTOEXEC.BAT", "TALVORN", "WINDOWS", "WINDOWS/SYSTEM",
                                            "WINDOWS/SYSTEM.INI", "WINDOWS/SYSTEM/SETUP.INF"}));
}

// Steps that fail do not stop the run: with no AUTOEXEC.BAT, no Windows files
// and a missing source file every step still runs and the bar fills, but the
// run is not taken as completed.
TEST(RunInstallation, GoesOnWhateverEachStepAchieved) {
  FlowDrives drives;
  drives.write('A', "TALVORN.COM", "driver");
  drives.drive('C');
  FlowMachine machine(drives);
  const EventsRunning events;
  storeText(installSettings.sourceDirectory, "A:");
  storeText(installSettings.windowsDirectory, "C:\\NOWIN");
  storeText(installSettings.dosDirectory, "C:\\NODIR");
  installSettings.port = PortCom1;
  installSettings.forWindows = 1;
  storeText(manifest.dosFiles[0], "MISSING.COM");
  storeText(manifest.dosFiles[1], "TALVORN.COM");
  manifest.dosFileCount = 2;
  storeText(manifest.dosDriver, "TALVORN.COM");
  storeText(manifest.windowsDriver[0], "TALVCOM1.DRV");
  int barAtPause = 0;
  machine.pc().thenAction([&] { barAtPause = fullBarCells(machine.pc()); });
  const InstallationOutcome outcome = runInstallation();
  // Every step ran and the bar filled, but the run does not claim success:
  // it names each file it could not install, and puts AUTOEXEC.BAT back.
  EXPECT_EQ(barAtPause, 30);
  EXPECT_EQ(installSettings.completed, 0);
  EXPECT_EQ(outcome.notInstalled,
            (std::vector<std::string>{"C:\\NOWIN\\SYSTEM.INI", "C:\\NODIR\\MISSING.COM",
                                      "C:\\NODIR\\TALVORN.COM"}));
  EXPECT_TRUE(outcome.notRestored.empty());
  EXPECT_FALSE(drives.exists('C', "AUTOEXEC.BAT"));
}

// A failed step anywhere puts back every boot file the run rewrote, byte for
// byte, and the success is not claimed.
TEST(RunInstallation, AFailedCopyPutsTheBootFilesBack) {
  FlowDrives drives;
  drives.write('A', "TALVORN.COM", "driver");
  const std::string autoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n\x1a";
  const std::string systemIni = "[boot]\r\nmouse.drv=mouse.drv\r\n";
  const std::string setupInf = "[pointing.device]\r\nx=1\r\n";
  drives.write('C', "AUTOEXEC.BAT", autoexec);
  drives.write('C', "AUTOEXEC.BAK", "an earlier backup\r\n");
  drives.write('C', "WINDOWS/SYSTEM.INI", systemIni);
  drives.write('C', "WINDOWS/SYSTEM/SETUP.INF", setupInf);
  drives.makeDirectory('C', "TALVORN");
  FlowMachine machine(drives);
  const EventsRunning events;
  storeText(installSettings.sourceDirectory, "A:");
  storeText(installSettings.windowsDirectory, "C:\\WINDOWS");
  storeText(installSettings.dosDirectory, "C:\\TALVORN");
  installSettings.port = PortCom2;
  installSettings.forWindows = 1;
  storeText(manifest.dosFiles[0], "TALVORN.COM");
  storeText(manifest.windowsFiles[0], "TALV2.DRV");  // not on the disk
  manifest.dosFileCount = 1;
  manifest.windowsFileCount = 1;
  storeText(manifest.dosDriver, "TALVORN.COM");
  storeText(manifest.windowsDriver[1], "TALV2.DRV");
  const InstallationOutcome outcome = runInstallation();
  EXPECT_EQ(installSettings.completed, 0);
  EXPECT_EQ(outcome.notInstalled, (std::vector<std::string>{"C:\\WINDOWS\\SYSTEM\\TALV2.DRV"}));
  EXPECT_EQ(drives.read('C', "AUTOEXEC.BAT"), autoexec);
  EXPECT_EQ(drives.read('C', "WINDOWS/SYSTEM.INI"), systemIni);
  EXPECT_EQ(drives.read('C', "WINDOWS/SYSTEM/SETUP.INF"), setupInf);
  EXPECT_FALSE(drives.exists('C', "AUTOEXEC.NEW"));
  EXPECT_FALSE(drives.exists('C', "WINDOWS/SYSTEM.NEW"));
  // Undone by renames: the earlier backup is the user's own again, and the
  // copy that did succeed is gone with the rest of the run.
  EXPECT_EQ(drives.read('C', "AUTOEXEC.BAK"), "an earlier backup\r\n");
  EXPECT_FALSE(drives.exists('C', "WINDOWS/SYSTEM.BAK"));
  EXPECT_FALSE(drives.exists('C', "TALVORN/TALVORN.COM"));
  EXPECT_FALSE(drives.exists('C', "INSTALL.JNL"));
}

}  // namespace
}  // namespace install

namespace install {
namespace {

// One DOS driver, PS/2, no Windows: the smallest run that copies a file.
void setUpDriverRun(std::string_view sourceDirectory) {
  storeText(installSettings.sourceDirectory, sourceDirectory);
  storeText(installSettings.dosDirectory, "C:\\TALVORN");
  installSettings.port = PortPs2;
  installSettings.forWindows = 0;
  storeText(manifest.dosFiles[0], "TALVORN.COM");
  manifest.dosFileCount = 1;
  storeText(manifest.dosDriver, "TALVORN.COM");
}

// Two DOS names that reach one host file: the copy is that file already, and
// writing it would cut the disk's own driver.
TEST(RunInstallation, ACopyNeverCutsItsOwnSource) {
  const std::string driver(5000, 'd');
  const struct {
    const char* what;
    const char* sourceDirectory;
    std::function<void(FlowDrives&)> layOut;
  } cases[] = {
      {"the disk unpacked into C:\\TALVORN and mapped as A:", "A:",
       [&](FlowDrives& d) {
         d.write('C', "TALVORN/TALVORN.COM", driver);
         d.settings.drives[0].hostDirectory = d.path('C', "TALVORN").string();
       }},
      {"A: and C: on one folder", "A:\\TALVORN",
       [&](FlowDrives& d) {
         d.write('C', "TALVORN/TALVORN.COM", driver);
         d.settings.drives[0].hostDirectory = d.drive('C').string();
       }},
      {"an in-drive link to the disk's folder", "A:",
       [&](FlowDrives& d) {
         d.write('C', "DISK/TALVORN.COM", driver);
         std::filesystem::create_directory_symlink("DISK", d.path('C', "TALVORN"));
         d.settings.drives[0].hostDirectory = d.path('C', "DISK").string();
       }},
      {"a hard link left by an earlier installation", "A:",
       [&](FlowDrives& d) {
         d.write('A', "TALVORN.COM", driver);
         d.makeDirectory('C', "TALVORN");
         std::filesystem::create_hard_link(d.path('A', "TALVORN.COM"),
                                           d.path('C', "TALVORN/TALVORN.COM"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDrives drives;
    drives.drive('A');
    drives.drive('C');
    c.layOut(drives);
    FlowMachine machine(drives);
    const EventsRunning events;
    setUpDriverRun(c.sourceDirectory);
    const InstallationOutcome outcome = runInstallation();
    EXPECT_EQ(installSettings.completed, 1) << ::testing::PrintToString(outcome.notInstalled);
    EXPECT_EQ(drives.read('C', "TALVORN/TALVORN.COM"), driver);
  }
}

// Nothing outside the drives changes, and no planted name redirects a write:
// every file is written new and put in place by name.
TEST(RunInstallation, WritesNeverReachAFileThroughALink) {
  FlowDrives drives;
  drives.write('A', "TALVORN.COM", "new driver");
  drives.write('C', "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  drives.write('C', "KEEP.TXT", "the user's own file");
  drives.makeDirectory('C', "TALVORN");
  const std::filesystem::path outside = drives.outside() / "outside.txt";
  { std::ofstream(outside) << "outside the drives"; }
  std::filesystem::create_hard_link(outside, drives.path('C', "TALVORN/TALVORN.COM"));
  std::filesystem::create_hard_link(outside, drives.path('C', "TALVORN/TALVORN.$$$"));
  std::filesystem::create_symlink("KEEP.TXT", drives.path('C', "AUTOEXEC.NEW"));
  FlowMachine machine(drives);
  const EventsRunning events;
  setUpDriverRun("A:");
  runInstallation();
  EXPECT_EQ(installSettings.completed, 1);
  std::ifstream kept(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "outside the drives");
  EXPECT_EQ(drives.read('C', "KEEP.TXT"), "the user's own file");
  EXPECT_EQ(drives.read('C', "TALVORN/TALVORN.COM"), "new driver");
  EXPECT_NE(drives.read('C', "AUTOEXEC.BAT").find("C:\\TALVORN\\TALVORN.COM"), std::string::npos);
}

// What keeps a step from its job is told, and the machine is left as it was.
TEST(RunInstallation, FailuresThatLookedLikeSuccess) {
  const struct {
    const char* what;
    std::function<void(FlowDrives&)> layOut;
    std::vector<std::string> notInstalled;
  } cases[] = {
      {"an old read-only driver in the DOS directory",
       [](FlowDrives& d) {
         d.write('C', "TALVORN/TALVORN.COM", "old driver");
         std::filesystem::permissions(d.path('C', "TALVORN/TALVORN.COM"),
                                      std::filesystem::perms::owner_read);
       },
       {"C:\\TALVORN\\TALVORN.COM"}},
      {"no AUTOEXEC.BAT and a stale read-only AUTOEXEC.NEW",
       [](FlowDrives& d) {
         d.remove('C', "AUTOEXEC.BAT");
         d.write('C', "AUTOEXEC.NEW", "stale");
         std::filesystem::permissions(d.path('C', "AUTOEXEC.NEW"),
                                      std::filesystem::perms::owner_read);
       },
       {"C:\\AUTOEXEC.BAT"}},
      // A file DOS can't hold (4 GiB or more, sparse here) is never cut short.
      {"a driver of 4 GiB",
       [](FlowDrives& d) {
         std::filesystem::resize_file(d.path('A', "TALVORN.COM"), std::uintmax_t{1} << 32);
       },
       {"C:\\TALVORN\\TALVORN.COM"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDrives drives;
    drives.write('A', "TALVORN.COM", "new driver");
    drives.write('C', "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    drives.makeDirectory('C', "TALVORN");
    c.layOut(drives);
    const bool hadAutoexec = drives.exists('C', "AUTOEXEC.BAT");
    FlowMachine machine(drives);
    const EventsRunning events;
    setUpDriverRun("A:");
    const InstallationOutcome outcome = runInstallation();
    EXPECT_EQ(installSettings.completed, 0);
    EXPECT_EQ(outcome.notInstalled, c.notInstalled);
    EXPECT_TRUE(outcome.notRestored.empty());
    EXPECT_EQ(drives.exists('C', "AUTOEXEC.BAT"), hadAutoexec);
    if (hadAutoexec) {
      EXPECT_EQ(drives.read('C', "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
    }
    EXPECT_FALSE(drives.exists('C', "TALVORN/TALVORN.$$$"));
  }
}

}  // namespace
}  // namespace install
