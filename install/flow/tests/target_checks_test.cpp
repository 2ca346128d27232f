/*
 * Checks the rules a target directory must pass and the warnings shown when it fails. The first
 * tests call the rule functions directly with texts and error codes. Those for checkDosDirectory
 * and checkWindowsDirectory lay out simulated drives, put the typed path into the global
 * installSettings and go through runCheck, which captures and closes a warning. They then compare
 * the result, the warning, the path left in the settings and, for the DOS directory, what was made
 * on the drive. Free space is set through a cap and a cluster size for each drive.
 */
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
using testing::FlowDrives;
using testing::FlowMachine;
using testing::FlowMachineOptions;

// A valid path is a drive, a colon, a backslash and components of at most eight characters, dot
// and extension included: TALV.DIR has eight and passes, TALVORN.DIR has eleven and fails. The
// texts stand as they are after the caller has dropped one trailing backslash, so a root arrives
// as "C:".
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

// A path that names its drive is judged by that drive alone, so D:\X is fine even from B:. Without
// a drive the source decides: \TALVORN is refused from A: or B: and passes from C:\DRV or an empty
// source. The compare knows capital letters only, so the text has to be in upper case before this
// rule is asked.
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

// A counts as 1 and Z as 26, while 0 stands for a path without a drive. These are the numbers
// freeDiskBytes takes, where 0 means the current drive.
TEST(DriveNumberOf, TakesTheLetterBeforeAColon) {
  EXPECT_EQ(driveNumberOf("A:\\X"), 1);
  EXPECT_EQ(driveNumberOf("C:\\TALVORN"), 3);
  EXPECT_EQ(driveNumberOf("Z:"), 26);
  EXPECT_EQ(driveNumberOf("\\TALVORN"), 0);
  EXPECT_EQ(driveNumberOf("TALVORN"), 0);
}

// Separates "there is nothing there" from real failures. Access denied has to stay out of the
// first group, because it can mean that the name exists.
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

// Carries the result of a check and the text of the screen back to the test, since the warning box
// is already closed by the time the check returns.
struct CheckOutcome {
  std::uint8_t accepted = 0;
  std::string screen;  // what stood on the screen while the warning waited
};

// Runs a check with the interface up; a warning box is captured and dismissed
// with a key.
CheckOutcome runCheck(FlowMachine& machine, std::uint8_t (*check)()) {
  CheckOutcome outcome;
  // Capture and key are queued before the check starts, because a warning blocks inside it until a
  // key arrives. The order keeps the box on the screen for the capture.
  machine.pc().thenAction([&] { outcome.screen = machine.pc().screenText(); });
  machine.pc().thenKey(testing::EnterKey);
  outcome.accepted = check();
  return outcome;
}

// The rows also fix the order of the tests: floppy, name, creation, space. "B:" from C:\DRV breaks
// both the floppy and the name rule and must show the floppy warning. A lack of space is found
// after the directory has been made. The path is stored without one trailing backslash even when
// it is refused.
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
    FlowDrives drives;
    drives.drive('A');
    drives.drive('C');
    for (const std::string& dir : c.hostDirectories) drives.makeDirectory('C', dir);
    // The array counts from 0, so drive C is entry 2 here although its DOS drive number is 3.
    drives.settings.drives[2].freeBytesCap = c.freeCap;
    // With clusters of one byte the rounding adds nothing, so 123456 free bytes are enough for
    // 123456 and 123455 are not.
    drives.settings.drives[2].clusterBytes = 1;  // free bytes as they stand
    FlowMachineOptions options;
    options.programFile = std::nullopt;
    // Makes C: the current drive, so a path without a drive that slipped past the rules would end
    // up in the directory counted at the end.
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
    // Compared for refused paths too, because the dialog offers this text again: "C:\TALVORN\\"
    // comes back with one backslash fewer.
    EXPECT_EQ(textOf(installSettings.dosDirectory), c.checked);
    if (!c.created.empty()) {
      EXPECT_TRUE(drives.exists('C', c.created)) << c.created;
    }
    // Both rules must act before anything is written. The parent-step case lays out TALVORN itself
    // and expects one entry; the other cases expect an empty drive.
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

