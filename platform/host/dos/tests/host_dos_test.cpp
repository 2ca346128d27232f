/*
 * Runs the DOS file, directory, time stamp, disk space, environment, output and exit calls of
 * HostDos against real host files in a temporary tree. The fixture fills in the tree and default
 * settings; a test adjusts these before its first dos() call, which builds the instance it then
 * shares with the helpers. Most tests create host files through the tree, act through DOS paths,
 * and then look at the tree again, so that the reported result and the host's state are both
 * checked. Tests that need several set-ups pass altered copies of the settings or options to
 * makeHostDos themselves.
 */
#include "platform/host/dos/host_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/fake/results.h"
#include "platform/host/dos/testing/temp_tree.h"

namespace platform::host {
namespace {

using fake::codeOf;
using fake::streamOrNull;
using testing::TempTree;

// One temporary tree: "c" is drive C:, "d" drive D:, "outside" lies beyond
// every drive.
class HostDosTest : public ::testing::Test {
 protected:
  HostDosTest() {
    tree.makeDirectory("c");
    tree.makeDirectory("d");
    tree.makeDirectory("outside");
    tree.writeFile("outside/secret.txt", "SECRET");
    // Drives are indexed from A: = 0, so 2 is C: and 3 is D:.
    settings.drives[2].hostDirectory = tree.at("c");
    settings.drives[3].hostDirectory = tree.at("d");
    settings.dosEnvironment["PATH"] = "C:\\WINDOWS;C:\\DOS";
    options.hostCurrentDirectory = tree.at("outside");
  }

  // Calls makeHostDos on first use, with what settings and options hold at that moment, and
  // returns the same instance afterwards. A test must therefore finish its changes to both before
  // anything calls this, including readAll and writeText.
  HostDos& dos() {
    if (!built) {
      auto result = makeHostDos(settings, options);
      EXPECT_TRUE(result) << result.error();
      if (result) built = std::move(result).value();
    }
    return *built;
  }

  std::string readAll(std::string_view path, int width = 200) {
    std::unique_ptr<TextReader> reader = streamOrNull(dos().openTextForReading(path));
    if (!reader) return "<none>";
    std::string all;
    std::string piece;
    while (reader->readLine(piece, width)) all += piece;
    return all;
  }

  // True only if creating, writing and closing all succeed. The && chain stops at the first
  // failure, so a refused create, which leaves the writer null, is not written to.
  bool writeText(std::string_view path, std::string_view text) {
    std::unique_ptr<TextWriter> writer = streamOrNull(dos().createTextFile(path));
    return writer && writer->write(text) && writer->close();
  }

