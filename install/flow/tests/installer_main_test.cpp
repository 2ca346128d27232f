/*
 * Drives installerMain from its first printed line to its exit status, on a fake machine with
 * temporary A: and C: drives. A test lays out the drives, queues key presses and screen-reading
 * actions in the order the dialogs will take them, then calls run(), which returns once the
 * installer has ended. After that it compares the exit status, the captured standard output, the
 * screen and the files on C:. Because the queue is fixed beforehand, its keys must match the
 * dialogs one for one; a dialog more or less shifts the later answers. The last test needs no
 * machine and checks the text of the failure report alone.
 */
#include "install/flow/installer_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/flow/installation_run.h"
#include "install/flow/tests/flow_machine.h"
#include "install/records/text.h"
#include "install/textui/screen.h"
#include "platform/interrupts.h"

namespace install {
namespace {

using platform::fake::HeadlessMachine;
using testing::FlowDrives;
using testing::FlowMachine;
using namespace testing;

// Printed before the first dialog, so it is expected in aborted runs too, where it is the whole
// output.
constexpr std::string_view ReadingLine = "Reading INSTALL.INF ....\n";
// Nine line feeds come before the message, eight from the first literal and one from the second.
// The failure report opens with the same nine.
constexpr std::string_view ClosingLines =
    "\n\n\n\n\n\n\n\n"
    "\nInstall successfully !\n"
    "\nPlease reboot your system to load the driver.\n\r";

// An installation puts its two lines in front of this text and leaves the text itself as it is, so
// tests can expect the new lines followed by this constant.
constexpr std::string_view Autoexec = "@ECHO OFF\r\nPATH C:\\WINDOWS;C:\\DOS\r\n";
constexpr std::string_view SystemIni = "[boot]\r\nmouse.drv=mouse.drv\r\n";

// Names a driver for all three ports, so the Windows question is asked whichever port a test
// picks.
constexpr std::string_view WindowsDisk =
    "[dos.drv]\r\nTALVORN.COM\r\n[windows.com1]\r\nTALVCOM1.DRV\r\n"
    "[windows.com2]\r\nTALVCOM2.DRV\r\n[windows.ps2]\r\nTALVPS2.DRV\r\n";

// A small driver disk on A: (by default one with Windows drivers) and a C:
// with Windows; the installer runs from A:.
struct MainFixture {
  // Declared before machine, so it is destroyed after the machine that was built from it.
  FlowDrives drives;
  // Optional so that the files can be laid out before the machine exists, and so that a test can
  // take it down and build another after changing the drive settings.
  std::optional<FlowMachine> machine;
  std::string output;

