/*
 * Runs the SYSTEM.INI and SETUP.INF rewrites on a fake DOS disk and compares whole files byte for
 * byte: the edited file, the backup with the old text, and no temporary file left over. The
 * rewrites take no arguments but read the global installSettings and manifest, so a test fills
 * these and chooses a port before it calls one. Tables of old and expected texts go through
 * expectRewrites, on one disk for the whole table. The failure test builds a new disk for each
 * case, arranges a fault on it and expects both files and both earlier backups unchanged.
 */
#include "install/sysfiles/windows_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/sysfiles/tests/dos_disk.h"

namespace install {
namespace {

using platform::fake::DosCall;
using platform::fake::Fault;
using testing::DosDisk;
using testing::storeTextTo;

// The new text is built in a ".NEW" file and the old one ends up as ".BAK", both in the directory
// of the file itself. The tests spell out all three names so that a leftover or a missing backup
// shows.
constexpr std::string_view Ini = "C:\\WINDOWS\\SYSTEM.INI";
constexpr std::string_view IniNew = "C:\\WINDOWS\\SYSTEM.NEW";
constexpr std::string_view IniBak = "C:\\WINDOWS\\SYSTEM.BAK";
constexpr std::string_view Inf = "C:\\WINDOWS\\SYSTEM\\SETUP.INF";
constexpr std::string_view InfNew = "C:\\WINDOWS\\SYSTEM\\SETUP.NEW";
constexpr std::string_view InfBak = "C:\\WINDOWS\\SYSTEM\\SETUP.BAK";

// What a rewrite puts into SETUP.INF: one line for each port, in the order of
// manifest.windowsDriver. The quoted text is also the mark by which a later run finds its own old
// lines and takes them out, so a change to it must be made in the expected texts as well.
constexpr std::string_view Entries =
    "TALVDEV1 = 1:TALV1.DRV,  \"TALVORN install on COM1\",    x:*vmd\r\n"
    "TALVDEV2 = 1:TALV2.DRV,  \"TALVORN install on COM2\",    x:*vmd\r\n"
    "TALVDEVP = 1:TALVP.DRV,  \"TALVORN install on PS2 Port\",    x:*vmd\r\n";

// Sets the port and its digit together, since the description is built from both. PortCom2, for
// example, has the value 2 and gives the digit "2"; PortPs2 has no digit and gets an empty text.
void choosePort(PortChoice port) {
  installSettings.port = port;
  storeTextTo(installSettings.portDigit, port == PortPs2 ? "" : std::string(1, char('0' + port)));
}

// The install records are globals that outlive a test, so SetUp stores its values again each time,
// while the disk is a new member for each test.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.makeDirectory("C:\\WINDOWS\\SYSTEM");
    storeTextTo(installSettings.windowsDirectory, "C:\\WINDOWS");
    storeTextTo(manifest.windowsDriver[0], "TALV1.DRV");
    storeTextTo(manifest.windowsDriver[1], "TALV2.DRV");
    storeTextTo(manifest.windowsDriver[2], "TALVP.DRV");
    // A default for the tests that do not care about the port; the others call choosePort again.
    choosePort(PortCom1);
  }
  DosDisk disk;
};

// One row of a table: `what` names the case in a failure message, and `old` doubles as the
// expected backup.
struct RewriteCase {
  std::string_view what;
  std::string old;
  std::string expected;
};

// Each case's old bytes in `file`, rewritten: the expected bytes there, the old
// ones in `backup`, and no `temporary` file left.
void expectRewrites(DosDisk& disk, std::span<const RewriteCase> cases,
                    platform::Status (*rewrite)(), std::string_view file,
                    std::string_view temporary, std::string_view backup) {
  // The cases share one disk, so from the second one on the rewrite finds a backup of the case
  // before and has to replace it.
  for (const RewriteCase& c : cases) {
    disk.writeFile(file, c.old);
    EXPECT_TRUE(rewrite()) << c.what;
    // readFile gives an optional text, so a file that is not there fails this comparison instead
    // of passing as an empty one.
    EXPECT_EQ(disk.readFile(file), c.expected) << c.what;
    EXPECT_EQ(disk.readFile(backup), c.old) << c.what;
    EXPECT_FALSE(disk.readFile(temporary)) << c.what;
  }
}

// The key stands after 151 other characters, well past the first piece of 119, and in the middle
// of the line. The line must still be dropped, which shows that the whole line is searched and not
// just its start.
const std::string LongIniKey = "x" + std::string(150, '=') + "mouse.drv\r\n";
// "mouse.drv" split by the 119-character piece boundary.
const std::string SplitIniKey = std::string(115, 'y') + "mouse.drv=z\r\n";
// 206 characters without the key: a line longer than one piece has to come out in full, with a
// single line end.
const std::string LongIniLine = "shell=" + std::string(200, 's') + "\r\n";