  // Declared before built, so it is destroyed after it: members go in reverse order, and the
  // HostDos is gone before its tree is.
  TempTree tree;
  HostSettings settings;
  HostDosOptions options;
  // Null until dos() succeeds for the first time.
  std::unique_ptr<HostDos> built;
};

TEST_F(HostDosTest, PathsResolveWithoutRegardToCaseAndNeverAboveTheRoot) {
  // The host names are in mixed case, so the rows below can only match through a lookup that
  // ignores case.
  tree.writeFile("c/Windows/System.ini", "[boot]\n");
  tree.writeFile("c/readme.txt", "r");
  tree.writeFile("d/Data/Deep/file.dat", "d");
  struct Row {
    const char* path;
    bool regular;
  };
  // In C:\WINDOWS\..\..\README.TXT the first ".." returns to the root, the second stays there, and
  // README.TXT then matches the host's readme.txt.
  const Row rows[] = {
      {"C:\\WINDOWS\\SYSTEM.INI", true},
      {"c:\\windows\\system.ini", true},
      {"C:/Windows/System.INI", true},  // DOS takes '/' as a separator too
      {"C:\\WINDOWS\\.\\SYSTEM.INI", true},
      {"C:\\..\\..\\WINDOWS\\SYSTEM.INI", true},  // ".." stops at the root
      {"C:\\WINDOWS\\..\\..\\README.TXT", true},
      {"C:WINDOWS\\SYSTEM.INI", true},  // relative to C:'s current directory
      {"\\README.TXT", true},           // the current drive
      {"README.TXT", true},
      {"D:\\DATA\\DEEP\\FILE.DAT", true},
      {"D:DATA\\DEEP\\..\\DEEP\\FILE.DAT", true},
      {"C:\\WINDOWS", false},  // a directory is no regular file
      {"C:\\", false},
      {"C:\\WINDOWS\\MISSING.INI", false},
      {"C:\\README.TXT\\X", false},  // a file is no directory
      {"E:\\README.TXT", false},     // unmapped drive
      {"1:\\README.TXT", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dos().isRegularFile(row.path), row.regular) << row.path;
  }
  // isRegularFile only says that some file was found; the contents show that it was the right one.
  EXPECT_EQ(readAll("c:\\WINDOWS\\system.INI"), "[boot]\n");
}

TEST_F(HostDosTest, HostNamesThatAreNo83NamesAreInvisible) {
  tree.writeFile("c/longfilename.txt", "x");
  tree.writeFile("c/Read Me.txt", "x");
  tree.writeFile("c/archive.tar.gz", "x");
  tree.writeFile("c/.profile", "x");
  tree.writeFile("c/toolong.text", "x");
  tree.writeFile("c/trail.", "x");
  // Both the full names and their cut forms are tried. LONGFILE.TXT is what longfilename.txt would
  // become if host names were shortened to fit; the host name must stay unseen instead, also to
  // wildcards such as *.TEX and LONG*.*.
  for (const char* path : {"C:\\LONGFILENAME.TXT", "C:\\LONGFILE.TXT", "C:\\READ ME.TXT",
                           "C:\\ARCHIVE.TAR.GZ", "C:\\ARCHIVE.TAR", "C:\\TOOLONG.TEX",
                           "C:\\TOOLONG.TEXT", "C:\\TRAIL", "C:\\*.TEX", "C:\\LONG*.*"}) {
    EXPECT_FALSE(dos().isRegularFile(path)) << path;
    EXPECT_FALSE(dos().findFirstNormalFile(path)) << path;
    EXPECT_FALSE(dos().openBinaryForReading(path)) << path;
  }
}

TEST_F(HostDosTest, LongNamesAreCutAndNewNamesAreUpperCase) {
  // The base is cut to eight characters and the extension to three: VeryLongName.Extension becomes
  // VERYLONG.EXT.
  EXPECT_EQ(codeOf(dos().makeDirectory("C:\\VeryLongName.Extension")), DosError::None);
  EXPECT_TRUE(tree.exists("c/VERYLONG.EXT"));
  // The long form of the directory is cut in the same way on each use, so it leads to the
  // directory just made. newfile.text is stored as NEWFILE.TEX.
  EXPECT_TRUE(writeText("c:\\verylongname.extension\\newfile.text", "hello\n"));
  EXPECT_EQ(tree.readFile("c/VERYLONG.EXT/NEWFILE.TEX"), "hello\r\n");
  EXPECT_EQ(readAll("C:\\VERYLONG.EXT\\NEWFILE.TEXT"), "hello\n");
  // An existing host name, whatever its case, is never created over.
  tree.writeFile("c/lower.txt", "old");
  // On a host that tells case apart, LOWER.TXT would be a free name. The lookup ignoring case
  // finds lower.txt, so the create is refused and no second file that differs only in case
  // appears.
  EXPECT_FALSE(writeText("C:\\LOWER.TXT", "new"));
  EXPECT_EQ(tree.readFile("c/lower.txt"), "old");
  EXPECT_FALSE(tree.exists("c/LOWER.TXT"));
}

TEST_F(HostDosTest, NamesOutsideTheDosNameSetAreRefused) {
  const char* names[] = {"C:\\A+B", "C:\\A B",   "C:\\A.B.C", "C:\\.HIDDEN",  "C:\\A\\\\B",
                         "C:\\X\\", "C:\\A?B",   "C:\\A*",    "C:\\\x84LTER", "C:\\A|B",
                         "C:\\A<B", "C:\\A\x01", "C:\\A\"B",  "C:\\A;B",      "C:\\A,B",
                         "C:\\A=B", "C:\\...",   "C:\\A[B]"};
  // The three calls that can make a new name must agree; makeDirectory also tells the reason,
  // which is PathNotFound and not AccessDenied.
  for (const char* name : names) {
    EXPECT_EQ(codeOf(dos().makeDirectory(name)), DosError::PathNotFound) << name;
    EXPECT_FALSE(dos().createTextFile(name)) << name;
    EXPECT_FALSE(dos().createBinaryFile(name)) << name;
  }
  // The name set's symbols are names.
  EXPECT_EQ(codeOf(dos().makeDirectory("C:\\!#$%&'()")), DosError::None);
  EXPECT_EQ(codeOf(dos().makeDirectory("C:\\-@^_`{}~")), DosError::None);
  EXPECT_TRUE(tree.exists("c/!#$%&'()"));
  EXPECT_TRUE(tree.exists("c/-@^_`{}~"));
  // Only those two and nothing from the refused names reached the host.
  int entries = 0;
  for (const char* name : {"!#$%&'()", "-@^_`{}~"})
    entries += tree.exists(std::string("c/") + name);
  EXPECT_EQ(entries, 2);
  EXPECT_FALSE(tree.exists("c/A+B"));
  EXPECT_FALSE(tree.exists("c/A B"));
  EXPECT_FALSE(tree.exists("c/X"));
}

TEST_F(HostDosTest, NoPathReachesAHostFileOutsideTheDrives) {
  // Link targets are relative to the directory of the link: OUT leads from c to outside, and
  // SUB/UP climbs two levels to the top of the tree, above every drive. ABS does the same as OUT
  // with an absolute target, and LOOP points at itself, so following it has no end.
  tree.makeLink("c/OUT", "../outside");
  tree.makeLink("c/ABS", tree.at("outside"));
  tree.makeLink("c/SECRET.TXT", "../outside/secret.txt");
  tree.makeLink("c/SUB/UP", "../..");
  tree.makeLink("c/LOOP", "LOOP");
  const std::string hostPath = tree.at("outside/secret.txt");
  // The first path involves no link: ".." stops at the root of C:, so OUTSIDE is looked up inside
  // c, where there is none.
  const std::string paths[] = {
      "C:\\..\\OUTSIDE\\SECRET.TXT",
      "C:\\OUT\\SECRET.TXT",
      "C:\\ABS\\SECRET.TXT",
      "C:\\SECRET.TXT",
      "C:\\SUB\\UP\\OUTSIDE\\SECRET.TXT",
      "C:\\LOOP",
      "C:\\LOOP\\X",
      hostPath,  // an absolute host path is a DOS path on C:
      "C:" + hostPath,
  };
  // Opening, finding, creating, identifying and deleting are each tried, because a single call
  // that resolved links differently would be enough to leave the drive.
  for (const std::string& path : paths) {
    EXPECT_FALSE(dos().isRegularFile(path)) << path;
    EXPECT_FALSE(dos().openTextForReading(path)) << path;
    EXPECT_FALSE(dos().openHandle(path)) << path;
    EXPECT_FALSE(dos().findFirstNormalFile(path)) << path;
    EXPECT_FALSE(dos().createTextFile(path)) << path;
    EXPECT_FALSE(dos().createBinaryFile(path)) << path;
    EXPECT_FALSE(dos().fileIdentity(path)) << path;
    EXPECT_NE(codeOf(dos().deleteFile(path)), DosError::None) << path;
  }
  // A link in the middle of a path must not let a new name be made beyond it either, even though
  // the last component does not exist yet.
  EXPECT_NE(codeOf(dos().makeDirectory("C:\\OUT\\NEWDIR")), DosError::None);
  EXPECT_NE(codeOf(dos().makeDirectory("C:\\SUB\\UP\\OUTSIDE\\NEWDIR")), DosError::None);
  tree.writeFile("c/MINE.TXT", "mine");
  // Both ends of a rename are tried: first the target, then the source, lies behind a link that
  // leaves the drive.
  EXPECT_NE(codeOf(dos().renameFile("C:\\MINE.TXT", "C:\\OUT\\MINE.TXT")), DosError::None);
  EXPECT_NE(codeOf(dos().renameFile("C:\\OUT\\SECRET.TXT", "C:\\STOLEN.TXT")), DosError::None);
  // A link whose target is off the drive counts as a missing file, hence FileNotFound and not
  // AccessDenied. The link itself must stay in place.
  EXPECT_EQ(codeOf(dos().renameFile("C:\\SECRET.TXT", "C:\\STOLEN.TXT")), DosError::FileNotFound);
  EXPECT_EQ(codeOf(dos().deleteFile("C:\\SECRET.TXT")), DosError::FileNotFound);
  EXPECT_TRUE(tree.exists("c/SECRET.TXT"));
  // These look at the host directly, to catch a call that reports an error after it has already
  // changed something.
  EXPECT_EQ(tree.readFile("outside/secret.txt"), "SECRET");
  EXPECT_FALSE(tree.exists("outside/NEWDIR"));
  EXPECT_FALSE(tree.exists("outside/MINE.TXT"));
  EXPECT_FALSE(tree.exists("c/STOLEN.TXT"));
}

TEST_F(HostDosTest, LinksThatStayOnTheDriveAreFollowed) {
  tree.writeFile("c/sub/inner.txt", "inner\n");
  tree.writeFile("c/top.txt", "top\n");
  tree.makeLink("c/INLINK.TXT", "sub/inner.txt");
  // ".." in a link target is allowed as long as the result stays on the drive: from c/sub it leads
  // to c/top.txt, still below the root of C:.
  tree.makeLink("c/sub/BACK.TXT", "../top.txt");
  tree.makeLink("c/ALIAS", "sub");
  EXPECT_EQ(readAll("C:\\INLINK.TXT"), "inner\n");
  EXPECT_EQ(readAll("C:\\SUB\\BACK.TXT"), "top\n");
  // Here the link stands for a directory in the middle of the path, so resolving must go on
  // through it.
  EXPECT_EQ(readAll("C:\\ALIAS\\INNER.TXT"), "inner\n");
  // Deleting a link removes the name DOS sees, not the file behind it.
  EXPECT_EQ(codeOf(dos().deleteFile("C:\\INLINK.TXT")), DosError::None);
  EXPECT_FALSE(tree.exists("c/INLINK.TXT"));
  EXPECT_TRUE(tree.exists("c/sub/inner.txt"));
}

TEST_F(HostDosTest, RenameNeverReplacesAndReportsWhatIsMissing) {
  tree.writeFile("c/old.txt", "old");
  tree.writeFile("c/TAKEN.TXT", "taken");
  tree.makeDirectory("c/dir");
  tree.writeFile("d/OTHER.TXT", "other");
  struct Row {
    const char* from;
    const char* to;
    DosError error;
  };
  // No row may succeed, so OLD.TXT is there for each of them and their order does not matter. An
  // existing target is refused whether it is a file, a directory, the same name in another case or
  // the source itself.
  const Row rows[] = {
      {"C:\\OLD.TXT", "C:\\TAKEN.TXT", DosError::AccessDenied},
      {"C:\\OLD.TXT", "c:\\taken.txt", DosError::AccessDenied},
      {"C:\\OLD.TXT", "C:\\OLD.TXT", DosError::AccessDenied},
      {"C:\\OLD.TXT", "C:\\DIR", DosError::AccessDenied},
      {"C:\\MISSING.TXT", "C:\\NEW.TXT", DosError::FileNotFound},
      {"C:\\NODIR\\OLD.TXT", "C:\\NEW.TXT", DosError::PathNotFound},
      {"C:\\OLD.TXT", "C:\\NODIR\\NEW.TXT", DosError::PathNotFound},
      {"E:\\OLD.TXT", "C:\\NEW.TXT", DosError::InvalidDrive},
      {"C:\\OLD.TXT", "E:\\NEW.TXT", DosError::InvalidDrive},
      {"C:\\OLD.TXT", "D:\\NEW.TXT", DosError::AccessDenied},  // not the same drive
      {"C:\\OLD.TXT", "C:\\BAD+NAME", DosError::PathNotFound},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(codeOf(dos().renameFile(row.from, row.to)), row.error)
        << row.from << " -> " << row.to;
  }
  EXPECT_EQ(tree.readFile("c/old.txt"), "old");
  EXPECT_EQ(tree.readFile("c/TAKEN.TXT"), "taken");

  // A rename may move a file to another directory of the same drive. The existing directory is
  // found as c/dir, whatever its case, while the new name is stored in upper case.
  EXPECT_EQ(codeOf(dos().renameFile("c:\\old.txt", "c:\\dir\\moved.txt")), DosError::None);
  EXPECT_EQ(tree.readFile("c/dir/MOVED.TXT"), "old");
  EXPECT_FALSE(tree.exists("c/old.txt"));
}

TEST_F(HostDosTest, MakeDirectoryReportsAsDosDoes) {
  tree.makeDirectory("c/Windows");
  tree.writeFile("c/FILE.TXT", "f");
  struct Row {
    const char* path;
    DosError error;
  };
  // The order matters: the first row makes TALVORN, the second meets it, and the last makes a
  // directory inside it. FILE.TXT gives AccessDenied as the name to be made but PathNotFound as a
  // parent.
  const Row rows[] = {
      {"C:\\TALVORN", DosError::None},
      {"C:\\TALVORN", DosError::AccessDenied},   // exists now
      {"c:\\windows", DosError::AccessDenied},   // exists in another case
      {"C:\\FILE.TXT", DosError::AccessDenied},  // a file holds the name
      {"C:\\", DosError::AccessDenied},
      {"C:\\MISSING\\TALVORN", DosError::PathNotFound},
      {"C:\\FILE.TXT\\SUB", DosError::PathNotFound},
      {"E:\\TALVORN", DosError::InvalidDrive},
      {"C:\\TALVORN\\SUB", DosError::None},
  };
  for (const Row& row : rows)
    EXPECT_EQ(codeOf(dos().makeDirectory(row.path)), row.error) << row.path;
  // Asks the host itself, with the exact upper-case name, whether the last row made a real
  // directory.
  struct stat st {};
  ASSERT_EQ(::stat(tree.at("c/TALVORN/SUB").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(HostDosTest, RemoveDirectoryTakesOnlyAnEmptyDirectoryOfTheDrive) {
  tree.makeDirectory("c/Empty");
  tree.writeFile("c/FULL/A.TXT", "a");
  // DOS sees HIDDEN as empty because the name in it is no 8.3 name. Removal must still fail and
  // leave the file alone.
  tree.writeFile("c/HIDDEN/long host name.txt", "unseen by DOS, still there");
  tree.writeFile("c/FILE.TXT", "f");
  tree.makeDirectory("outside/TARGET");
  // Both links lead to empty directories, one off the drive and one on it. Links are followed when
  // files are opened, but removing a directory through one is refused, so link and target both
  // stay.
  tree.makeLink("c/LINKED", "../outside/TARGET");
  tree.makeDirectory("c/REAL");
  tree.makeLink("c/ALIAS", "REAL");
  struct Row {
    const char* path;
    DosError error;
  };
  // Empty is removed by the row before the last, so the last finds nothing and expects
  // PathNotFound, the error for a missing directory, not FileNotFound.
  const Row rows[] = {
      {"C:\\FULL", DosError::AccessDenied},     {"C:\\HIDDEN", DosError::AccessDenied},
      {"C:\\FILE.TXT", DosError::AccessDenied}, {"C:\\LINKED", DosError::AccessDenied},
      {"C:\\ALIAS", DosError::AccessDenied},    {"C:\\", DosError::AccessDenied},
      {"C:\\MISSING", DosError::PathNotFound},  {"C:\\MISSING\\SUB", DosError::PathNotFound},
      {"E:\\EMPTY", DosError::InvalidDrive},    {"c:\\empty", DosError::None},
      {"C:\\EMPTY", DosError::PathNotFound},  // gone now
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::fake::codeOf(dos().removeDirectory(row.path)), row.error) << row.path;
  }
  EXPECT_FALSE(tree.exists("c/Empty"));
  EXPECT_EQ(tree.readFile("c/FULL/A.TXT"), "a");
  EXPECT_TRUE(tree.exists("c/HIDDEN/long host name.txt"));
  EXPECT_TRUE(tree.exists("c/REAL"));
  EXPECT_TRUE(tree.exists("outside/TARGET"));
}

// The width includes room for a terminator, as with fgets, so a piece holds at most width - 1
// characters. ABCDE CR LF at width 3 gives AB, CD and E with its newline. CR LF arrives as one
// newline and takes one place.
TEST_F(HostDosTest, TextPiecesFollowLineEndsWidthAndCtrlZ) {
  struct Row {
    std::string bytes;
    int width;
    std::vector<std::string> pieces;
  };
  const std::string longLine(100, 'x');
  // 4095 bytes and the CR make 4096, so the LF is the first byte of the next block. The pair must
  // still be joined into one newline.
  const std::string bufferEdge(4095, 'y');  // CR at the end of the reader's buffer
  // The Ctrl-Z row is split into two literals because a hex escape takes in all hex digits that
  // follow: in one literal the C and D of "CD" would become part of it.
  const Row rows[] = {
      {"AB\r\nCD\nEF", 80, {"AB\n", "CD\n", "EF"}},
      {"ABCDE\r\n", 3, {"AB", "CD", "E\n"}},
      {"A\r\nB", 3, {"A\n", "B"}},        // CR LF counts as one character
      {"AB\r\nC", 3, {"AB", "\n", "C"}},  // the width falls between CR and LF
      {"A\rB\n", 80, {"A\rB\n"}},         // a lone CR stays
      {"A\r", 80, {"A\r"}},
      {"AB\x1A"
       "CD\n",
       80,
       {"AB"}},  // Ctrl-Z ends the input
      {"\x1A", 80, {}},
      {"", 80, {}},
      {"\r\x1A", 80, {"\r"}},
      {"\n\n", 80, {"\n", "\n"}},
      {longLine + "\r\n", 80, {std::string(79, 'x'), std::string(21, 'x') + "\n"}},
      {bufferEdge + "\r\nZ", 5000, {bufferEdge + "\n", "Z"}},
      {"AB", 2, {"A", "B"}},
      {"AB", 1, {}},  // no room for a character
      {"AB", 0, {}},
  };
  for (const Row& row : rows) {
    tree.writeFile("c/T.TXT", row.bytes);
    std::unique_ptr<TextReader> reader = streamOrNull(dos().openTextForReading("C:\\T.TXT"));
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> pieces;
    // The old text must be gone after a failed read, also when the very first call fails, as it
    // does for the empty file and for widths 1 and 0.
    std::string piece = "stale";
    while (reader->readLine(piece, row.width)) pieces.push_back(piece);
    EXPECT_EQ(piece, "") << "width " << row.width;
    EXPECT_EQ(pieces, row.pieces) << "bytes " << ::testing::PrintToString(row.bytes) << " width "
                                  << row.width;
    // Asking again after the end must not start over or bring out bytes that lie behind a Ctrl-Z.
    EXPECT_FALSE(reader->readLine(piece, row.width));  // the end lasts
  }
}

TEST_F(HostDosTest, TextWritesLineEndsAsCrLf) {
  std::unique_ptr<TextWriter> writer = streamOrNull(dos().createTextFile("C:\\OUT.TXT"));
  ASSERT_NE(writer, nullptr);
  // Each "\n" becomes CR LF on the host, also in the middle of a single write.
  EXPECT_TRUE(writer->write("one\ntwo\n"));
  EXPECT_TRUE(
      writer->write("\x1A"
                    "three"));
  EXPECT_TRUE(writer->commit());
  EXPECT_TRUE(writer->close());
  // A closed writer refuses text, and the host file compared next must not contain it.
  EXPECT_FALSE(writer->write("late"));
  EXPECT_EQ(tree.readFile("c/OUT.TXT"), "one\r\ntwo\r\n\x1Athree");
  // The host file holds all 16 bytes, but reading stops at the Ctrl-Z, so "three" does not come
  // back.
  EXPECT_EQ(readAll("C:\\OUT.TXT"), "one\ntwo\n");
}

TEST_F(HostDosTest, BinaryStreamsCopyBytesAndTellThePosition) {
  std::string bytes;
  // 7 is odd, so any 256 steps in a row run through all 256 byte values. CR, LF, Ctrl-Z and NUL
  // are thus among them and would show a translation or an early end.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7);
  tree.writeFile("c/DRIVER.SYS", bytes);
  std::unique_ptr<BinaryFile> in = streamOrNull(dos().openBinaryForReading("C:\\DRIVER.SYS"));
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(in->seekToEnd());
  EXPECT_EQ(in->tell(), std::optional<std::uint32_t>(5000u));
  // The copy loop reads from the current position, so without this it would start at the end and
  // copy nothing.
  EXPECT_TRUE(in->seekToStart());
  EXPECT_EQ(in->tell(), std::optional<std::uint32_t>(0u));
  std::unique_ptr<BinaryFile> out = streamOrNull(dos().createBinaryFile("C:\\COPY.SYS"));
  ASSERT_NE(out, nullptr);
  std::vector<std::uint8_t> buffer(2000);
  std::size_t total = 0;
  for (;;) {
    // With full buffers the 5000 bytes come as 2000, 2000 and 1000, and then 0 ends the loop.
    // Shorter reads would also do, since only the total is checked.
    const std::size_t n = in->read(buffer);
    if (n == 0) break;
    // Only the first n bytes are fresh; after a short read the rest of the buffer still holds the
    // previous block.
    EXPECT_EQ(out->write(std::span<const std::uint8_t>(buffer.data(), n)), n);
    total += n;
  }
  EXPECT_EQ(total, 5000u);
  EXPECT_EQ(in->write(std::span<const std::uint8_t>(buffer.data(), 1)), 0u);  // read-only stream
  EXPECT_TRUE(out->commit());
  EXPECT_TRUE(out->close());
  EXPECT_TRUE(in->close());
  // Compared after commit and close, so nothing can still wait in a buffer of the stream.
  EXPECT_EQ(tree.readFile("c/COPY.SYS"), bytes);
}

TEST_F(HostDosTest, ReadOnlyFilesRefuseWritingCreatingAndDeletingEvenForRoot) {
  tree.writeFile("c/locked.txt", "keep");
  // Takes away all write permission bits. Root may open such a file for writing anyway, and on
  // POSIX deleting asks for rights on the directory, not on the file. The refusals below must
  // therefore come from looking at the mode, not from a failing host call.
  ASSERT_EQ(::chmod(tree.at("c/locked.txt").c_str(), 0444), 0);
  EXPECT_FALSE(dos().createTextFile("C:\\LOCKED.TXT"));
  EXPECT_FALSE(dos().createBinaryFile("C:\\LOCKED.TXT"));
  EXPECT_EQ(codeOf(dos().deleteFile("C:\\LOCKED.TXT")), DosError::AccessDenied);
  EXPECT_EQ(tree.readFile("c/locked.txt"), "keep");
  // Reading, finding and renaming stay open to it, as in DOS.
  EXPECT_EQ(readAll("C:\\LOCKED.TXT"), "keep");
  // Stops the test here if nothing is found, because the next line dereferences the result.
  ASSERT_TRUE(dos().findFirstNormalFile("C:\\LOCKED.TXT"));
  EXPECT_EQ(dos().findFirstNormalFile("C:\\LOCKED.TXT")->sizeBytes, 4u);
  // The new name keeps the file's mode, so the delete that follows is refused just as before.
  EXPECT_EQ(codeOf(dos().renameFile("C:\\LOCKED.TXT", "C:\\STILL.TXT")), DosError::None);
  EXPECT_EQ(codeOf(dos().deleteFile("C:\\STILL.TXT")), DosError::AccessDenied);
}

TEST_F(HostDosTest, CreateMakesNewFilesOnlyAndDeleteRemovesThem) {
  tree.writeFile("c/LONG.DAT", std::string(300, 'q'));
  tree.makeDirectory("c/DIR");
  struct Row {
    const char* path;
    bool created;
  };
  // Creating does not truncate: LONG.DAT has 300 bytes that must all be there afterwards. A
  // directory holding the name blocks it too.
  const Row create[] = {
      {"C:\\NEW.DAT", true}, {"C:\\LONG.DAT", false},  // an existing file is never cut
      {"C:\\DIR", false},    {"C:\\MISSING\\NEW.DAT", false}, {"E:\\NEW.DAT", false},
  };
  for (const Row& row : create) {
    std::unique_ptr<BinaryFile> file = streamOrNull(dos().createBinaryFile(row.path));
    EXPECT_EQ(file != nullptr, row.created) << row.path;
    if (file) {
      EXPECT_TRUE(file->close());
    }
  }
  EXPECT_EQ(tree.readFile("c/LONG.DAT"), std::string(300, 'q'));
  EXPECT_TRUE(tree.exists("c/NEW.DAT"));

  struct Removal {
    const char* path;
    DosError error;
  };
  // The first row deletes the file made above, so the second finds it missing. A missing file
  // gives FileNotFound, a missing directory on the way PathNotFound.
  const Removal remove[] = {
      {"C:\\NEW.DAT", DosError::None},         {"C:\\NEW.DAT", DosError::FileNotFound},
      {"C:\\DIR", DosError::AccessDenied},     {"C:\\MISSING\\NEW.DAT", DosError::PathNotFound},
      {"E:\\NEW.DAT", DosError::InvalidDrive},
  };
  for (const Removal& row : remove)
    EXPECT_EQ(codeOf(dos().deleteFile(row.path)), row.error) << row.path;
  EXPECT_FALSE(tree.exists("c/NEW.DAT"));
  EXPECT_TRUE(tree.exists("c/DIR"));
}

TEST_F(HostDosTest, FindFirstSeesNormalFilesOnly) {
  tree.writeFile("c/Install.inf", std::string(1234, 'i'));
  tree.writeFile("c/EMPTY.DAT", "");
  tree.makeDirectory("c/SUB.TXT");
  tree.makeDirectory("c/ONLYDIR/INNER");
  // A plain open of a FIFO waits until the other end is opened. Nobody opens it here, so such an
  // open would hang the test.
  ASSERT_EQ(::mkfifo(tree.at("c/PIPE").c_str(), 0644), 0);
  struct Row {
    const char* path;
    std::optional<std::uint32_t> size;
  };
  const Row rows[] = {
      {"C:\\INSTALL.INF", 1234u},
      {"c:\\install.inf", 1234u},
      {"C:\\EMPTY.DAT", 0u},
      {"C:\\SUB.TXT", std::nullopt},  // a directory
      {"C:\\ONLYDIR", std::nullopt},
      {"C:\\ONLYDIR\\*.*", std::nullopt},  // holds only a directory
      {"C:\\PIPE", std::nullopt},
      {"C:\\*.TXT", std::nullopt},
      {"C:\\*.INF", 1234u},
      {"C:\\INST???.*", 1234u},
      {"C:\\MISSING.INF", std::nullopt},
      {"C:\\NODIR\\INSTALL.INF", std::nullopt},
      {"E:\\INSTALL.INF", std::nullopt},
      {"C:\\", std::nullopt},
  };
  for (const Row& row : rows) {
    const std::optional<FoundFile> found = dos().findFirstNormalFile(row.path);
    // Both sides must agree on whether there is a value; only then may the size of the row be
    // dereferenced below.
    ASSERT_EQ(found.has_value(), row.size.has_value()) << row.path;
    if (found) {
      EXPECT_EQ(found->sizeBytes, *row.size) << row.path;
    }
  }
  // A FIFO is nothing DOS opens: no stream, and no hang.
  EXPECT_FALSE(dos().openTextForReading("C:\\PIPE"));
  EXPECT_FALSE(dos().createTextFile("C:\\PIPE"));
}

TEST_F(HostDosTest, DateAndTimeRoundTripExactly) {
  tree.writeFile("c/STAMP.DAT", "s");
  auto pack = [](int year, int month, int day, int hour, int minute, int second) {
    return DosDateTime{static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day),
                       static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2))};
  };
  // The stamps include a leap day, both ends of the DOS range and 2038-01-19 03:14:08, which in
  // UTC is one second more than a signed 32-bit time holds.
  const DosDateTime stamps[] = {
      pack(1980, 1, 1, 0, 0, 0),      pack(1994, 6, 15, 12, 34, 56),  pack(2024, 2, 29, 23, 59, 58),
      pack(1999, 12, 31, 23, 59, 58), pack(2107, 12, 31, 23, 59, 58), pack(2038, 1, 19, 3, 14, 8),
      pack(2001, 1, 1, 0, 0, 2),      pack(2010, 7, 4, 4, 5, 6),
  };
  // The first handle is closed and destroyed at the end of the inner block. The second one must
  // then get the time from the file, not from something the first remembered.
  for (const DosDateTime stamp : stamps) {
    {
      std::unique_ptr<FileHandle> handle = streamOrNull(dos().openHandle("C:\\STAMP.DAT"));
      ASSERT_NE(handle, nullptr);
      EXPECT_TRUE(handle->setDateTime(stamp));
      EXPECT_TRUE(handle->close());
    }
    std::unique_ptr<FileHandle> again = streamOrNull(dos().openHandle("c:\\stamp.dat"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getDateTime(), stamp) << std::hex << stamp.date << " " << stamp.time;
  }
  // Words that name no time are refused rather than moved to another time.
  std::unique_ptr<FileHandle> handle = streamOrNull(dos().openHandle("C:\\STAMP.DAT"));
  ASSERT_NE(handle, nullptr);
  // Taken after the loop, so this is the last valid stamp, which the refused calls below must
  // leave as it is.
  const DosDateTime before = *handle->getDateTime();
  // The bit fields are wider than the calendar: four bits of month hold 13, five bits of hour hold
  // 24, and 30 in the seconds field means 60 seconds. Such words fit the format but name no time.
  const DosDateTime bad[] = {
      {static_cast<std::uint16_t>((20 << 9) | (0 << 5) | 1), 0},   // month 0
      {static_cast<std::uint16_t>((20 << 9) | (13 << 5) | 1), 0},  // month 13
      {static_cast<std::uint16_t>((20 << 9) | (1 << 5) | 0), 0},   // day 0
      {pack(2023, 2, 1, 0, 0, 0).date + 28u, 0},                   // 29 February 2023
      {pack(2000, 1, 1, 0, 0, 0).date, static_cast<std::uint16_t>(24 << 11)},
      {pack(2000, 1, 1, 0, 0, 0).date, static_cast<std::uint16_t>(60 << 5)},
      {pack(2000, 1, 1, 0, 0, 0).date, 30},  // 60 seconds
  };
  for (const DosDateTime stamp : bad) {
    EXPECT_FALSE(handle->setDateTime(stamp)) << std::hex << stamp.date << " " << stamp.time;
  }
  EXPECT_EQ(handle->getDateTime(), before);
}

TEST_F(HostDosTest, AnOddHostSecondReadsAsTheDosWordHoldsIt) {
  tree.writeFile("c/ODD.DAT", "o");
  std::tm local{};
  local.tm_year = 2020 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 9;
  local.tm_min = 41;
  local.tm_sec = 37;
  // Lets mktime decide about summer time for this date, so that 09:41:37 is the local clock time
  // in any host zone.
  local.tm_isdst = -1;
  const std::time_t instant = std::mktime(&local);
  // The first entry is the access time, the second the modification time. The latter lies a
  // nanosecond short of the next second, so rounding up instead of cutting would give 38 s and the
  // field 19, not 18.
  struct timespec times[2] = {{instant, 0}, {instant, 999999999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, tree.at("c/ODD.DAT").c_str(), times, 0), 0);
  std::unique_ptr<FileHandle> handle = streamOrNull(dos().openHandle("C:\\ODD.DAT"));
  ASSERT_NE(handle, nullptr);
  const std::optional<DosDateTime> stamp = handle->getDateTime();
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->time, (9 << 11) | (41 << 5) | 18);  // 37 s round down to 36
  // tm_mon counts from 0, so the 4 above is May, month 5 in the DOS word.
  EXPECT_EQ(stamp->date, ((2020 - 1980) << 9) | (5 << 5) | 17);
  // Set back, the word is unchanged.
  EXPECT_TRUE(handle->setDateTime(*stamp));
  EXPECT_EQ(handle->getDateTime(), stamp);
}

TEST_F(HostDosTest, FreeSpaceIsWholeClustersAndHonoursTheCap) {
  // The first factor is widened so that the product is formed in 64 bits; clusters times sectors
  // times bytes can exceed 32 bits on a large disk.
  auto bytesOf = [](const DiskFree& free) {
    return std::uint64_t{free.availableClusters} * free.sectorsPerCluster * free.bytesPerSector;
  };
  // A cap only limits, so the exact figures below need a host disk with at least that much space
  // free.
  settings.drives[2].freeBytesCap = 123457;  // odd: only 1-byte clusters hold it
  settings.drives[2].clusterBytes = 1;
  tree.makeDirectory("f");
  settings.drives[5].hostDirectory = tree.at("f");
  // That is 43007 bytes: 20 clusters of 2048 make 40960, and the remaining 2047 are one byte short
  // of another.
  settings.drives[5].freeBytesCap = 40 * 1024 + 2047;  // F: 2 KB clusters, 20 whole
  settings.drives[5].clusterBytes = 2048;
  settings.drives[3].freeBytesCap = std::uint64_t{1} << 62;
  // freeSpace counts drives from A: = 1 and uses 0 for the current one. C: is thus 3 here but
  // index 2 in settings.
  std::optional<DiskFree> capped = dos().freeSpace(3);
  ASSERT_TRUE(capped);
  EXPECT_EQ(bytesOf(*capped), 123457u);
  std::optional<DiskFree> current = dos().freeSpace(0);  // the current drive is C:
  ASSERT_TRUE(current);
  EXPECT_EQ(bytesOf(*current), 123457u);
  EXPECT_FALSE(dos().freeSpace(5));  // E: is not mapped
  std::optional<DiskFree> clustered = dos().freeSpace(6);
  ASSERT_TRUE(clustered);
  EXPECT_EQ(clustered->availableClusters, 20u);
  EXPECT_EQ(clustered->sectorsPerCluster * clustered->bytesPerSector, 2048);
  // Z: is 26, so 27 is past the last drive letter.
  EXPECT_FALSE(dos().freeSpace(27));

  // A cap above the host's space leaves the host's, counted without wrapping.
  struct statvfs fs {};
  ASSERT_EQ(::statvfs(tree.at("d").c_str(), &fs), 0);
  const std::uint64_t host = std::uint64_t{fs.f_bavail} * fs.f_frsize;
  std::optional<DiskFree> real = dos().freeSpace(4);
  ASSERT_TRUE(real);
  const std::uint64_t reported = bytesOf(*real);
  // Free space can change between the statvfs call above and freeSpace below, so an exact
  // comparison could fail by chance.
  const std::uint64_t slack = std::uint64_t{64} << 20;  // other writers on the same disk
  EXPECT_LE(reported, host + slack);
  // The slack is added to this side, not subtracted from the other: with less than 64 MiB free the
  // unsigned difference would wrap to a huge number.
  EXPECT_GE(reported + slack, host);
  EXPECT_EQ(reported % fs.f_frsize, 0u);
  // Without a setting, the host file system's own cluster.
  EXPECT_EQ(std::uint64_t{real->sectorsPerCluster} * real->bytesPerSector, fs.f_frsize);
}

TEST_F(HostDosTest, EnvironmentIsTheDosMachinesOwn) {
  settings.dosEnvironment["TEMP"] = "C:\\TEMP";
  EXPECT_EQ(dos().environmentVariable("PATH"), "C:\\WINDOWS;C:\\DOS");
  // Names are looked up without regard to case, as the paths are.
  EXPECT_EQ(dos().environmentVariable("path"), "C:\\WINDOWS;C:\\DOS");
  EXPECT_EQ(dos().environmentVariable("Temp"), "C:\\TEMP");
  EXPECT_EQ(dos().environmentVariable("HOME"), std::nullopt);  // a host variable
  EXPECT_EQ(dos().environmentVariable(""), std::nullopt);
}

TEST_F(HostDosTest, AnEnvironmentValueComesCutToTheLimitBothMachinesKeep) {
  // Three times the limit must come back as its first part, while a value of exactly the limit
  // must stay whole, which catches a cut that is off by one.
  const std::string longPath(3 * DosServices::EnvironmentValueLimit, 'P');
  const std::string exact(DosServices::EnvironmentValueLimit, 'Q');
  settings.dosEnvironment["PATH"] = longPath;
  settings.dosEnvironment["EXACT"] = exact;
  EXPECT_EQ(dos().environmentVariable("PATH"),
            longPath.substr(0, DosServices::EnvironmentValueLimit));
  EXPECT_EQ(dos().environmentVariable("EXACT"), exact);
}

TEST_F(HostDosTest, TheCurrentDirectoryStartsWhereTheHostIsOrAtTheDefault) {
  tree.makeDirectory("c/Sub/Deeper");
  tree.makeDirectory("c/Long Name");
  tree.makeDirectory("d/WORK");
  tree.makeDirectory("f");
  struct Row {
    const char* hostCwd;  // below the tree
    std::optional<std::string> dosCwd;
    bool mapC;
    const char* expected;
  };
  // A host directory on a mapped drive decides first, then DOS_CWD, then the root of a drive. The
  // result is in normal form: C:\SUB\..\SUB becomes C:\SUB and d:\work becomes D:\WORK.
  const Row rows[] = {
      {"c/Sub/Deeper", std::nullopt, true, "C:\\SUB\\DEEPER"},
      {"c", "D:\\WORK", true, "C:\\"},  // the host's wins over DOS_CWD
      {"d/WORK", std::nullopt, true, "D:\\WORK"},
      {"c/Long Name", std::nullopt, true, "C:\\"},  // no 8.3 name: the default
      {"outside", "d:\\work", true, "D:\\WORK"},
      {"outside", "C:\\SUB\\..\\SUB", true, "C:\\SUB"},
      {"outside", std::nullopt, true, "C:\\"},
      {"outside", std::nullopt, false, "D:\\"},  // the lowest mapped drive
  };
  for (const Row& row : rows) {
    // Works on copies, so that taking C: away in one row does not reach the next.
    HostSettings s = settings;
    if (!row.mapC) s.drives[2].hostDirectory.clear();
    s.defaultDirectory = row.dosCwd;
    // With F: mapped, two drives are left once C: is gone, so the last row shows that the lowest,
    // D:, is chosen.
    s.drives[5].hostDirectory = tree.at("f");
    HostDosOptions o = options;
    o.hostCurrentDirectory = tree.at(row.hostCwd);
    auto made = makeHostDos(s, o);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made.value()->currentDirectory(), row.expected) << row.hostCwd;
  }
  // Relative paths start from there.
  tree.writeFile("c/Sub/Deeper/HERE.TXT", "here");
  // The loop used instances of its own. The fixture's HostDos is first built by the dos() call
  // below and so starts in this directory.
  options.hostCurrentDirectory = tree.at("c/Sub/Deeper");
  EXPECT_TRUE(dos().isRegularFile("HERE.TXT"));
  EXPECT_TRUE(dos().isRegularFile("..\\DEEPER\\HERE.TXT"));
  EXPECT_TRUE(dos().isRegularFile("C:HERE.TXT"));
  // A leading backslash means the root of the current drive, and HERE.TXT is not there.
  EXPECT_FALSE(dos().isRegularFile("\\HERE.TXT"));
  EXPECT_EQ(dos().freeSpace(0).has_value(), true);
}