  explicit MainFixture(std::string_view installInf = WindowsDisk) {
    drives.write('A', "INSTALL.EXE", "MZ");
    drives.write('A', "INSTALL.INF", installInf);
    // The content of these files is their own name, so reading a copy back also shows which source
    // file it came from.
    for (const char* name : {"TALVORN.COM", "TALVCOM1.DRV", "TALVCOM2.DRV", "TALVPS2.DRV"}) {
      drives.write('A', name, name);
    }
    drives.write('C', "AUTOEXEC.BAT", Autoexec);
    drives.write('C', "WINDOWS/WIN.COM", "\xe9");
    drives.write('C', "WINDOWS/SYSTEM.INI", SystemIni);
    drives.write('C', "WINDOWS/SYSTEM/SETUP.INF", "[pointing.device]\r\n");
    machine.emplace(drives);
  }
  HeadlessMachine& pc() { return machine->pc(); }
  void keys(std::initializer_list<std::uint16_t> words) { pc().thenKeys(words); }
  // Keys and actions must be queued before this call, since installerMain takes its input while it
  // runs. The capture gets standard output; what the dialogs draw is read through pc() instead.
  int run() {
    ::testing::internal::CaptureStdout();
    const int status = installerMain();
    output = ::testing::internal::GetCapturedStdout();
    return status;
  }
  // Everything on C: but the directory the DOS directory check creates is as
  // it was laid out.
  void expectNothingInstalled() {
    EXPECT_EQ(drives.read('C', "AUTOEXEC.BAT"), Autoexec);
    EXPECT_EQ(drives.read('C', "WINDOWS/SYSTEM.INI"), SystemIni);
    // The fixture lays out no backups, so one found here would be left over from a rewrite, even
    // if the file itself had been put back.
    EXPECT_FALSE(drives.exists('C', "AUTOEXEC.BAK"));
    EXPECT_FALSE(drives.exists('C', "WINDOWS/SYSTEM.BAK"));
    EXPECT_FALSE(drives.exists('C', "WINDOWS/SYSTEM/SETUP.BAK"));
    EXPECT_FALSE(drives.exists('C', "TALVORN/TALVORN.COM"));
    EXPECT_FALSE(drives.exists('C', "WINDOWS/SYSTEM/TALVCOM1.DRV"));
  }
  // The interface is down: hooks off, cursor back, pointer hidden, screen clear.
  void expectShutDown(std::uint16_t cursorAtStart) {
    // The caller has to read the shape before run(), while it is still the machine's own.
    EXPECT_EQ(pc().video().cursorShape(), cursorAtStart);
    EXPECT_FALSE(pc().mouse().pointerVisible());
    const std::string blank = std::string(80, ' ') + "\n";
    std::string cleared;
    for (int row = 0; row < 25; ++row) cleared += blank;
    EXPECT_EQ(pc().screenText(), cleared);
    // No tick reaches the installer's handler any more: a key stays in the
    // BIOS buffer.
    pc().keyboard().push(EnterKey);
    // Time for a handler that was still hooked to take the key. A count of exactly one also
    // requires that the buffer was empty before the push.
    pc().runTicks(2);
    EXPECT_EQ(pc().keyboard().waiting(), 1u);
  }
};

// The number of Down keys picks the port: none for COM1, one for COM2, two for PS/2. Enter then
// accepts the port and the offered C:\TALVORN. A yes to Windows needs one more Enter for the
// Windows directory, a no goes straight to the confirmation. Both letter cases are used for the
// answers, and PS/2 expects a driver line without a parameter.
TEST(InstallerMain, InstallsAfterConfirmationAndSaysSo) {
  const struct {
    const char* what;
    std::vector<std::uint16_t> keys;
    std::string_view driverLine;
    bool forWindows;
  } cases[] = {
      {"COM1 with Windows",
       {EnterKey, EnterKey, letterKey('y'), EnterKey, letterKey('y')},
       "C:\\TALVORN\\TALVORN.COM /1\r\n",
       true},
      {"COM2 without Windows",
       {DownKey, EnterKey, EnterKey, letterKey('n'), letterKey('Y')},
       "C:\\TALVORN\\TALVORN.COM /2\r\n",
       false},
      {"PS/2 with Windows",
       {DownKey, DownKey, EnterKey, EnterKey, letterKey('Y'), EnterKey, letterKey('y')},
       "C:\\TALVORN\\TALVORN.COM\r\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainFixture fixture;
    const std::uint16_t cursor = fixture.pc().video().cursorShape();
    for (const std::uint16_t key : c.keys) fixture.pc().thenKey(key);
    EXPECT_EQ(fixture.run(), ExitInstalled);
    EXPECT_EQ(fixture.output, std::string(ReadingLine) + std::string(ClosingLines));
    fixture.expectShutDown(cursor);
    const std::string autoexec = fixture.drives.read('C', "AUTOEXEC.BAT");
    EXPECT_EQ(autoexec, "SET PATH=C:\\TALVORN;%PATH%\r\n" + std::string(c.driverLine) +
                            std::string(Autoexec));
    EXPECT_EQ(fixture.drives.read('C', "TALVORN/TALVORN.COM"), "TALVORN.COM");
    // TALVCOM1.DRV is expected for the PS/2 case as well: the Windows drivers on the disk are
    // copied whichever port was chosen, and the port decides which one is put to use.
    EXPECT_EQ(fixture.drives.exists('C', "WINDOWS/SYSTEM/TALVCOM1.DRV"), c.forWindows);
    // The backup shows that SYSTEM.INI was rewritten, which must not happen when Windows was
    // declined.
    EXPECT_EQ(fixture.drives.exists('C', "WINDOWS/SYSTEM.BAK"), c.forWindows);
  }
}

// Follows two passes in one run to show what a no at the confirmation resets (port and Windows
// choice) and what it keeps (the two directories).
TEST(InstallerMain, AnswerNAtTheConfirmationStartsAFreshPass) {
  MainFixture fixture;
  HeadlessMachine& pc = fixture.pc();
  // First pass: COM2, C:\DRV, Windows in C:\WINDOWS\, then N.
  fixture.keys({DownKey, EnterKey});
  // The field opens with a directory already in it, which Enter alone would accept, so it is
  // emptied before typing.
  clearField(pc);
  typeText(pc, "C:\\DRV");
  fixture.keys({EnterKey, letterKey('y')});
  clearField(pc);
  // Typed with a trailing backslash on purpose: the confirmation and the stored setting are both
  // expected without it.
  typeText(pc, "C:\\WINDOWS\\");
  fixture.keys({EnterKey});
  std::string firstConfirmation;
  // Runs at its place in the queue, after the Enter above and before the N below, while the
  // confirmation is on the screen. Columns 15 to 42 are 28 cells, the exact length of the expected
  // text.
  pc.thenAction([&] { firstConfirmation = pc.rowText(14, 15, 42); });
  fixture.keys({letterKey('n')});
  // Second pass: COM1 highlighted and selected, Windows cleared, fields as
  // entered.
  std::string portColours, dosField, windowsField, secondConfirmation;
  // Starts as neither 0 nor 1, so the check for 0 below fails if the action did not run.
  std::uint8_t forWindowsInPortMenu = 9;
  pc.thenAction([&] {
    // Rows 11 to 13 are the three ports, 28 cells wide. The first must have the highlight although
    // the first pass chose the second.
    portColours = attributePicture(pc.video(), colourLegend(), 11, 13, 26, 53);
    forWindowsInPortMenu = installSettings.forWindows;
  });
  fixture.keys({EnterKey});
  // Thirty cells: the six characters of C:\DRV entered in the first pass, then 24 dots for the
  // unused part of the field.
  pc.thenAction([&] { dosField = pc.rowText(12, 25, 54); });
  fixture.keys({EnterKey, letterKey('n')});
  pc.thenAction([&] { secondConfirmation = pc.rowText(12, 15, 62) + pc.rowText(14, 15, 62); });
  fixture.keys({letterKey('Y')});
  EXPECT_EQ(fixture.run(), ExitInstalled);

  EXPECT_EQ(firstConfirmation, "3. Windows Path : C:\\WINDOWS");
  EXPECT_EQ(portColours, std::string(28, 'h') + "\n" + std::string(28, 'd') + "\n" +
                             std::string(28, 'd') + "\n");
  EXPECT_EQ(forWindowsInPortMenu, 0);
  EXPECT_EQ(dosField, "C:\\DRV" + std::string(24, '.'));
  EXPECT_EQ(secondConfirmation, "1. TALVORN install on COM1" + std::string(22, ' ') +
                                    "3. Windows Path : <NONE>" + std::string(24, ' '));
  // Declining Windows in the second pass makes the confirmation show <NONE> but does not erase the
  // directory, so a decision to copy Windows files has to rest on forWindows and not on this text.
  EXPECT_EQ(textOf(installSettings.windowsDirectory), "C:\\WINDOWS");
  // 47 is the length of the two new lines with their line ends, 24 for the SET PATH line and 23
  // for the driver line.
  EXPECT_EQ(fixture.drives.read('C', "AUTOEXEC.BAT").substr(0, 47),
            "SET PATH=C:\\DRV;%PATH%\r\nC:\\DRV\\TALVORN.COM /1\r\n");
  EXPECT_EQ(fixture.drives.read('C', "WINDOWS/SYSTEM.INI"), SystemIni);
  EXPECT_EQ(fixture.output, std::string(ReadingLine) + std::string(ClosingLines));
}

TEST(InstallerMain, TheWindowsQuestionIsAskedOnlyOfADiskWithAWindowsDriver) {
  const struct {
    const char* what;
    std::string_view installInf;
    bool asked;
  } cases[] = {
      {"no Windows section", "[dos.drv]\r\nTALVORN.COM\r\n", false},
      {"Windows files but no driver",
       "[dos.drv]\r\nTALVORN.COM\r\n[windows.app]\r\nTALVORN.HLP\r\n", false},
      {"a driver for one port alone",
       "[dos.drv]\r\nTALVORN.COM\r\n[windows.ps2]\r\nTALVPS2.DRV\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainFixture fixture(c.installInf);
    HeadlessMachine& pc = fixture.pc();
    // COM1, C:\TALVORN; then what follows the DOS directory.
    fixture.keys({EnterKey, EnterKey});
    std::string afterDosDirectory;
    pc.thenAction([&] { afterDosDirectory = pc.screenText(); });
    // Queued only where the question is expected. Without the question this N would answer the
    // confirmation and start a fresh pass.
    if (c.asked) fixture.keys({letterKey('n')});
    std::string confirmation;
    pc.thenAction([&] { confirmation = pc.rowText(14, 15, 38); });
    fixture.keys({letterKey('y')});
    EXPECT_EQ(fixture.run(), ExitInstalled);
    const bool question =
        afterDosDirectory.find("Do you want to install TALVORN Driver for Windows") !=
        std::string::npos;
    EXPECT_EQ(question, c.asked);
    // The same screen must show one dialog or the other, so a missing question is told apart from
    // a run that stopped somewhere else.
    EXPECT_EQ(afterDosDirectory.find("Make Confirmation") != std::string::npos, !c.asked);
    EXPECT_EQ(confirmation, "3. Windows Path : <NONE>");
    EXPECT_EQ(installSettings.forWindows, 0);
    EXPECT_EQ(fixture.drives.read('C', "TALVORN/TALVORN.COM"), "TALVORN.COM");
    EXPECT_EQ(fixture.drives.read('C', "WINDOWS/SYSTEM.INI"), SystemIni);
    EXPECT_FALSE(fixture.drives.exists('C', "WINDOWS/SYSTEM.BAK"));
    EXPECT_FALSE(fixture.drives.exists('C', "WINDOWS/SYSTEM/SETUP.BAK"));
  }
}

// The last case sends F3 and Esc to the Windows question, where both must be ignored; the Y then
// opens the directory dialog, and the second F3 aborts there.
TEST(InstallerMain, F3AbortsFromEachDialogThatCanAbort) {
  const struct {
    const char* what;
    std::vector<std::uint16_t> keys;
  } cases[] = {
      {"port menu", {F3Key}},
      {"DOS directory", {EnterKey, F3Key}},
      {"Windows directory", {EnterKey, EnterKey, letterKey('y'), F3Key}},
      // F3 is no answer to the Y/N questions.
      {"after F3 at the Windows question",
       {EnterKey, EnterKey, F3Key, EscKey, letterKey('y'), F3Key}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainFixture fixture;
    const std::uint16_t cursor = fixture.pc().video().cursorShape();
    for (const std::uint16_t key : c.keys) fixture.pc().thenKey(key);
    EXPECT_EQ(fixture.run(), ExitAborted);
    // An abort adds neither the closing lines nor a failure report.
    EXPECT_EQ(fixture.output, ReadingLine);
    fixture.expectShutDown(cursor);
    fixture.expectNothingInstalled();
    // The directory the check made for C:\\TALVORN went again with the abort.
    EXPECT_FALSE(fixture.drives.exists('C', "TALVORN"));
    EXPECT_EQ(installSettings.completed, 0);
  }
}

// What the directory check made goes when the installer ends without a
// completed installation, if it is still empty; what stood before stays.
TEST(InstallerMain, ADirectoryTheCheckMadeGoesUnlessAnInstallationCompletes) {
  enum class Before { Nothing, EmptyDirectory, DirectoryWithAFile };
  // After C:\\TALVORN: each of `later` in a pass of its own (N at the
  // confirmation before it); the last pass installs, or ends with F3.
  enum class Last { Abort, Install };
  const struct {
    const char* what;
    Before before;
    bool noRoom;         // C: refuses the files for want of space
    bool sourceMissing;  // the driver file is not on A:, so the run fails
    std::vector<const char*> later;
    Last last;
    int status;
    bool talvornStays;
  } cases[] = {
      {"F3 at the Windows directory",
       Before::Nothing,
       false,
       false,
       {},
       Last::Abort,
       ExitAborted,
       false},
      {"F3 with the directory there before",
       Before::EmptyDirectory,
       false,
       false,
       {},
       Last::Abort,
       ExitAborted,
       true},
      {"F3 with a file in it before",
       Before::DirectoryWithAFile,
       false,
       false,
       {},
       Last::Abort,
       ExitAborted,
       true},
      {"F3 after the free-space refusal",
       Before::Nothing,
       true,
       false,
       {},
       Last::Abort,
       ExitAborted,
       false},
      {"a failed run, undone", Before::Nothing, false, true, {}, Last::Install, ExitFailed, false},
      {"another directory chosen, then installed",
       Before::Nothing,
       false,
       false,
       {"C:\\OTHER"},
       Last::Install,
       ExitInstalled,
       false},
      // Every level the checks made goes, the outer ones too.
      {"a level below it, then F3",
       Before::Nothing,
       false,
       false,
       {"C:\\TALVORN\\SUB"},
       Last::Abort,
       ExitAborted,
       false},
      {"two levels below it, then F3",
       Before::Nothing,
       false,
       false,
       {"C:\\TALVORN\\SUB", "C:\\TALVORN\\SUB\\DEEP"},
       Last::Abort,
       ExitAborted,
       false},
      {"a level below it, a sibling, then F3",
       Before::Nothing,
       false,
       false,
       {"C:\\TALVORN\\SUB", "C:\\TALVORN\\NEXT"},
       Last::Abort,
       ExitAborted,
       false},
      {"a level below it, then installed elsewhere",
       Before::Nothing,
       false,
       false,
       {"C:\\TALVORN\\SUB", "C:\\OTHER"},
       Last::Install,
       ExitInstalled,
       false},
      {"a level below one there before, then F3",
       Before::EmptyDirectory,
       false,
       false,
       {"C:\\TALVORN\\SUB"},
       Last::Abort,
       ExitAborted,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainFixture fixture;
    if (c.before != Before::Nothing) fixture.drives.makeDirectory('C', "TALVORN");
    if (c.before == Before::DirectoryWithAFile) fixture.drives.write('C', "TALVORN/MINE.TXT", "m");
    // With its one DOS file missing from A: the copy fails, which leads to ExitFailed and to the
    // run being undone.
    if (c.sourceMissing) fixture.drives.remove('A', "TALVORN.COM");
    if (c.noRoom) {
      // The constructor has already built a machine, so it is taken down before the settings
      // change and a new one is built from them. Index 2 is C:, and one free byte is less than the
      // 11 bytes of TALVORN.COM.
      fixture.machine.reset();
      fixture.drives.settings.drives[2].freeBytesCap = 1;
      fixture.machine.emplace(fixture.drives);
    }
    // Taken after the possible rebuild, because a reference into the first machine would no longer
    // be valid.
    HeadlessMachine& pc = fixture.pc();
    fixture.keys({EnterKey, EnterKey});  // COM1, C:\\TALVORN
    for (const char* directory : c.later) {
      // N to Windows, N to the confirmation, then Enter for COM1 in the new pass, which leaves the
      // DOS directory field open. For C:\TALVORN\SUB followed by an abort, the whole script is
      // Enter, Enter, N, N, Enter, the typed path, Enter, N, N, F3.
      fixture.keys({letterKey('n'), letterKey('n'), EnterKey});
      clearField(pc);
      typeText(pc, directory);
      fixture.keys({EnterKey});
    }
    if (c.noRoom) {
      fixture.keys({EnterKey, F3Key});  // the warning dismissed, then abort
    } else if (c.last == Last::Install) {
      // N to Windows, then Y to the confirmation, which starts the installation.
      fixture.keys({letterKey('n'), letterKey('y')});
    } else if (c.later.empty()) {
      fixture.keys({letterKey('y'), F3Key});  // F3 in the Windows directory dialog
    } else {
      fixture.keys({letterKey('n'), letterKey('n'), F3Key});  // F3 in the port menu
    }
    EXPECT_EQ(fixture.run(), c.status);
    EXPECT_EQ(fixture.drives.exists('C', "TALVORN"), c.talvornStays);
    // Holds for all the cases, including the one where C:\TALVORN itself was there before and
    // stays: the level below it was made by the check and has to go.
    EXPECT_FALSE(fixture.drives.exists('C', "TALVORN/SUB"));
    if (c.before == Before::DirectoryWithAFile) {
      EXPECT_EQ(fixture.drives.read('C', "TALVORN/MINE.TXT"), "m");
    }
    // The string_view makes this compare the text; two const char pointers would compare
    // addresses.
    if (!c.later.empty() && std::string_view(c.later.back()) == "C:\\OTHER") {
      EXPECT_EQ(fixture.drives.read('C', "OTHER/TALVORN.COM"), "TALVORN.COM");
    }
  }
}

// Each file not installed is named on a line of its own, and under it, on a
// line of its own, why, in DOS's words; the report's other lines stay.
TEST(InstallerMain, TheFailureReportGivesEachFileItsReason) {
  InstallationOutcome outcome;
  // Code 83 stands for a code without wording of its own, which is reported by number. None must
  // give no reason line at all, not an empty one.
  const struct {
    const char* path;
    platform::DosError code;
    const char* reasonLine;  // empty: no DOS call failed, no reason line
  } rows[] = {
      {"C:\\TALVORN\\TALVORN.COM", platform::DosError::AccessDenied, "    access denied\n"},
      {"C:\\AUTOEXEC.BAT", platform::DosError::DiskFull, "    disk full\n"},
      {"C:\\WINDOWS\\SYSTEM.INI", platform::DosError::PathNotFound, "    path not found\n"},
      {"C:\\WINDOWS\\SYSTEM\\TALV.DRV", platform::DosError::GeneralFailure,
       "    general failure\n"},
      {"C:\\TALVORN\\MTEST.EXE", static_cast<platform::DosError>(83), "    DOS error 83\n"},
      {"C:\\INSTALL.JNL", platform::DosError::None, ""},
  };
  std::string expected =
      "\n\n\n\n\n\n\n\n\nInstallation failed !\n\nThese files could not be installed:\n";
  for (const auto& row : rows) {
    // Reasons are keyed by the file's index in notInstalled, so the size is read before the path
    // is added. The other way round, the reason would belong to the next file.
    outcome.reasons[outcome.notInstalled.size()] = row.code;
    outcome.notInstalled.emplace_back(row.path);
    expected += std::string("  ") + row.path + "\n" + row.reasonLine;
  }
  EXPECT_EQ(failureReport(outcome), expected + "\nThe boot files were left as they were.\n\r");
  // A run whose journal could not be closed says so instead: its files are changed.
  outcome.unsettled = true;
  // The file list and its reasons stay the same, and just the closing paragraph differs, so the
  // text collected above is used again.
  EXPECT_EQ(failureReport(outcome),
            expected +
                "\nC:\\INSTALL.JNL could not be closed; the files are changed.\nRun INSTALL "
                "again: it finishes or undoes this installation.\n\r");
}

}  // namespace
}  // namespace install