// The table fixes these rules. A line goes when it has "mouse.drv" in lower case anywhere in it,
// unless its very first character is a semicolon. The new line goes directly under a line that
// contains the header, even a commented one, so a file without headers gains nothing. Line ends
// come out as CR LF, but a last kept line that had none still has none.
TEST_F(WindowsFiles, SystemIniByteForByte) {
  // Both sections use the same key: under [boot] it names the driver file, under
  // [boot.description] the text shown for it.
  const std::string driver = "mouse.drv=TALV1.DRV\r\n";
  const std::string description = "mouse.drv=TALVORN install on COM1\r\n";
  const RewriteCase cases[] = {
      {"both keys replaced, new ones right under the headers",
       "[boot]\r\nshell=progman.exe\r\nmouse.drv=mouse.drv\r\nnetwork.drv=\r\n"
       "[boot.description]\r\nkeyboard.typ=Enhanced\r\nmouse.drv=Microsoft\r\n[386Enh]\r\n",
       "[boot]\r\n" + driver + "shell=progman.exe\r\nnetwork.drv=\r\n[boot.description]\r\n" +
           description + "keyboard.typ=Enhanced\r\n[386Enh]\r\n"},
      {"LF input", "[boot]\nmouse.drv=old.drv\nfonts.fon=x\n",
       "[boot]\r\n" + driver + "fonts.fon=x\r\n"},
      {"comments stay, a blank first makes no comment, upper case stays",
       "[boot]\r\n;mouse.drv=old.drv\r\n ;mouse.drv=x\r\nMOUSE.DRV=OLD.DRV\r\n",
       "[boot]\r\n" + driver + ";mouse.drv=old.drv\r\nMOUSE.DRV=OLD.DRV\r\n"},
      {"no headers: old keys go, nothing new", "[386Enh]\r\nmouse.drv=x\r\nkey=1\r\n",
       "[386Enh]\r\nkey=1\r\n"},
      {"a commented header gets its line as well", ";[boot]\r\n", ";[boot]\r\n" + driver},
      {"header last without a line end", "[x]\r\n[boot.description]",
       "[x]\r\n[boot.description]\r\n" + description},
      {"Ctrl-Z ends the input", "[boot]\r\n\x1a[boot.description]\r\n", "[boot]\r\n" + driver},
      {"a last kept line without line end stays so", "[boot]\r\nkey=1",
       "[boot]\r\n" + driver + "key=1"},
      {"long lines: tested whole, kept whole",
       LongIniKey + SplitIniKey + LongIniLine + "[boot]\r\n", LongIniLine + "[boot]\r\n" + driver},
  };
  expectRewrites(disk, cases, rewriteSystemIni, Ini, IniNew, IniBak);
}

TEST_F(WindowsFiles, SystemIniNamesTheChosenPort) {
  struct Case {
    PortChoice port;
    std::string_view driver;
    std::string_view description;
  };
  const Case cases[] = {
      {PortCom1, "TALV1.DRV", "TALVORN install on COM1"},
      {PortCom2, "TALV2.DRV", "TALVORN install on COM2"},
      {PortPs2, "TALVP.DRV", "TALVORN install on PS2 Port"},
  };
  // Written once, before the loop: the second case finds the TALV1.DRV lines of the first and must
  // replace them. A line left behind would show up as a second mouse.drv key.
  disk.writeFile(Ini, "[boot]\r\n[boot.description]\r\n");
  for (const Case& c : cases) {
    choosePort(c.port);
    (void)rewriteSystemIni();  // each run replaces the keys of the one before
    EXPECT_EQ(disk.readFile(Ini),
              "[boot]\r\nmouse.drv=" + std::string(c.driver) +
                  "\r\n[boot.description]\r\nmouse.drv=" + std::string(c.description) + "\r\n")
        << "port " << c.port;
  }
}

// PortNone yields no driver name, and rewriteSystemIni returns before it opens a file. So there is
// neither a temporary file nor a backup, and the old key survives.
TEST_F(WindowsFiles, SystemIniWithoutAChosenPortIsLeftAlone) {
  disk.writeFile(Ini, "[boot]\r\nmouse.drv=mouse.drv\r\n");
  choosePort(PortNone);
  (void)rewriteSystemIni();
  EXPECT_EQ(disk.readFile(Ini), "[boot]\r\nmouse.drv=mouse.drv\r\n");
  EXPECT_FALSE(disk.readFile(IniNew));
  EXPECT_FALSE(disk.readFile(IniBak));
}