TEST_F(HostDosTest, WithoutAnyDriveEverythingIsAnInvalidDrive) {
  HostSettings none;
  options.defaultProgramName = "INSTALL.EXE";
  auto made = makeHostDos(none, options);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made.value()->currentDirectory(), "C:\\");
  EXPECT_EQ(codeOf(made.value()->makeDirectory("C:\\X")), DosError::InvalidDrive);
  EXPECT_EQ(codeOf(made.value()->makeDirectory("X")), DosError::InvalidDrive);
  EXPECT_FALSE(made.value()->freeSpace(0));
  EXPECT_FALSE(made.value()->openTextForReading("INSTALL.INF"));
  EXPECT_EQ(made.value()->programPath(), "C:\\INSTALL.EXE");
}

TEST_F(HostDosTest, TheProgramPathIsItsDosPathOrTheDefaultName) {
  tree.writeFile("c/Drv/install", "elf");
  tree.writeFile("c/Long Dir/install", "elf");
  tree.writeFile("outside/install", "elf");
  tree.makeLink("c/LINKED", "Drv/install");
  tree.makeDirectory("c/Sub");
  struct Row {
    const char* program;
    const char* hostCwd;
    const char* name;
    const char* expected;
  };
  // A program without a DOS path of its own gets the current DOS directory and the default name:
  // outside/install started in c/Sub becomes C:\SUB\INSTALL.EXE. This covers files off the drives,
  // names that do not fit 8.3 and missing files.
  const Row rows[] = {
      {"c/Drv/install", "outside", "INSTALL.EXE", "C:\\DRV\\INSTALL"},
      {"c/LINKED", "outside", "INSTALL.EXE", "C:\\DRV\\INSTALL"},  // the real file
      {"outside/install", "outside", "INSTALL.EXE", "C:\\INSTALL.EXE"},
      {"outside/install", "c/Sub", "INSTALL.EXE", "C:\\SUB\\INSTALL.EXE"},
      {"outside/install", "c/Sub", "MOUSETST.EXE", "C:\\SUB\\MOUSETST.EXE"},
      {"c/Long Dir/install", "outside", "INSTALL.EXE", "C:\\INSTALL.EXE"},  // no 8.3 name
      {"c/missing", "outside", "INSTALL.EXE", "C:\\INSTALL.EXE"},
  };
  for (const Row& row : rows) {
    HostDosOptions o = options;
    o.hostProgramFile = tree.at(row.program);
    o.hostCurrentDirectory = tree.at(row.hostCwd);
    o.defaultProgramName = row.name;
    auto made = makeHostDos(settings, o);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made.value()->programPath(), row.expected) << row.program;
  }
  // A drive mapped onto a floppy image's folder gives A:\INSTALL.EXE.
  tree.writeFile("floppy/INSTALL.EXE", "elf");
  // Index 0 is A:. dos() has not been called yet in this test, so the new drive and program file
  // still take effect.
  settings.drives[0].hostDirectory = tree.at("floppy");
  options.hostProgramFile = tree.at("floppy/INSTALL.EXE");
  EXPECT_EQ(dos().programPath(), "A:\\INSTALL.EXE");
}

