#include "install/sysfiles/autoexec.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/sysfiles/tests/dos_disk.h"

namespace install {
namespace {

using platform::fake::DosCall;
using platform::fake::Fault;
using testing::DosDisk;
using testing::storeTextTo;

constexpr std::string_view Bat = "C:\\AUTOEXEC.BAT";
constexpr std::string_view New = "C:\\AUTOEXEC.NEW";
constexpr std::string_view Bak = "C:\\AUTOEXEC.BAK";
constexpr std::string_view Head = "SET PATH=C:\\TALVORN;%PATH%\r\nC:\\TALVORN\\TMOUSE.COM /1\r\n";

class Autoexec : public ::testing::Test {
 protected:
  void SetUp() override {
    storeTextTo(manifest.dosDriver, "TMOUSE.COM");
    storeTextTo(installSettings.portParameter, " /1");
  }
  DosDisk disk;
};

const std::string LongKept = "REM " + std::string(300, 'k') + "\r\n";
const std::string LongNamingDirectory = "REM " + std::string(250, 'x') + " c:\\talvorn\r\n";

struct RewriteCase {
  std::string_view what;
  std::string old;
  std::string expected;  // the whole new file, after the two head lines
};

TEST_F(Autoexec, RewritesByteForByte) {
  const RewriteCase cases[] = {
      {"CR LF lines; every line naming the directory or the driver goes",
       "@ECHO OFF\r\nSET PATH=C:\\TALVORN;%PATH%\r\nc:\\talvorn\\tmouse.com /2\r\n"
       "REM C:\\Talvorn\\ was here\r\nLH D:\\OLD\\TMOUSE.COM\r\nPROMPT $P$G\r\n",
       "@ECHO OFF\r\nPROMPT $P$G\r\n"},
      {"LF lines come out as CR LF", "@echo off\nprompt $p$g\n", "@echo off\r\nprompt $p$g\r\n"},
      {"kept lines keep their own case", "Path C:\\Dos\r\n", "Path C:\\Dos\r\n"},
      {"Ctrl-Z alone", "\x1a", ""},
      {"Ctrl-Z ends the input",
       "A\r\n\x1a"
       "B\r\n",
       "A\r\n"},
      {"a last line without its line end stays so", "A\r\nPROMPT $P$G", "A\r\nPROMPT $P$G"},
      {"empty file", "", ""},
      {"a long line is kept whole and ends on its own", LongKept + "B\r\n", LongKept + "B\r\n"},
      {"a long line naming the directory past the width goes whole",
       "A\r\n" + LongNamingDirectory + "B\r\n", "A\r\nB\r\n"},
  };
  for (const RewriteCase& c : cases) {
    disk.writeFile(Bat, c.old);
    (void)updateAutoexec();
    EXPECT_EQ(disk.readFile(Bat), std::string(Head) + c.expected) << c.what;
    EXPECT_EQ(disk.readFile(Bak), c.old) << c.what;
    EXPECT_FALSE(disk.readFile(New)) << c.what;
  }
}

TEST_F(Autoexec, WithoutAnOldFileWritesTheTwoLinesAndNoBackup) {
  (void)updateAutoexec();
  EXPECT_EQ(disk.readFile(Bat), Head);
  EXPECT_FALSE(disk.readFile(Bak));
  EXPECT_FALSE(disk.readFile(New));
}

TEST_F(Autoexec, DriverLineCarriesThePort) {
  struct Case {
    std::string_view parameter;
    std::string_view driverLine;
  };
  const Case cases[] = {{" /1", "C:\\TALVORN\\TMOUSE.COM /1\r\n"},
                        {" /2", "C:\\TALVORN\\TMOUSE.COM /2\r\n"},
                        {"", "C:\\TALVORN\\TMOUSE.COM\r\n"}};
  for (const Case& c : cases) {
    storeTextTo(installSettings.portParameter, c.parameter);
    (void)updateAutoexec();  // the earlier run's driver line names the directory, so it goes
    EXPECT_EQ(disk.readFile(Bat), "SET PATH=C:\\TALVORN;%PATH%\r\n" + std::string(c.driverLine))
        << "parameter '" << c.parameter << "'";
  }
}

TEST_F(Autoexec, OtherDosDirectory) {
  storeTextTo(installSettings.dosDirectory, "D:\\MICE");
  disk.writeFile(Bat, "C:\\TALVORN\\X.EXE\r\nd:\\mice\\y\r\n");
  (void)updateAutoexec();
  EXPECT_EQ(disk.readFile(Bat),
            "SET PATH=D:\\MICE;%PATH%\r\nD:\\MICE\\TMOUSE.COM /1\r\n"
            "C:\\TALVORN\\X.EXE\r\n");
}

TEST_F(Autoexec, RunningTwiceGivesTheFileOfOneRun) {
  disk.writeFile(Bat, "@ECHO OFF\r\nC:\\TALVORN\\TMOUSE.COM /2\nPROMPT $P$G");
  (void)updateAutoexec();
  const std::optional<std::string> once = disk.readFile(Bat);
  ASSERT_EQ(once, std::string(Head) + "@ECHO OFF\r\nPROMPT $P$G");
  (void)updateAutoexec();
  EXPECT_EQ(disk.readFile(Bat), once);
  EXPECT_EQ(disk.readFile(Bak), once);
}

// Without a driver name in the manifest an empty name would be found in every
// line and drop them all; only the directory decides, and no driver line goes in.
TEST_F(Autoexec, NoDriverNameKeepsLinesAndWritesNoDriverLine) {
  storeTextTo(manifest.dosDriver, "");
  disk.writeFile(Bat, "@ECHO OFF\r\nC:\\TALVORN\\OLD.COM\r\nPROMPT $P$G\r\n");
  (void)updateAutoexec();
  EXPECT_EQ(disk.readFile(Bat), "SET PATH=C:\\TALVORN;%PATH%\r\n@ECHO OFF\r\nPROMPT $P$G\r\n");
}

// DOS would not delete a read-only backup: it stays the backup, and the file
// is not rewritten; nothing is left behind.
TEST_F(Autoexec, AReadOnlyBackupLeavesEverythingAsItWas) {
  disk.writeFile(Bat, "A\r\n");
  disk.writeFile(Bak, "OLD BACKUP\r\n");
  disk.makeReadOnly(Bak);
  EXPECT_FALSE(updateAutoexec());
  EXPECT_EQ(disk.readFile(Bat), "A\r\n");
  EXPECT_EQ(disk.readFile(Bak), "OLD BACKUP\r\n");
  EXPECT_FALSE(disk.readFile(New));
  EXPECT_FALSE(disk.readFile("C:\\INSTALL.JNL"));
}

// A new text that could not be written whole never replaces the old file, and
// its ".new" file goes.
TEST_F(Autoexec, ANewTextNotWrittenWholeChangesNothing) {
  struct Case {
    std::string_view what;
    std::function<void(platform::fake::FaultyDos&)> inject;
  };
  const Case cases[] = {
      {"full disk", [](auto& dos) { dos.limitWrittenBytes(60); }},
      {"write error part-way", [](auto& dos) { dos.inject(Fault(DosCall::Write, 3)); }},
      {"short write", [](auto& dos) { dos.inject(Fault(DosCall::Write, 2).shortTransfer()); }},
      {"flush error", [](auto& dos) { dos.inject(Fault(DosCall::Commit, 1)); }},
      {"close error", [](auto& dos) { dos.inject(Fault(DosCall::Close, 1)); }},
      {"no new file", [](auto& dos) { dos.inject(Fault(DosCall::CreateTextFile, 1)); }},
      // The old file is there but can't be read: writing the two new lines
      // alone would lose every line of the user's.
      {"old file unreadable", [](auto& dos) { dos.inject(Fault(DosCall::OpenTextForReading, 1)); }},
      // The first four read the proofs of the earlier backup and the old file.
      {"read error part-way", [](auto& dos) { dos.inject(Fault(DosCall::Read, 6)); }},
  };
  for (const Case& c : cases) {
    DosDisk fresh;
    storeTextTo(manifest.dosDriver, "TMOUSE.COM");
    storeTextTo(installSettings.portParameter, " /1");
    fresh.writeFile(Bat, "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n");
    fresh.writeFile(Bak, "EARLIER\r\n");
    c.inject(fresh.faulty());
    EXPECT_FALSE(updateAutoexec()) << c.what;
    EXPECT_EQ(fresh.readFile(Bat), "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n") << c.what;
    EXPECT_EQ(fresh.readFile(Bak), "EARLIER\r\n") << c.what;
    EXPECT_FALSE(fresh.readFile(New)) << c.what;
    EXPECT_EQ(fresh.faulty().calls(DosCall::Rename), 0u) << c.what;
  }
}

// The journal reaches the disk before anything changes, and the new text
// before any name changes, so that a power cut anywhere is recovered and never
// leaves a partial file under the system file's name; the journal goes last.
TEST_F(Autoexec, NewTextIsFlushedBeforeTheRenames) {
  disk.writeFile(Bat, "A\r\n");
  (void)updateAutoexec();
  std::vector<DosCall> fileCalls;
  for (DosCall call : disk.faulty().callLog()) {
    if (call != DosCall::Write && call != DosCall::Read) fileCalls.push_back(call);
  }
  EXPECT_EQ(fileCalls,
            (std::vector<DosCall>{
                DosCall::OpenTextForReading,               // the old file
                DosCall::CreateTextFile, DosCall::Commit,  // the journal and its first line
                DosCall::Commit,                           // the directory C:
                // No AUTOEXEC.NEW stands; the backup is not read-only, no directory, not there.
                DosCall::NameQuery, DosCall::NameQuery, DosCall::NameQuery, DosCall::NameQuery,
                // The old file's proof: its bytes, then its date and time.
                DosCall::OpenBinaryForReading, DosCall::OpenHandle, DosCall::GetDateTime,
                DosCall::Commit,  // the change
                DosCall::CreateTextFile, DosCall::OpenTextForReading, DosCall::Commit,
                DosCall::Close,  // AUTOEXEC.NEW written whole
                // Its proof, journalled before any name changes.
                DosCall::OpenBinaryForReading, DosCall::OpenHandle, DosCall::GetDateTime,
                DosCall::Commit, DosCall::Rename, DosCall::Rename,    // .BAT to .BAK, .NEW to .BAT
                DosCall::Commit, DosCall::Close, DosCall::Delete}));  // the journal done
}

TEST_F(Autoexec, FirstWriteFailsWithoutAnOldFile) {
  disk.faulty().inject(Fault(DosCall::Write, 1));
  EXPECT_FALSE(updateAutoexec());
  EXPECT_FALSE(disk.readFile(Bat));
  EXPECT_FALSE(disk.readFile(New));
}

}  // namespace
}  // namespace install