// A second run removes the lines of the first and puts the same ones back, so the text does not
// grow.
TEST_F(WindowsFiles, SystemIniTwiceIsOnce) {
  disk.writeFile(Ini, "[boot]\r\nmouse.drv=mouse.drv\r\n[boot.description]\r\nmouse.drv=M\r\n");
  (void)rewriteSystemIni();
  const std::optional<std::string> once = disk.readFile(Ini);
  (void)rewriteSystemIni();
  EXPECT_EQ(disk.readFile(Ini), once);
  // The backup is the file as it was before the latest run. After two runs that is the output of
  // the first, and the text from before the install is no longer on the disk.
  EXPECT_EQ(disk.readFile(IniBak), once);
}

const std::string LongInfLine = "vga = " + std::string(200, 'v') + "\r\n";
// The mark begins after 137 characters, beyond the first piece of 119, so the line is dropped only
// if the test for the mark covers the whole line.
const std::string LongMarked = "old = " + std::string(130, 'o') + " TALVORN install on COM1\r\n";

// The entries go below the header and the comment lines that directly follow it, before the first
// other line or at the end of the file. The header has to match in case. Marked lines are dropped
// wherever they stand, with or without a header, unless they begin with a semicolon.
TEST_F(WindowsFiles, SetupInfByteForByte) {
  const std::string entries(Entries);
  const RewriteCase cases[] = {
      {"entries after the header and its comments",
       "[display]\r\nvga=x\r\n[pointing.device]\r\n; the mice\r\n;more\r\n"
       "ps2mouse = 1:mouse.drv, \"PS/2\"\r\n[next]\r\n",
       "[display]\r\nvga=x\r\n[pointing.device]\r\n; the mice\r\n;more\r\n" + entries +
           "ps2mouse = 1:mouse.drv, \"PS/2\"\r\n[next]\r\n"},
      {"LF input", "[pointing.device]\nps2 = 1:a\n",
       "[pointing.device]\r\n" + entries + "ps2 = 1:a\r\n"},
      {"empty section", "[pointing.device]\r\n[next]\r\n",
       "[pointing.device]\r\n" + entries + "[next]\r\n"},
      {"header last without a line end", "[a]\r\n[pointing.device]",
       "[a]\r\n[pointing.device]\r\n" + entries},
      {"only comments follow, the last without a line end", "[pointing.device]\r\n;c",
       "[pointing.device]\r\n;c\r\n" + entries},
      {"other case gets none", "[Pointing.Device]\r\nx\r\n", "[Pointing.Device]\r\nx\r\n"},
      {"no header: marked lines still go, commented ones stay",
       "a\r\nb TALVORN install on PS2 Port\r\n;c TALVORN install on COM2\r\n",
       "a\r\n;c TALVORN install on COM2\r\n"},
      {"Ctrl-Z ends the input",
       "[pointing.device]\r\n\x1a"
       "x\r\n",
       "[pointing.device]\r\n" + entries},
      {"long lines: tested whole, kept whole", "[pointing.device]\r\n" + LongMarked + LongInfLine,
       "[pointing.device]\r\n" + entries + LongInfLine},
  };
  expectRewrites(disk, cases, rewriteSetupInf, Inf, InfNew, InfBak);
}

// The entries cover all three ports, so a run for another port has to leave the same text. The
// port matters to SYSTEM.INI alone.
TEST_F(WindowsFiles, SetupInfTwiceIsOnceWhicheverPort) {
  disk.writeFile(Inf, "[pointing.device]\r\n;c\r\nps2 = 1:a\r\n");
  (void)rewriteSetupInf();
  const std::optional<std::string> once = disk.readFile(Inf);
  // An ASSERT, because the comparisons below use `once` as their measure and would also hold for a
  // file that was never edited.
  ASSERT_EQ(once, "[pointing.device]\r\n;c\r\n" + std::string(Entries) + "ps2 = 1:a\r\n");
  choosePort(PortPs2);
  (void)rewriteSetupInf();
  EXPECT_EQ(disk.readFile(Inf), once);
  EXPECT_EQ(disk.readFile(InfBak), once);
}