TEST_F(HostDosTest, ASetUpThatCannotWorkGivesOneClearLine) {
  tree.writeFile("plain.txt", "x");
  struct Row {
    int drive;
    std::string directory;
    std::optional<std::string> dosCwd;
    const char* starts;
  };
  // The line begins with the setting at fault: the drive's variable if its folder is missing or is
  // a plain file, otherwise DOS_CWD with its value. The host directory in options lies outside the
  // drives and so does not take precedence over DOS_CWD.
  const Row rows[] = {
      {2, tree.at("missing"), std::nullopt, "DOS_DRIVE_C="},
      {0, tree.at("plain.txt"), std::nullopt, "DOS_DRIVE_A="},
      {2, tree.at("c"), "C:\\NOWHERE", "DOS_CWD=C:\\NOWHERE"},
      {2, tree.at("c"), "E:\\", "DOS_CWD=E:\\"},        // E: is not mapped
      {2, tree.at("c"), "WINDOWS", "DOS_CWD=WINDOWS"},  // no drive letter
      {2, tree.at("c"), "C:\\A+B", "DOS_CWD=C:\\A+B"},
  };
  for (const Row& row : rows) {
    HostSettings s = settings;
    s.drives[row.drive].hostDirectory = row.directory;
    s.defaultDirectory = row.dosCwd;
    const auto made = makeHostDos(s, options);
    EXPECT_FALSE(made) << row.starts;
    EXPECT_TRUE(made.error().starts_with(row.starts)) << made.error();
    EXPECT_EQ(made.error().find('\n'), std::string::npos) << made.error();
  }
  HostSettings s = settings;
  s.drives[2].hostDirectory = tree.at("missing");
  const auto missing = makeHostDos(s, options);
  ASSERT_FALSE(missing);
  // The prefix names only the setting; the message must also say which host path was not found.
  EXPECT_NE(missing.error().find(tree.at("missing")), std::string::npos);
}

