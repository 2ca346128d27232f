/*
 * Exercises the start of an install from outside: drives are laid out as host files, a machine is
 * built over them, startInstaller() runs, and the tests read what it left in the global records
 * installSettings and manifest, or how it ended the program. Drives, files and options are set up
 * before the machine, and the machine before the call. The rule that cuts a path down to its
 * directory is tested alone first, because the source and Windows directories are expected in the
 * form it yields: no trailing backslash, and only the drive and colon for a root.
 */
#include "install/flow/installer_start.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "install/flow/tests/flow_machine.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"

namespace install {
namespace {

using testing::FlowDrives;
using testing::FlowMachine;
using testing::FlowMachineOptions;

constexpr std::string_view OneFileManifest = "[dos.drv]\r\nTALVORN.COM\r\n";

// The backslash itself goes too, so a file at a root gives "A:" and not "A:\". With two leading
// backslashes the last one is at index 1 and the first is kept; a single one at index 0 gives the
// same empty result as a path with no backslash.
TEST(DirectoryOfPath, CutsJustBeforeTheLastBackslash) {
  const struct {
    std::string_view path;
    std::string_view directory;
  } cases[] = {
      {"A:\\INSTALL.EXE", "A:"},
      {"C:\\DRV\\INSTALL.EXE", "C:\\DRV"},
      {"C:\\WINDOWS\\WIN.COM", "C:\\WINDOWS"},
      {"C:\\WIN.COM", "C:"},
      {"INSTALL.EXE", ""},
      {"\\INSTALL.EXE", ""},  // index 0 is never looked at
      {"\\\\INSTALL.EXE", "\\"},
      {"C:\\A\\B\\", "C:\\A\\B"},
      {"C:WIN.COM", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directoryOfPath(c.path), c.directory) << "path " << c.path;
  }
}

// Where the installer lives decides where INSTALL.INF is read from.
TEST(StartInstaller, ReadsTheManifestFromItsOwnDirectory) {
  const struct {
    const char* what;
    // With no value the program lies on none of the drives, and the current directory is then
    // expected as the installer's own.
    std::optional<std::pair<char, std::string>> programFile;
    std::pair<char, std::string> currentDirectory;
    char manifestDrive;
    std::string manifestDirectory;  // host path on that drive
    // Expected in DOS form and upper case, even where the host names are lower case. The longest
    // case is 2 characters for "C:" plus 9 for each of three parts with its backslash, 29 in all,
    // which is the most that is accepted.
    std::string_view sourceDirectory;
  } cases[] = {
      {"floppy root", {{'A', "INSTALL.EXE"}}, {'C', ""}, 'A', "", "A:"},
      {"directory on C", {{'C', "DRV/INSTALL.EXE"}}, {'A', ""}, 'C', "DRV", "C:\\DRV"},
      {"lower-case host names",
       {{'C', "drv/setup/install.exe"}},
       {'A', ""},
       'C',
       "drv/setup",
       "C:\\DRV\\SETUP"},
      {"program off the drives, run from A:", std::nullopt, {'A', ""}, 'A', "", "A:"},
      {"program off the drives, run from C:\\SETUP",
       std::nullopt,
       {'C', "SETUP"},
       'C',
       "SETUP",
       "C:\\SETUP"},
      {"29 characters",
       {{'C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/INSTALL.EXE"}},
       {'A', ""},
       'C',
       "AAAAAAAA/BBBBBBBB/CCCCCCCC",
       "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDrives drives;
    drives.drive('A');
    drives.drive('C');
    // At a root there must be no leading slash, so the separator is added only after a directory
    // that has a name.
    const std::string dir = c.manifestDirectory.empty() ? "" : c.manifestDirectory + "/";
    drives.write(c.manifestDrive, dir + "INSTALL.INF", OneFileManifest);
    drives.write(c.manifestDrive, dir + "TALVORN.COM", std::string(1234, 'x'));
    if (c.programFile) drives.write(c.programFile->first, c.programFile->second, "MZ");
    FlowMachineOptions options;
    options.programFile = c.programFile;
    options.currentDirectory = c.currentDirectory;
    FlowMachine machine(drives, options);

    ::testing::internal::CaptureStdout();
    startInstaller();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Reading INSTALL.INF ....\n");
    EXPECT_EQ(textOf(installSettings.sourceDirectory), c.sourceDirectory);
    EXPECT_EQ(manifest.dosFileCount, 1);
    // A fixed 8000 bytes is part of the total on top of the listed files; an empty manifest
    // already counts 8000. Here 1234 + 8000 gives 9234.
    EXPECT_EQ(manifest.totalBytes, 1234u + 8000u);
  }
}

TEST(StartInstallerDeathTest, RefusesAnInstallerDirectoryTooLongForItsSlot) {
  FlowDrives drives;
  drives.drive('A');
  // 30 characters: one more than the slot holds.
  const std::string dir = "AAAAAAAA/BBBBBBBB/CCCCCCC/D";
  drives.write('C', dir + "/INSTALL.EXE", "MZ");
  // With a readable manifest in place, the path length is the reason left for ending. A missing
  // manifest would end with status 0 and another message.
  drives.write('C', dir + "/INSTALL.INF", OneFileManifest);
  FlowMachineOptions options;
  options.programFile = {{'C', dir + "/INSTALL.EXE"}};
  FlowMachine machine(drives, options);
  EXPECT_PROGRAM_END(
      startInstaller(), 1,
      "INSTALL cannot run from a directory with a path longer than 29 characters.\n");
}

// The expected output has no "Reading INSTALL.INF" line, so that line may be printed only once the
// manifest has been found.
TEST(StartInstallerDeathTest, EndsWithStatusZeroWhenTheManifestIsMissing) {
  FlowDrives drives;
  drives.drive('C');
  drives.write('A', "INSTALL.EXE", "MZ");
  FlowMachine machine(drives);
  EXPECT_PROGRAM_END(startInstaller(), 0,
                     "INSTALL files missing. Run INSTALL from original disk.\n");
}

// Where WIN.COM lies (host paths on C:, or on A: for the current directory),
// the DOS PATH and the current directory, against the Windows directory found.
TEST(StartInstaller, FindsTheWindowsDirectoryByWinCom) {
  const struct {
    const char* what;
    std::vector<std::pair<char, std::string>> winComs;
    std::optional<std::string> dosPath;
    std::pair<char, std::string> currentDirectory;
    // The current directory is tried first, then the PATH entries from left to right, and
    // C:\WINDOWS is the answer when none yields a directory that fits. This field takes 30
    // characters, one more than the 29 allowed for the source directory. An entry ending in a
    // slash gets no backslash added, so the last backslash in "C:\WINDOWS/WIN.COM" is the one
    // after the drive and "C:" is left.
    std::string_view windowsDirectory;
  } cases[] = {
      {"on the PATH", {{'C', "WINDOWS"}}, "C:\\DOS;C:\\WINDOWS", {'A', ""}, "C:\\WINDOWS"},
      {"current directory wins over the PATH",
       {{'C', "WINDOWS"}, {'C', "WIN31"}},
       "C:\\WINDOWS",
       {'C', "WIN31"},
       "C:\\WIN31"},
      {"current directory at a drive root",
       {{'A', ""}, {'C', "WINDOWS"}},
       "C:\\WINDOWS",
       {'A', ""},
       "A:"},
      {"first PATH entry wins",
       {{'C', "WINDOWS"}, {'C', "WIN31"}},
       "C:\\WIN31;C:\\WINDOWS",
       {'A', ""},
       "C:\\WIN31"},
      {"empty PATH entries skipped",
       {{'C', "WINDOWS"}},
       ";;C:\\WINDOWS;",
       {'A', ""},
       "C:\\WINDOWS"},
      {"entry ending in a backslash",
       {{'C', "WINDOWS"}},
       "C:\\WINDOWS\\",
       {'A', ""},
       "C:\\WINDOWS"},
      {"entry ending in a slash", {{'C', "WINDOWS"}}, "C:\\WINDOWS/", {'A', ""}, "C:"},
      {"WIN.COM at the root of C", {{'C', ""}}, "C:\\", {'A', ""}, "C:"},
      // "C:WIN.COM" has no backslash after its first character to cut at.
      {"entry that is a bare drive", {{'C', ""}}, "C:", {'A', ""}, ""},
      {"PATH in lower case keeps its case",
       {{'C', "WINDOWS"}},
       "c:\\windows",
       {'A', ""},
       "c:\\windows"},
      {"nowhere", {}, "C:\\WINDOWS;C:\\DOS", {'A', ""}, "C:\\WINDOWS"},
      {"no PATH at all", {{'C', "WIN31"}}, std::nullopt, {'A', ""}, "C:\\WINDOWS"},
      {"too long for the field falls back",
       {{'C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDD"}},
       "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDD",
       {'A', ""},
       "C:\\WINDOWS"},
      {"30 characters fit",
       {{'C', "AAAAAAAA/BBBBBBBB/CCCCCCC/D"}},
       "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCC\\D",
       {'A', ""},
       "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCC\\D"},
      {"31 characters do not",
       {{'C', "AAAAAAAA/BBBBBBBB/CCCCCCCC/D"}},
       "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\D",
       {'A', ""},
       "C:\\WINDOWS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowDrives drives;
    drives.drive('C');
    drives.write('A', "INSTALL.EXE", "MZ");
    // An empty manifest is enough here: it is accepted, so startInstaller() does not end the
    // program for want of it.
    drives.write('A', "INSTALL.INF", "");
    for (const auto& [letter, dir] : c.winComs) {
      drives.write(letter, dir.empty() ? "WIN.COM" : dir + "/WIN.COM", "\xe9");
    }
    drives.makeDirectory(c.currentDirectory.first, c.currentDirectory.second);
    FlowMachineOptions options;
    options.dosPath = c.dosPath;
    options.currentDirectory = c.currentDirectory;
    FlowMachine machine(drives, options);
    ::testing::internal::CaptureStdout();
    startInstaller();
    // The text is not checked, but the capture has to be closed, because GoogleTest allows only
    // one stdout capture at a time and the next case opens another.
    static_cast<void>(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(textOf(installSettings.windowsDirectory), c.windowsDirectory);
  }
}

TEST(StartInstaller, PassesOverAWinComThatIsNoRegularFile) {
  FlowDrives drives;
  drives.write('A', "INSTALL.EXE", "MZ");
  drives.write('A', "INSTALL.INF", "");
  // A directory of that name stands in the earlier PATH entry. A search that asked only whether
  // the name exists would stop at C:\WIN31 instead of going on to C:\WINDOWS.
  drives.makeDirectory('C', "WIN31/WIN.COM");
  drives.write('C', "WINDOWS/WIN.COM", "\xe9");
  FlowMachineOptions options;
  options.dosPath = "C:\\WIN31;C:\\WINDOWS";
  FlowMachine machine(drives, options);
  ::testing::internal::CaptureStdout();
  startInstaller();
  static_cast<void>(::testing::internal::GetCapturedStdout());
  EXPECT_EQ(textOf(installSettings.windowsDirectory), "C:\\WINDOWS");
}

}  // namespace
}  // namespace install