// First a Windows without SETUP.INF: the SYSTEM.INI edit is done, and no SETUP file of any name is
// created.
TEST_F(WindowsFiles, UpdateRewritesBothAndSkipsAMissingSetupInf) {
  disk.writeFile(Ini, "[boot]\r\n");
  (void)updateWindowsFiles();
  EXPECT_EQ(disk.readFile(Ini), "[boot]\r\nmouse.drv=TALV1.DRV\r\n");
  EXPECT_FALSE(disk.readFile(Inf));
  EXPECT_FALSE(disk.readFile(InfNew));
  EXPECT_FALSE(disk.readFile(InfBak));

  // SETUP.INF is still done when SYSTEM.INI could not be.
  disk.writeFile(Inf, "[pointing.device]\r\n");
  disk.faulty().inject(Fault(DosCall::OpenTextForReading, 2));
  (void)updateWindowsFiles();
  EXPECT_EQ(disk.readFile(Ini), "[boot]\r\nmouse.drv=TALV1.DRV\r\n");
  EXPECT_FALSE(disk.readFile(IniNew));
  // The entries are here although the step before ended in an error, because updateWindowsFiles
  // does not look at the first outcome before it starts the second rewrite.
  EXPECT_EQ(disk.readFile(Inf), "[pointing.device]\r\n" + std::string(Entries));
}

// `prepare` arranges the trouble on a disk that already holds its files, so that laying them out
// does not run into the fault.
struct FailureCase {
  std::string_view what;
  std::function<void(DosDisk&)> prepare;
};

// Whatever fails, each file keeps its old text under its own name.
TEST_F(WindowsFiles, FailuresNeverLoseTheOldFile) {
  const FailureCase cases[] = {
      {"undeletable backups",
       [](DosDisk& d) {
         // A backup that cannot be replaced stops the rewrite: the file stays unedited rather than
         // being edited without a backup of its old text.
         d.makeReadOnly(IniBak);
         d.makeReadOnly(InfBak);
       }},
      {"full disk", [](DosDisk& d) { d.faulty().limitWrittenBytes(12); }},
      {"write error part-way",
       [](DosDisk& d) { d.faulty().inject(Fault(DosCall::Write, 2).everyLater()); }},
      {"flush error",
       [](DosDisk& d) { d.faulty().inject(Fault(DosCall::Commit, 1).everyLater()); }},
      // A read error part-way would leave the edit short of the file's end.
      {"read error part-way",
       [](DosDisk& d) { d.faulty().inject(Fault(DosCall::Read, 2).everyLater()); }},
      {"refused renames",
       [](DosDisk& d) { d.faulty().inject(Fault(DosCall::Rename, 1).everyLater()); }},
      // The old file went to ".bak", then the new text could not take its name.
      {"last rename fails",
       [](DosDisk& d) {
         d.faulty().inject(Fault(DosCall::Rename, 2));
         d.faulty().inject(Fault(DosCall::Rename, 5));
       }},
  };
  // Both texts would change in a rewrite that succeeds, so finding them unchanged shows that the
  // new text did not get through. The limit of 12 bytes is too small for either: the SYSTEM.INI
  // header and its new key take 8 + 21 = 29 bytes, and the SETUP.INF header line alone takes 19.
  const std::string ini = "[boot]\r\nmouse.drv=mouse.drv\r\nshell=progman.exe\r\n";
  const std::string inf = "[pointing.device]\r\nps2 = 1:a\r\n";
  for (const FailureCase& c : cases) {
    // A disk of its own for each case, so that faults and leftovers of one case do not reach the
    // next.
    DosDisk fresh;
    fresh.makeDirectory("C:\\WINDOWS\\SYSTEM");
    storeTextTo(installSettings.windowsDirectory, "C:\\WINDOWS");
    storeTextTo(manifest.windowsDriver[0], "TALV1.DRV");
    storeTextTo(manifest.windowsDriver[1], "TALV2.DRV");
    storeTextTo(manifest.windowsDriver[2], "TALVP.DRV");
    choosePort(PortCom1);
    fresh.writeFile(Ini, ini);
    fresh.writeFile(Inf, inf);
    // Backups of an earlier install, with texts unlike the files, so that one deleted or
    // overwritten on the way to a failure is noticed below.
    fresh.writeFile(IniBak, "old ini backup");
    fresh.writeFile(InfBak, "old inf backup");
    c.prepare(fresh);
    (void)updateWindowsFiles();
    EXPECT_EQ(fresh.readFile(Ini), ini) << c.what;
    EXPECT_EQ(fresh.readFile(Inf), inf) << c.what;
    // A failed rewrite is undone by renames: no new text is left, and the
    // earlier backup is back under its name.
    EXPECT_FALSE(fresh.readFile(IniNew)) << c.what;
    EXPECT_FALSE(fresh.readFile(InfNew)) << c.what;
    EXPECT_EQ(fresh.readFile(IniBak), "old ini backup") << c.what;
    EXPECT_EQ(fresh.readFile(InfBak), "old inf backup") << c.what;
  }
}

}  // namespace
}  // namespace install