// Each listed file takes whole clusters of the target drive, as DOS allocates
// them: free space that holds the bytes but not the clusters is refused.
TEST(CheckDosDirectory, CountsEachFileInWholeClusters) {
  const struct {
    const char* what;
    std::vector<std::uint32_t> dosSizes;
    std::vector<std::uint32_t> windowsSizes;
    std::uint32_t cluster;
    std::uint64_t freeCap;
    bool accepted;
  } cases[] = {
      // 9602 + 12436 + 308 + 8000 = 30346 bytes; in 2 KB clusters 10240 +
      // 14336 + 2048 + 8000 = 34624. Free space comes in whole clusters.
      {"bytes fit, clusters do not", {9602, 12436, 308}, {}, 2048, 16 * 2048, false},
      {"room for the clusters", {9602, 12436, 308}, {}, 2048, 17 * 2048, true},
      {"1-byte clusters: the bytes", {9602, 12436, 308}, {}, 1, 30346, true},
      {"1-byte clusters, one byte short", {9602, 12436, 308}, {}, 1, 30345, false},
      {"the Windows list counts too", {2048}, {1, 1}, 2048, 6 * 2048, false},
      {"whole files add nothing", {2048, 4096}, {}, 2048, 7 * 2048, true},
      {"an empty file takes none", {0, 1}, {}, 4096, 3 * 4096, true},
      // The bytes needed, but two whole clusters only: the part holds nothing.
      {"a part cluster of free space", {1}, {}, 4096, 4096 + 8000, false},
      {"32 KB clusters", {1, 1}, {32768}, 32768, 4 * 32768, true},
      {"32 KB clusters, one short", {1, 1}, {32768}, 32768, 3 * 32768, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDrives drives;
    drives.drive('A');
    drives.drive('C');
    // The cap need not be a multiple of the cluster. 4096 + 8000 = 12096 free bytes give two whole
    // clusters, 8192 bytes, which is less than the 12096 needed.
    drives.settings.drives[2].freeBytesCap = c.freeCap;
    drives.settings.drives[2].clusterBytes = c.cluster;
    FlowMachine machine(drives);
    const EventsRunning events;
    storeText(installSettings.sourceDirectory, "A:");
    storeText(installSettings.dosDirectory, "C:\\TALVORN");
    // The manifest is global and the lists differ in length, so sizes from the case before would
    // otherwise stay in the later entries and be counted.
    manifest = Manifest{};
    manifest.totalBytes = 8000;
    for (std::size_t i = 0; i < c.dosSizes.size(); ++i) {
      manifest.fileBytes[i] = c.dosSizes[i];
      manifest.totalBytes += c.dosSizes[i];
    }
    for (std::size_t i = 0; i < c.windowsSizes.size(); ++i) {
      // The Windows files take the second half of the array, starting at ManifestListSize. Their
      // sizes go into the total as well, just like those of the DOS files.
      manifest.fileBytes[ManifestListSize + i] = c.windowsSizes[i];
      manifest.totalBytes += c.windowsSizes[i];
    }
    const CheckOutcome outcome = runCheck(machine, &checkDosDirectory);
    EXPECT_EQ(outcome.accepted, c.accepted ? 1 : 0);
    EXPECT_EQ(outcome.screen.find(SpaceWarning) != std::string::npos, !c.accepted)
        << outcome.screen;
  }
}

// "Access denied" is what an existing name gives: a plain file of that name
// is no directory to install into, nor is a path through it.
TEST(CheckDosDirectory, RefusesAPlainFileWhereTheDirectoryShouldBe) {
  // The first path is the file itself, the second leads through it. Both must end in the creation
  // warning, and the file has to keep its contents.
  for (const std::string_view typed : {"C:\\TALVORN", "C:\\TALVORN\\SUB"}) {
    SCOPED_TRACE(typed);
    FlowDrives drives;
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

// An existing directory is not enough: the fourth row has WINDOWS without the file and is refused.
// The lower-case system.ini passes because DOS names ignore case. As with the DOS directory, one
// trailing backslash is dropped from the setting whatever the result.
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
    FlowDrives drives;
    drives.drive('A');
    // Made separately so that the directory is there even in the case without a SYSTEM.INI.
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

// 5000000000 is more than 32 bits can hold; a product cut to 32 bits would read 705032704. It is
// also an exact multiple of 512, so no part cluster is lost and the full figure must come back.
TEST(FreeDiskBytes, MultipliesTheClusterFormWithoutWrapping) {
  FlowDrives drives;
  drives.drive('A');
  drives.drive('C');
  drives.settings.drives[2].freeBytesCap = 5'000'000'000ull;  // past 32 bits
  drives.settings.drives[2].clusterBytes = 512;
  drives.drive('D');
  // A figure unlike that of drive C, so the query for drive 0 shows which drive was really asked.
  drives.settings.drives[3].freeBytesCap = 77'777;
  drives.settings.drives[3].clusterBytes = 1;
  FlowMachineOptions options;
  options.currentDirectory = {'D', ""};
  FlowMachine machine(drives, options);
  EXPECT_EQ(freeDiskBytes(3), 5'000'000'000ull);
  EXPECT_EQ(freeDiskBytes(4), 77'777u);
  EXPECT_EQ(freeDiskBytes(0), 77'777u);  // the current drive
  // An unmapped drive reports no room instead of an error, so a space test on it would refuse.
  EXPECT_EQ(freeDiskBytes(24), 0u);      // X: is not mapped
}

}  // namespace
}  // namespace install