// Points standard output at a file for the life of the object.
class CapturedStandardOutput {
 public:
  // Keeps a duplicate of the old descriptor, then lets descriptor 1 refer to the file. fd can be
  // closed at once because dup2 made a second reference. O_TRUNC starts the file at length 0,
  // which the hook test relies on.
  explicit CapturedStandardOutput(const std::string& path) : saved_(::dup(STDOUT_FILENO)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  // Puts the old output back before closing the duplicate; the other way round the original would
  // be lost.
  ~CapturedStandardOutput() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  // A copy would restore and close the same descriptor a second time.
  CapturedStandardOutput(const CapturedStandardOutput&) = delete;
  CapturedStandardOutput& operator=(const CapturedStandardOutput&) = delete;

 private:
  // Owned duplicate of the descriptor that was standard output before.
  int saved_;
};

TEST_F(HostDosTest, StandardOutputGetsTheBytesAsGivenAfterTheHook) {
  std::vector<std::string> order;
  const std::string capture = tree.at("stdout.txt");
  // The hook refers to local variables of this test, so nothing may be written through dos() after
  // the body has ended.
  options.beforeStandardOutput = [&order, &capture] {
    // Nothing of this text may be out yet when the hook runs.
    struct stat st {};
    // Notes how much is in the file at each call: 0 before the first text, then 25, the length of
    // that text, before the second.
    order.push_back(::stat(capture.c_str(), &st) == 0 ? "hook at " + std::to_string(st.st_size)
                                                      : "hook, no file");
  };
  {
    CapturedStandardOutput captured(capture);
    dos().writeStandardOutput("Reading INSTALL.INF ....\n");
    // The length is given because a NUL would otherwise end the string at once, leaving it empty.
    dos().writeStandardOutput(std::string("\0\r\x1A", 3));
  }
  // Unlike the text writer, this adds no CR before the newline and passes NUL, CR and Ctrl-Z on:
  // 25 + 3 = 28 bytes.
  EXPECT_EQ(tree.readFile("stdout.txt"), std::string("Reading INSTALL.INF ....\n\0\r\x1A", 28));
  EXPECT_EQ(order, (std::vector<std::string>{"hook at 0", "hook at 25"}));
}

TEST_F(HostDosTest, StandardOutputToAClosedPipeDoesNotEndTheProgram) {
  int ends[2];
  // With the read end closed before the write, writing fails and raises SIGPIPE, whose default
  // action ends the process.
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  // Kept so that the test's own output works again after the call.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  dos().writeStandardOutput("nobody reads this\n");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  // Still running, and no SIGPIPE left waiting for the next unblock.
  sigset_t pending{};
  // A signal that is blocked while it is raised stays pending, and would end the program as soon
  // as it was unblocked. It must therefore have been taken away, not just held back.
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(HostDosTest, ExitProgramRunsTheHookAndEndsWithTheStatus) {
  // This style starts the test program anew for each death test instead of only forking, so
  // threads of the parent do not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Ending with status + 1 shows both that the hook received the 3 and that its own exit code, 4,
  // is the one that counts.
  options.exitProgram = [](int status) {
    const char text[] = "hook ";
    // Written straight to the descriptor because _Exit does not flush stdio buffers. The - 1
    // leaves out the terminating NUL.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
    std::_Exit(status + 1);
  };
  EXPECT_EXIT(dos().exitProgram(3), ::testing::ExitedWithCode(4), "hook");
  // Without a hook, the status itself; also when a hook returns.
  HostDosOptions plain = options;
  plain.exitProgram = nullptr;
  auto made = makeHostDos(settings, plain);
  ASSERT_TRUE(made);
  EXPECT_EXIT(made.value()->exitProgram(7), ::testing::ExitedWithCode(7), "");
  // This hook returns, so exitProgram has to end the process itself, with the status it was given.
  plain.exitProgram = [](int) {};
  auto returning = makeHostDos(settings, plain);
  ASSERT_TRUE(returning);
  EXPECT_EXIT(returning.value()->exitProgram(0), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform::host
