#include "install/flow/target_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/flow/tests/flow_machine.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"

namespace install {
namespace {

using testing::EventsRunning;
using testing::FlowMachine;
using testing::FlowMachineOptions;
using testing::TempDrives;

TEST(NameRule, CountsComponentsAndBackslashes) {
  const struct {
    std::string_view directory;
    bool breaks;
  } cases[] = {
      {"C:\\TALVORN", false},
      {"C:\\12345678", false},
      {"C:\\123456789", true},
      {"C:\\TALVORN.DIR", true},  // 11 characters: the dot and extension count
      {"C:\\TALV.DIR", false},
      {"C:TALVORN", true},  // relative to drive C's current directory
      {"C:TALVO", true},
      {"C:\\\\TALVORN", true},
      {"C:\\A\\\\B", true},
      {"\\\\", true},
      {"C:\\A\\B\\C\\D\\E\\F\\G", false},
      // Only full paths: relative ones would make AUTOEXEC.BAT drop every line
      // that holds their text, and start the driver from nowhere at boot.
      {"TALVORN", true},
      {"\\TALVORN", true},
      {"C", true},
      {"..\\X", true},
      {"C:\\..", true},
      {"C:\\TALVORN\\..\\DOS", true},
      {"C:\\.", true},
      {"C:\\.HIDDEN", true},
      {"C:\\TALV..", true},
      {"c:\\talvorn", false},
      {"C:\\TALV.D", false},
      {"C:\\TALVORN\\", true},  // still a trailing backslash after the one dropped
      {"C:", true},             // a drive's root
      {"D:", true},
      {"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(breaksNameRule(c.directory), c.breaks) << c.directory;
  }
}

TEST(FloppyRule, RefusesFloppyDrivesAndDrivelessPathsFromAFloppy) {
  const struct {
    std::string_view directory;
    std::string_view source;
    bool breaks;
  } cases[] = {
      {"A:\\TALVORN", "C:\\DRV", true}, {"B:", "C:", true},
      {"C:\\TALVORN", "A:", false},     {"\\TALVORN", "A:", true},
      {"\\TALVORN", "B:", true},        {"\\TALVORN", "C:\\DRV", false},
      {"TALVORN", "A:", true},          {"a:\\TALVORN", "C:", false},  // upper case only
      {"\\TALVORN", "", false},         {"D:\\X", "B:", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(breaksFloppyRule(c.directory, c.source), c.breaks)
        << c.directory << " from " << c.source;
  }
}

TEST(DriveNumberOf, TakesTheLetterBeforeAColon) {
  EXPECT_EQ(driveNumberOf("A:\\X"), 1);
  EXPECT_EQ(driveNumberOf("C:\\TALVORN"), 3);
  EXPECT_EQ(driveNumberOf("Z:"), 26);
  EXPECT_EQ(driveNumberOf("\\TALVORN"), 0);
  EXPECT_EQ(driveNumberOf("TALVORN"), 0);
}

TEST(IsMissingPath, MapsTheNotFoundReasons) {
  using platform::DosError;
  for (const DosError e : {DosError::FileNotFound, DosError::PathNotFound, DosError::InvalidDrive,
                           DosError::NoMoreFiles}) {
    EXPECT_TRUE(isMissingPath(e)) << static_cast<int>(e);
  }
  for (const DosError e :
       {DosError::None, DosError::AccessDenied, DosError::WriteFault, DosError::TooManyOpenFiles}) {
    EXPECT_FALSE(isMissingPath(e)) << static_cast<int>(e);
  }
}

struct CheckOutcome {
  std::uint8_t accepted = 0;
  std::string screen;  // what stood on the screen while the warning waited
};

// Runs a check with the interface up; a warning box is captured and dismissed
// with a key.
CheckOutcome runCheck(FlowMachine& machine, std::uint8_t (*check)()) {
  CheckOutcome outcome;
  machine.pc().thenAction([&] { outcome.screen = machine.pc().screenText(); });
  machine.pc().thenKey(testing::EnterKey);
  outcome.accepted = check();
  return outcome;
}

TEST(CheckDosDirectory, RunsTheTestsInOrderWithTheirWarnings) {
  const struct {
    const char* what;
    std::string typed;
    std::string source = "A:";
    std::vector<std::string> hostDirectories{};  // on C:
    std::optional<std::uint64_t> freeCap = std::nullopt;
    std::uint32_t totalBytes = 8000;
    std::string_view warning = {};
    std::string_view checked = {};  // dosDirectory afterwards
    std::string_view created = {};  // host directory on C: that must exist afterwards
  } cases[] = {
      {"plain", "C:\\TALVORN", "A:", {}, {}, 8000, {}, "C:\\TALVORN", "TALVORN"},
      {"trailing backslash", "C:\\TALVORN\\", "A:", {}, {}, 8000, {}, "C:\\TALVORN", "TALVORN"},
      {"floppy A", "A:\\TALVORN", "C:\\DRV", {}, {}, 8000, FloppyWarning, "A:\\TALVORN"},
      {"floppy B root", "B:", "C:\\DRV", {}, {}, 8000, FloppyWarning, "B:"},
      {"no drive, from a floppy", "\\TALVORN", "A:", {}, {}, 8000, FloppyWarning, "\\TALVORN"},
      // Not a full path: refused before anything is made.
      {"no drive, from C", "\\TALVORN", "C:\\DRV", {}, {}, 8000, NameWarning, "\\TALVORN"},
      {"a bare name", "TALVORN", "C:\\DRV", {}, {}, 8000, NameWarning, "TALVORN"},
      {"a parent step",
       "C:\\TALVORN\\..\\DOS",
       "A:",
       {"TALVORN"},
       {},
       8000,
       NameWarning,
       "C:\\TALVORN\\..\\DOS"},
      {"eight characters", "C:\\12345678", "A:", {}, {}, 8000, {}, "C:\\12345678", "12345678"},
      {"nine characters", "C:\\123456789", "A:", {}, {}, 8000, NameWarning, "C:\\123456789"},
      {"extension counts", "C:\\TALVORN.DIR", "A:", {}, {}, 8000, NameWarning, "C:\\TALVORN.DIR"},
      {"drive counts", "C:TALVORN", "A:", {}, {}, 8000, NameWarning, "C:TALVORN"},
      {"double backslash", "C:\\\\TALVORN", "A:", {}, {}, 8000, NameWarning, "C:\\\\TALVORN"},
      {"trailing double backslash",
       "C:\\TALVORN\\\\",
       "A:",
       {},
       {},
       8000,
       NameWarning,
       "C:\\TALVORN\\"},
      // A drive's root would make the AUTOEXEC.BAT rewrite drop every line
      // that names the drive.
      {"drive root", "C:\\", "A:", {}, {}, 8000, NameWarning, "C:"},
      {"bare drive", "C:", "A:", {}, {}, 8000, NameWarning, "C:"},
      {"empty", "", "C:\\DRV", {}, {}, 8000, NameWarning, ""},
      {"root of the current drive", "\\", "C:\\DRV", {}, {}, 8000, NameWarning, ""},
      {"missing parent",
       "C:\\MISSING\\TALVORN",
       "A:",
       {},
       {},
       8000,
       CreateWarning,
       "C:\\MISSING\\TALVORN"},
      {"unmapped drive", "X:\\TALVORN", "A:", {}, {}, 8000, CreateWarning, "X:\\TALVORN"},
      {"existing directory",
       "C:\\TALVORN",
       "A:",
       {"TALVORN"},
       {},
       8000,
       {},
       "C:\\TALVORN",
       "TALVORN"},
      {"existing parent",
       "C:\\DRIVERS\\TALVORN",
       "A:",
       {"DRIVERS"},
       {},
       8000,
       {},
       "C:\\DRIVERS\\TALVORN",
       "DRIVERS/TALVORN"},
      {"room exactly", "C:\\TALVORN", "A:", {}, 123456, 123456, {}, "C:\\TALVORN", "TALVORN"},
      // The directory stays although the space test refuses.
      {"one byte short",
       "C:\\TALVORN",
       "A:",
       {},
       123455,
       123456,
       SpaceWarning,
       "C:\\TALVORN",
       "TALVORN"},
      {"no room at all", "C:\\TALVORN", "A:", {}, 0, 8000, SpaceWarning, "C:\\TALVORN", "TALVORN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDrives drives;
    drives.drive('A');
    drives.drive('C');
    for (const std::string& dir : c.hostDirectories) drives.makeDirectory('C', dir);
    drives.settings.drives[2].freeBytesCap = c.freeCap;
    FlowMachineOptions options;
    options.programFile = std::nullopt;
    options.currentDirectory = {'C', ""};
    FlowMachine machine(drives, options);
    const EventsRunning events;
    storeText(installSettings.sourceDirectory, c.source);
    storeText(installSettings.dosDirectory, c.typed);
    manifest.totalBytes = c.totalBytes;

    const CheckOutcome outcome = runCheck(machine, &checkDosDirectory);
    EXPECT_EQ(outcome.accepted, c.warning.empty() ? 1 : 0);
    if (c.warning.empty()) {
      EXPECT_EQ(outcome.screen.find(" Warning "), std::string::npos) << outcome.screen;
    } else {
      EXPECT_NE(outcome.screen.find(" Warning "), std::string::npos) << outcome.screen;
      EXPECT_NE(outcome.screen.find(c.warning), std::string::npos) << outcome.screen;
    }
    EXPECT_EQ(textOf(installSettings.dosDirectory), c.checked);
    if (!c.created.empty()) {
      EXPECT_TRUE(drives.exists('C', c.created)) << c.created;
    }
    if (c.warning == FloppyWarning || c.warning == NameWarning) {
      // Refused before creation: C: holds only what the case laid out.
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& e :
           std::filesystem::directory_iterator(drives.drive('C'))) {
        ++entries;
      }
      EXPECT_EQ(entries, c.hostDirectories.size());
    }
  }
}

// "Access denied" is what an existing name gives: a plain file of that name
// is no directory to install into, nor is a path through it.
TEST(CheckDosDirectory, RefusesAPlainFileWhereTheDirectoryShouldBe) {
  for (const std::string_view typed : {"C:\\TALVORN", "C:\\TALVORN\\SUB"}) {
    SCOPED_TRACE(typed);
    TempDrives drives;
    drives.drive('A');
    drives.write('C', "TALVORN", "a plain file");
    FlowMachine machine(drives);
    const EventsRunning events;
    storeText(installSettings.sourceDirectory, "A:");
    storeText(installSettings.dosDirectory, typed);
    manifest.totalBytes = 8000;
    const CheckOutcome outcome = runCheck(machine, &checkDosDirectory);
    EXPECT_EQ(outcome.accepted, 0);
    EXPECT_NE(outcome.screen.find(CreateWarning), std::string::npos) << outcome.screen;
    EXPECT_EQ(drives.read('C', "TALVORN"), "a plain file");
  }
}

TEST(CheckWindowsDirectory, WantsASystemIni) {
  const struct {
    std::string typed;
    std::string_view systemIni;  // host path on C:, empty for none
    bool accepted;
    std::string_view checked;
  } cases[] = {
      {"C:\\WINDOWS", "WINDOWS/SYSTEM.INI", true, "C:\\WINDOWS"},
      {"C:\\WINDOWS\\", "WINDOWS/SYSTEM.INI", true, "C:\\WINDOWS"},
      {"C:\\WINDOWS", "WINDOWS/system.ini", true, "C:\\WINDOWS"},
      {"C:\\WINDOWS", "", false, "C:\\WINDOWS"},
      {"C:\\WIN31", "WINDOWS/SYSTEM.INI", false, "C:\\WIN31"},
      // DOS refuses the empty name between the two backslashes.
      {"C:\\WINDOWS\\\\", "WINDOWS/SYSTEM.INI", false, "C:\\WINDOWS\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDrives drives;
    drives.drive('A');
    drives.makeDirectory('C', "WINDOWS");
    if (!c.systemIni.empty()) drives.write('C', c.systemIni, "[boot]\r\n");
    FlowMachine machine(drives);
    const EventsRunning events;
    storeText(installSettings.windowsDirectory, c.typed);
    const CheckOutcome outcome = runCheck(machine, &checkWindowsDirectory);
    EXPECT_EQ(outcome.accepted, c.accepted ? 1 : 0);
    EXPECT_EQ(outcome.screen.find(WindowsWarning) != std::string::npos, !c.accepted)
        << outcome.screen;
    EXPECT_EQ(textOf(installSettings.windowsDirectory), c.checked);
  }
}

TEST(FreeDiskBytes, MultipliesTheClusterFormWithoutWrapping) {
  TempDrives drives;
  drives.drive('A');
  drives.drive('C');
  drives.settings.drives[2].freeBytesCap = 5'000'000'000ull;  // past 32 bits
  drives.drive('D');
  drives.settings.drives[3].freeBytesCap = 77'777;
  FlowMachineOptions options;
  options.currentDirectory = {'D', ""};
  FlowMachine machine(drives, options);
  EXPECT_EQ(freeDiskBytes(3), 5'000'000'000ull);
  EXPECT_EQ(freeDiskBytes(4), 77'777u);
  EXPECT_EQ(freeDiskBytes(0), 77'777u);  // the current drive
  EXPECT_EQ(freeDiskBytes(24), 0u);      // X: is not mapped
}

}  // namespace
}  // namespace install
