/*
 * Tests the manifest reader from its small text rules up to whole runs. A line is cut at its end,
 * matched against the section headers or checked as a file name, and then stored in the global
 * manifest with its size. readManifest() takes the directory from installSettings.sourceDirectory,
 * so each test that reads stores that field after building the machine and before the call.
 * readManifestFrom() hands a refusal back as a value, while readManifest() turns it into a message
 * and the end of the program; both ways are covered.
 */
#include "install/flow/manifest_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "install/flow/tests/flow_machine.h"
#include "install/records/manifest.h"
#include "install/records/text.h"

namespace install {
namespace {

using namespace std::string_literals;

// A line end or a tab ends an entry; any other control character, and any
// blank, stays in it, so that the plain-name rule refuses it.
TEST(CutAtLineEnd, StopsAtTheFirstControlCharacter) {
  // The pieces are std::string built with the s suffix where a NUL is inside, since a plain
  // literal would stop at the NUL. "A\x7f" and "B" are separate literals because a hex escape
  // takes in every hex digit that follows, and B is one.
  const struct {
    std::string piece;
    std::string kept;
    bool plain;
  } cases[] = {
      {"MOUSE.COM\n", "MOUSE.COM", true},
      {"MOUSE.COM\tthe driver\n", "MOUSE.COM", true},
      {"MOUSE.COM\r\n", "MOUSE.COM", true},
      {"A\x7f"
       "B",
       "A", true},
      {"\x80\xfe\xff", "\x80\xfe\xff", true},  // the upper half is text, not control
      // Every control character cuts the piece, as the reading rule says.
      {"AB\0CD"s, "AB", true},
      {"[dos.drv]\0"s, "[dos.drv]", true},
      {"TALV\x01X.COM\n", "TALV", true},
      {"\x1f"
       "X",
       "", true},
      {"  ", "  ", false},
      {"TALVORN.COM \n", "TALVORN.COM ", false},  // a trailing blank names no file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cutAtLineEnd(c.piece), c.kept) << "piece " << c.piece;
    // The name rule sees only what the cut has left. "TALV\x01X.COM" is therefore plain, being
    // just "TALV" by then, and an empty rest is plain as well; a blank before the cut is what
    // makes a name fail.
    EXPECT_EQ(isPlainFileName(cutAtLineEnd(c.piece)), c.plain) << "piece " << c.piece;
  }
}

// The whole piece has to match, so one blank before or after it, or one capital, makes it no
// header. Inside a section such a piece is then treated as a file name.
TEST(SectionOfHeader, KnowsExactlyTheSixLowerCaseHeaders) {
  const struct {
    std::string_view piece;
    std::optional<ManifestSection> section;
  } cases[] = {
      {"[windows.com1]", ManifestSection::WindowsCom1},
      {"[windows.com2]", ManifestSection::WindowsCom2},
      {"[windows.ps2]", ManifestSection::WindowsPs2},
      {"[windows.app]", ManifestSection::WindowsApp},
      {"[dos.drv]", ManifestSection::DosDrv},
      {"[dos.app]", ManifestSection::DosApp},
      {"[DOS.DRV]", std::nullopt},
      {"[Dos.Drv]", std::nullopt},
      {"[dos.drv] ", std::nullopt},
      {" [dos.drv]", std::nullopt},
      {"[dos.sys]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sectionOfHeader(c.piece), c.section) << "piece " << c.piece;
  }
}

// This rule looks only for parts that could lead elsewhere or match several files. Blanks pass
// here and are left to isPlainFileName(), and "..." passes because only one or two dots alone name
// a directory.
TEST(IsBareFileName, RefusesDirectoryDriveAndWildcardParts) {
  const struct {
    std::string_view name;
    bool bare;
  } cases[] = {
      {"TALVORN.COM", true},
      {"  ", true},
      {"[DOS.DRV]", true},
      {"...", true},
      {".", false},
      {"..", false},
      {"..\\AUTOEXEC.BAT", false},
      {"SUB\\FILE", false},
      {"SUB/FILE", false},
      {"C:FILE", false},
      {"*.*", false},
      {"FILE?.COM", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isBareFileName(c.name), c.bare) << "name " << c.name;
  }
}

using testing::FlowDrives;
using testing::FlowMachine;

// The parts of the record a test looks at, as plain strings.
struct Parsed {
  std::vector<std::string> dosFiles;
  std::vector<std::string> windowsFiles;
  std::string dosDriver;
  // The places are COM1, COM2 and PS/2, in that order; a section without an entry leaves its place
  // empty.
  std::array<std::string, 3> windowsDriver;
  std::uint32_t totalBytes = 0;
  friend bool operator==(const Parsed&, const Parsed&) = default;
  // GoogleTest prints a failed comparison through this operator. The brackets make empty names and
  // stray blanks visible.
  friend std::ostream& operator<<(std::ostream& out, const Parsed& p) {
    out << "dos {";
    for (const auto& n : p.dosFiles) out << "[" << n << "]";
    out << "} windows {";
    for (const auto& n : p.windowsFiles) out << "[" << n << "]";
    return out << "} dosDriver [" << p.dosDriver << "] windowsDriver [" << p.windowsDriver[0]
               << "][" << p.windowsDriver[1] << "][" << p.windowsDriver[2] << "] total "
               << p.totalBytes;
  }
};

// Copies the global record into strings of its own, so the result stays valid when a later read
// fills the record again. Only entries below the two counts are taken; places beyond them are not
// looked at.
Parsed parsedManifest() {
  Parsed p;
  for (int i = 0; i < manifest.dosFileCount; ++i)
    p.dosFiles.emplace_back(textOf(manifest.dosFiles[i]));
  for (int i = 0; i < manifest.windowsFileCount; ++i) {
    p.windowsFiles.emplace_back(textOf(manifest.windowsFiles[i]));
  }
  p.dosDriver = textOf(manifest.dosDriver);
  for (int i = 0; i < 3; ++i) p.windowsDriver[i] = textOf(manifest.windowsDriver[i]);
  p.totalBytes = manifest.totalBytes;
  return p;
}

// The installer's disk for these cases: files of known sizes on A:.
void layOutDisk(FlowDrives& drives, std::string_view manifestText) {
  drives.write('A', "INSTALL.EXE", "MZ");
  drives.write('A', "INSTALL.INF", manifestText);
  // The four sizes differ so that a total shows which files were counted: 9200 can only be 8000 +
  // 1000 + 200, and 8230 is 8000 + 200 + 30.
  drives.write('A', "TALVORN.COM", std::string(1000, 'c'));
  drives.write('A', "TALVCOM1.DRV", std::string(200, '1'));
  drives.write('A', "TALVCOM2.DRV", std::string(30, '2'));
  drives.write('A', "readme.txt", std::string(4, 'r'));  // found without regard to case
  drives.makeDirectory('A', "SUBDIR");
  drives.drive('C');
}

// Drives and machine are gone on return, but the record is global, so a caller may also look into
// manifest directly, as the test of the entry sizes does.
Parsed readWholeManifest(std::string_view text) {
  FlowDrives drives;
  layOutDisk(drives, text);
  FlowMachine machine(drives);
  storeText(installSettings.sourceDirectory, "A:");
  ::testing::internal::CaptureStdout();
  readManifest();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Reading INSTALL.INF ....\n");
  return parsedManifest();
}

// A byte total that wrapped past 4 GiB would pass a free-space check that
// must fail: it stops at the largest 32-bit count instead.
TEST(ReadManifest, TheByteTotalNeverWraps) {
  FlowDrives drives;
  // The small file comes after the huge one so that something is still to be added when the total
  // has reached its limit. The true sum is 4 GiB + 1000 + 8000, which would wrap to 9000 in 32
  // bits.
  layOutDisk(drives, "[dos.drv]\r\nHUGE.COM\r\n[dos.app]\r\nTALVORN.COM\r\n");
  drives.write('A', "HUGE.COM", "");
  std::filesystem::resize_file(drives.path('A', "HUGE.COM"), std::uintmax_t{1} << 32);  // sparse
  FlowMachine machine(drives);
  storeText(installSettings.sourceDirectory, "A:");
  ::testing::internal::CaptureStdout();
  readManifest();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(manifest.totalBytes, 0xFFFFFFFFu);
}

// Each entry's size is kept by list and place, for the free-space check's
// rounding to clusters; a missing file has none.
TEST(ReadManifest, KeepsEachEntrysSize) {
  // MISSING.TXT stands between two files that exist, to show that it keeps its place in the list
  // and does not shift the size of README.TXT.
  readWholeManifest(
      "[dos.drv]\r\nTALVORN.COM\r\n[dos.app]\r\nMISSING.TXT\r\nREADME.TXT\r\n"
      "[windows.com2]\r\nTALVCOM2.DRV\r\n[windows.app]\r\nTALVCOM1.DRV\r\n");
  EXPECT_EQ(manifest.fileBytes[0], 1000u);
  EXPECT_EQ(manifest.fileBytes[1], 0u);
  EXPECT_EQ(manifest.fileBytes[2], 4u);
  EXPECT_EQ(manifest.fileBytes[3], 0u);
  // One array serves both lists: DOS entries start at 0 and Windows entries at ManifestListSize,
  // whatever the number of DOS entries.
  EXPECT_EQ(manifest.fileBytes[ManifestListSize], 30u);
  EXPECT_EQ(manifest.fileBytes[ManifestListSize + 1], 200u);
  EXPECT_EQ(manifest.totalBytes, 1000u + 4u + 30u + 200u + 8000u);
}

TEST(ReadManifest, FillsTheRecordByTheFileRules) {
  // The comment mark counts only at the start of a piece. The first 79 characters are dropped as a
  // comment, and the "AB" left over is read as a piece of its own and becomes an entry.
  const std::string seventyNine(79, ';');
  const struct {
    const char* what;
    std::string text;
    // Names are expected in upper case, with bytes of the upper half unchanged. [dos.drv] and
    // [dos.app] share one list, as the Windows sections share the other, while a driver slot holds
    // the last entry of its section: in the full-list case D4 is the DOS driver although D9 ends
    // the list. Names that are not on the disk are still listed and add nothing to the 8000.
    Parsed expected;
  } cases[] = {
      {"empty file", "", {{}, {}, "", {}, 8000}},
      {"lines before the first header are ignored",
       "TALVORN.COM\r\n[dos.app]\r\n",
       {{}, {}, "", {}, 8000}},
      {"driver entry goes to the list and the slot",
       "[dos.drv]\r\nTALVORN.COM\r\n[windows.com1]\r\nTALVCOM1.DRV\r\n",
       {{"TALVORN.COM"}, {"TALVCOM1.DRV"}, "TALVORN.COM", {"TALVCOM1.DRV", "", ""}, 9200}},
      {"LF line ends and lower case",
       "[dos.app]\ntalvorn.com\nReadMe.Txt\n",
       {{"TALVORN.COM", "README.TXT"}, {}, "", {}, 9004}},
      {"a tab starts a comment",
       "[dos.drv]\r\nTALVORN.COM\tthe resident driver\r\n",
       {{"TALVORN.COM"}, {}, "TALVORN.COM", {}, 9000}},
      {"one character is ignored", "[dos.app]\r\nX\r\n", {{}, {}, "", {}, 8000}},
      {"comments",
       "[dos.app]\r\n;TALVORN.COM\r\n; x\r\nTALVORN.COM;x\r\n",
       {{"TALVORN.COM;X"}, {}, "", {}, 8000}},
      {"headers only in lower case",
       "[Dos.Drv]\r\n[dos.app]\r\n[DOS.DRV]\r\n[DOS.APP]\r\n",
       {{"[DOS.DRV]", "[DOS.APP]"}, {}, "", {}, 8000}},
      {"two COM2 entries: the second is the driver",
       "[windows.com2]\r\nTALVCOM1.DRV\r\nTALVCOM2.DRV\r\n",
       {{}, {"TALVCOM1.DRV", "TALVCOM2.DRV"}, "", {"", "TALVCOM2.DRV", ""}, 8230}},
      {"a section twice accumulates in file order",
       "[windows.app]\r\nA1\r\n[dos.app]\r\nD1\r\n[windows.app]\r\nA2\r\n[dos.drv]\r\nD2\r\n",
       {{"D1", "D2"}, {"A1", "A2"}, "D2", {}, 8000}},
      {"PS/2 and app sections",
       "[windows.ps2]\r\nP.DRV\r\n[windows.app]\r\nH.HLP\r\n[windows.ps2]\r\nQ.DRV\r\n",
       {{}, {"P.DRV", "H.HLP", "Q.DRV"}, "", {"", "", "Q.DRV"}, 8000}},
      {"Ctrl-Z ends the text",
       "[dos.app]\r\nTALVORN.COM\r\n\x1a"
       "README.TXT\r\n",
       {{"TALVORN.COM"}, {}, "", {}, 9000}},
      {"a header followed by a NUL is the header: the piece is cut there",
       "[dos.drv]\0\r\nD1\r\n[dos.app]\x01\r\nD2\r\n"s,
       {{"D1", "D2"}, {}, "D1", {}, 8000}},
      {"a directory counts 0 bytes", "[dos.app]\r\nSUBDIR\r\n", {{"SUBDIR"}, {}, "", {}, 8000}},
      {"upper-half bytes are kept",
       "[dos.app]\r\n\x82t\xe9\r\n",
       {{"\x82T\xe9"}, {}, "", {}, 8000}},
      {"a long line is read in pieces of 79",
       "[dos.app]\r\n" + seventyNine + "AB\r\n",
       {{"AB"}, {}, "", {}, 8000}},
      {"no line end at the end",
       "[dos.drv]\r\nTALVORN.COM",
       {{"TALVORN.COM"}, {}, "TALVORN.COM", {}, 9000}},
      {"14 characters fit",
       "[dos.app]\r\nABCDEFGHIJ.COM\r\n",
       {{"ABCDEFGHIJ.COM"}, {}, "", {}, 8000}},
      {"ten of each list fit",
       "[dos.drv]\nD0\nD1\nD2\nD3\nD4\n[dos.app]\nD5\nD6\nD7\nD8\nD9\n"
       "[windows.app]\nW0\nW1\nW2\nW3\nW4\nW5\nW6\nW7\nW8\nW9\n",
       {{"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9"},
        {"W0", "W1", "W2", "W3", "W4", "W5", "W6", "W7", "W8", "W9"},
        "D4",
        {},
        8000}},
  };
  for (const auto& c : cases) {
    // The record has to start empty for each case, since names or bytes left from the case before
    // would show up in the comparison.
    EXPECT_EQ(readWholeManifest(c.text), c.expected) << c.what;
  }
}

// A program path without a backslash leaves sourceDirectory empty: the
// manifest and its files are then looked up at the current drive's root.
TEST(ReadManifest, AnEmptySourceDirectoryReadsFromTheCurrentDrivesRoot) {
  FlowDrives drives;
  drives.drive('A');
  drives.write('C', "INSTALL.INF", "[dos.drv]\r\nTALVORN.COM\r\n");
  drives.write('C', "TALVORN.COM", std::string(321, 'x'));
  // A second manifest lies in the current directory. If the empty source directory were taken as a
  // relative path, this one would be read and OTHER.COM would be listed.
  drives.write('C', "SUB/INSTALL.INF", "[dos.app]\r\nOTHER.COM\r\n");
  testing::FlowMachineOptions options;
  options.currentDirectory = {'C', "SUB"};
  FlowMachine machine(drives, options);
  storeText(installSettings.sourceDirectory, "");
  ::testing::internal::CaptureStdout();
  readManifest();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Reading INSTALL.INF ....\n");
  EXPECT_EQ(parsedManifest(), (Parsed{{"TALVORN.COM"}, {}, "TALVORN.COM", {}, 8321}));
}

TEST(ManifestFileSize, CountsOrdinaryFilesOfTheInstallerDirectory) {
  FlowDrives drives;
  layOutDisk(drives, "");
  drives.write('A', "RO.DAT", std::string(77, 'o'));
  // Taking the write permission from the host file makes it read-only, and such a file must still
  // count with its 77 bytes.
  std::filesystem::permissions(drives.path('A', "RO.DAT"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  FlowMachine machine(drives);
  storeText(installSettings.sourceDirectory, "A:");
  // The lookup ignores case but does not trim: " TALVORN.COM" with its leading blank is another
  // name and gives 0, as do a directory and a missing file.
  const struct {
    std::string_view name;
    std::uint32_t size;
  } cases[] = {
      {"TALVORN.COM", 1000}, {"talvcom2.drv", 30}, {"RO.DAT", 77},  // read-only counts
      {"SUBDIR", 0},         {"MISSING.COM", 0},   {" TALVORN.COM", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(manifestFileSize(c.name), c.size) << c.name;
}

// Manifests that would overflow the record or name a file outside the
// installer's directory are refused as a whole, at the offending line.
TEST(ReadManifestFrom, RefusesWhatTheRecordCannotHoldOrWhatLeavesTheDirectory) {
  const struct {
    std::string text;
    std::optional<ManifestRefusal> expected;  // none: accepted
  } cases[] = {
      {"[dos.drv]\nA0\nA1\nA2\nA3\nA4\n[dos.app]\nA5\nA6\nA7\nA8\nA9\nB0\n",
       ManifestRefusal{ManifestProblem::ListFull, 13}},
      {"[windows.com1]\nW0\nW1\nW2\nW3\nW4\n;comment\nW5\nW6\nW7\nW8\nW9\nW10\n",
       ManifestRefusal{ManifestProblem::ListFull, 13}},
      {"[dos.app]\r\nABCDEFGHIJK.COM\r\n", ManifestRefusal{ManifestProblem::NameTooLong, 2}},
      // A 100-character comment: its second piece of 21 is no comment.
      {"[dos.app]\r\nOK.COM\r\n;" + std::string(99, 'X') + "\r\n",
       ManifestRefusal{ManifestProblem::NameTooLong, 3}},
      {"[dos.app]\r\n..\\AUTOEXEC.BAT\r\n", ManifestRefusal{ManifestProblem::NotBareName, 2}},
      {"[dos.app]\r\nC:AUTOEXEC.BAT\r\n", ManifestRefusal{ManifestProblem::NotBareName, 2}},
      {"[windows.app]\r\nSYSTEM/WIN.INI\r\n", ManifestRefusal{ManifestProblem::NotBareName, 2}},
      {"[windows.app]\r\n..\r\n", ManifestRefusal{ManifestProblem::NotBareName, 2}},
      {"[dos.app]\r\n*.*\r\n", ManifestRefusal{ManifestProblem::NotBareName, 2}},
      {"[dos.drv]\r\nTALVORN.COM \r\n", ManifestRefusal{ManifestProblem::NotPlainName, 2}},
      {"[dos.drv]\r\nTALV \x01.COM\r\n", ManifestRefusal{ManifestProblem::NotPlainName, 2}},
      {"[dos.app]\r\nOK.COM\r\n  \r\n", ManifestRefusal{ManifestProblem::NotPlainName, 3}},
      {"[dos.app]\r\n TALVORN.COM\r\n", ManifestRefusal{ManifestProblem::NotPlainName, 2}},
      {"[dos.app]\r\nOK.COM\tthe driver, with blanks\r\n", std::nullopt},
      {"[dos.app]\r\nOK.COM\r\n", std::nullopt},
      // Outside every section nothing is an entry, so nothing is refused.
      {"..\\AUTOEXEC.BAT\r\nABCDEFGHIJK.COM\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    FlowDrives drives;
    layOutDisk(drives, c.text);
    FlowMachine machine(drives);
    storeText(installSettings.sourceDirectory, "A:");
    // The file is opened here and handed to readManifestFrom(), because readManifest() would end
    // the program on a refusal and leave no problem or line to compare.
    const auto input = machine.dos().openTextForReading("A:\\INSTALL.INF");
    ASSERT_TRUE(input);
    const auto read = readManifestFrom(*input.value());
    // This has to be an ASSERT: once it holds, a failed read means that an expected refusal
    // exists, and the lines below may use both.
    ASSERT_EQ(read.hasValue(), !c.expected) << c.text;
    if (!read) {
      EXPECT_EQ(read.error().problem, c.expected->problem) << c.text;
      EXPECT_EQ(read.error().line, c.expected->line) << c.text;
    }
  }
}

TEST(ReadManifestDeathTest, ARefusedManifestEndsTheProgramWithItsReason) {
  const struct {
    std::string text;
    std::string output;
  } cases[] = {
      {"[dos.app]\r\n;\r\nABCDEFGHIJK.COM\r\n",
       "INSTALL.INF line 3: a file name longer than 14 characters.\nRun INSTALL from original "
       "disk.\n"},
      {"[dos.app]\r\n..\\CONFIG.SYS\r\n",
       "INSTALL.INF line 2: a file outside the installer's directory.\nRun INSTALL from original "
       "disk.\n"},
      {"[windows.app]\nA\nB0\nB1\nB2\nB3\nB4\nB5\nB6\nB7\nB8\nB9\nC0\n",
       "INSTALL.INF line 13: more than 10 files for DOS or for Windows.\nRun INSTALL from original "
       "disk.\n"},
  };
  for (const auto& c : cases) {
    FlowDrives drives;
    layOutDisk(drives, c.text);
    FlowMachine machine(drives);
    storeText(installSettings.sourceDirectory, "A:");
    // The "Reading" line comes first because the file was found and opened before its content was
    // refused. The status is 1 here, against 0 for a manifest that is missing.
    EXPECT_PROGRAM_END(readManifest(), 1, "Reading INSTALL.INF ....\n" + c.output);
  }
}

TEST(ReadManifestDeathTest, AMissingManifestEndsTheProgramWithStatusZero) {
  FlowDrives drives;
  drives.drive('A');
  drives.write('C', "INSTALL.INF", "[dos.app]\r\nX.COM\r\n");  // on another drive: not used
  FlowMachine machine(drives);
  storeText(installSettings.sourceDirectory, "A:");
  EXPECT_PROGRAM_END(readManifest(), 0, "INSTALL files missing. Run INSTALL from original disk.\n");
}

}  // namespace
}  // namespace install
