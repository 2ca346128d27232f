/*
 * Runs copyFileKeepingTime against a DosDisk and checks what stands on the drives afterwards. The
 * source directory comes from the global install settings, while the target directory and file
 * name are arguments, so each test sets up the settings and files first, then copies, then
 * compares bytes, date and time. Failures are provoked through the faulty DOS, whose call counts
 * and block sizes also show how far a copy went.
 */
#include "install/sysfiles/file_copy.h"

#include <gtest/gtest.h>

#include "install/records/install_settings.h"
#include "install/sysfiles/tests/dos_disk.h"

namespace install {
namespace {

using platform::fake::DosCall;
using platform::fake::Fault;
using testing::DosDisk;
using testing::dosStamp;
using testing::storeTextTo;

constexpr std::string_view Source = "A:\\TMOUSE.COM";
constexpr std::string_view Destination = "C:\\TALVORN\\TMOUSE.COM";

// Bytes that show any shift or lost block.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // The term i * 7 alone repeats every 256 bytes; i / 251 breaks that up, so blocks start
  // differently: bytes 0, 2000 and 4000 are 0, 183 and 111. Swapped, lost or repeated blocks
  // therefore show in the comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class FileCopy : public ::testing::Test {
 protected:
  // Runs after the disk member is built, whose constructor clears the settings; filling them any
  // earlier would be lost.
  void SetUp() override {
    storeTextTo(installSettings.sourceDirectory, "A:");
    disk.makeDirectory("C:\\TALVORN");
  }
  DosDisk disk;
};

TEST_F(FileCopy, CopiesInBlocksOfAtMost2000Bytes) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> blocks;
  };
  const Case cases[] = {
      {5000, {2000, 2000, 1000}}, {2000, {2000}}, {1999, {1999}},
      {4000, {2000, 2000}},       {1, {1}},       {0, {}},
  };
  for (const Case& c : cases) {
    DosDisk fresh;
    // Building the fresh disk has just cleared the settings and it has drives of its own, so what
    // SetUp did for the fixture's disk is done again here.
    storeTextTo(installSettings.sourceDirectory, "A:");
    fresh.makeDirectory("C:\\TALVORN");
    fresh.writeFile(Source, pattern(c.size));
    (void)copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM");
    EXPECT_EQ(fresh.readFile(Destination), pattern(c.size)) << c.size << " bytes";
    EXPECT_EQ(fresh.faulty().binaryWriteSizes(), c.blocks) << c.size << " bytes";
    // Then the journal's proof of the copy reads it back, to its end.
    std::vector<std::size_t> reads = c.blocks;
    // These are the sizes asked for, not those received: every proof read asks for 256 bytes, and
    // one more read finds the end. For 5000 bytes that is 5255 / 256 = 20 reads with data, the
    // last getting 136 bytes, plus one; an empty file takes just the one.
    reads.insert(reads.end(), (c.size + 255) / 256 + 1, 256);
    EXPECT_EQ(fresh.faulty().binaryReadSizes(), reads) << c.size << " bytes";
  }
}

TEST_F(FileCopy, ALongerDestinationIsCutToTheSource) {
  disk.writeFile(Source, pattern(3000));
  // Longer than the new text, so any old byte left past 3000 would show as a z.
  disk.writeFile(Destination, std::string(9000, 'z'));
  (void)copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM");
  EXPECT_EQ(disk.readFile(Destination), pattern(3000));
}

TEST_F(FileCopy, KeepsDateAndTimeToTheTwoSecondGrain) {
  // Includes both ends of what the packed date can hold: 1980 is stored as year 0 and 2107 as 127,
  // the largest seven-bit value. The seconds are even because odd ones can't be stored.
  const platform::DosDateTime stamps[] = {
      dosStamp(1994, 3, 17, 10, 41, 58),
      dosStamp(1980, 1, 1, 0, 0, 0),
      dosStamp(2107, 12, 31, 23, 59, 58),
      dosStamp(1993, 6, 30, 12, 0, 2),
  };
  for (const platform::DosDateTime stamp : stamps) {
    disk.writeFile(Source, "driver");
    disk.setStamp(Source, stamp);
    (void)copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM");
    EXPECT_EQ(disk.stamp(Destination), stamp) << stamp.date << " " << stamp.time;
  }
  // An odd second on the host reads as the even second below it, on both files.
  disk.writeFile(Source, "driver");
  std::filesystem::last_write_time(
      disk.hostPath(Source),
      std::filesystem::last_write_time(disk.hostPath(Source)) + std::chrono::seconds(1));
  (void)copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM");
  ASSERT_TRUE(disk.stamp(Source));
  EXPECT_EQ(disk.stamp(Destination), disk.stamp(Source));
}

TEST_F(FileCopy, AnEmptyFileGetsItsDateAndTime) {
  disk.writeFile(Source, "");
  disk.setStamp(Source, dosStamp(1995, 8, 24, 9, 30, 0));
  (void)copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM");
  EXPECT_EQ(disk.readFile(Destination), "");
  EXPECT_EQ(disk.stamp(Destination), dosStamp(1995, 8, 24, 9, 30, 0));
}

TEST_F(FileCopy, AMissingSourceLeavesNoTrace) {
  (void)copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM");
  EXPECT_FALSE(disk.readFile(Destination));
  // The source is opened before a file is created, so a missing one fails with the target
  // directory untouched.
  EXPECT_EQ(disk.faulty().calls(DosCall::CreateBinaryFile), 0u);
}

TEST_F(FileCopy, AReadOnlyDestinationStaysAsItWas) {
  disk.writeFile(Source, pattern(100));
  disk.writeFile(Destination, "old driver");
  disk.setStamp(Destination, dosStamp(1990, 1, 2, 3, 4, 6));
  disk.makeReadOnly(Destination);
  EXPECT_FALSE(copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM"));
  EXPECT_EQ(disk.readFile(Destination), "old driver");
  EXPECT_EQ(disk.stamp(Destination), dosStamp(1990, 1, 2, 3, 4, 6));
  // The refusal must not leave the temporary copy behind either.
  EXPECT_FALSE(disk.readFile("C:\\TALVORN\\TMOUSE.$$$"));
}

// A copy that fails part-way removes what it wrote: no truncated driver file
// is left looking installed.
TEST_F(FileCopy, APartialCopyIsRemoved) {
  struct Case {
    std::string_view what;
    Fault fault;
  };
  // The number is which call of that kind fails, counted from 1. The source's 5000 bytes need
  // three blocks, so a fault in the second one strikes when part of the copy is already written.
  const Case cases[] = {
      {"write error in the second block", Fault(DosCall::Write, 2)},
      {"short write", Fault(DosCall::Write, 3).shortTransfer()},
      {"short read", Fault(DosCall::Read, 2).shortTransfer()},
      {"read error", Fault(DosCall::Read, 1)},
      {"close error", Fault(DosCall::Close, 1)},
      {"seek error", Fault(DosCall::Seek, 1)},
  };
  for (const Case& c : cases) {
    DosDisk fresh;
    storeTextTo(installSettings.sourceDirectory, "A:");
    fresh.makeDirectory("C:\\TALVORN");
    fresh.writeFile(Source, pattern(5000));
    fresh.faulty().inject(c.fault);
    (void)copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM");
    EXPECT_FALSE(fresh.readFile(Destination)) << c.what;
    EXPECT_EQ(fresh.readFile(Source), pattern(5000)) << c.what;
    // The date and time are set only after the steps that fail here, so a broken copy never gets
    // the source's stamp.
    EXPECT_EQ(fresh.faulty().calls(DosCall::SetDateTime), 0u) << c.what;
  }
}

TEST_F(FileCopy, AFullDiskLeavesNoPartialFile) {
  disk.writeFile(Source, pattern(5000));
  // Less than the 5000 bytes of the source, so the disk is full by the third block at the latest:
  // two blocks take 4000, and the last 1000 no longer fit.
  disk.faulty().limitWrittenBytes(4500);
  (void)copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM");
  EXPECT_FALSE(disk.readFile(Destination));
}

// The installer run from the very directory it installs into: creating the
// destination would cut the source to nothing, so the copy is skipped.
TEST_F(FileCopy, ASourceThatIsItsOwnDestinationIsLeftAlone) {
  struct Case {
    std::string_view sourceDirectory;
    std::string_view targetDirectory;
  };
  const Case cases[] = {
      {"C:\\TALVORN", "C:\\TALVORN"},
      {"C:\\TALVORN", "c:\\talvorn"},
      {"C:\\TALVORN", "\\TALVORN"},  // on the current drive C:
      {"C:\\TALVORN", "TALVORN"},    // relative to C:\ .
      {"C:\\TALVORN", "C:\\TALVORN\\..\\TALVORN"},
  };
  const platform::DosDateTime stamp = dosStamp(1994, 3, 17, 10, 41, 58);
  for (const Case& c : cases) {
    disk.writeFile(Destination, pattern(5000));
    // Stamped after writing, because the write itself gives the file a new time.
    disk.setStamp(Destination, stamp);
    storeTextTo(installSettings.sourceDirectory, c.sourceDirectory);
    // A skipped copy counts as done, since the file already stands where it belongs.
    EXPECT_TRUE(copyFileKeepingTime(c.targetDirectory, "TMOUSE.COM")) << c.targetDirectory;
    EXPECT_EQ(disk.readFile(Destination), pattern(5000)) << c.targetDirectory;
    EXPECT_EQ(disk.stamp(Destination), stamp) << c.targetDirectory;
  }
  // Counted over all the cases: the source is not even opened, so the match is found before any
  // copying starts.
  EXPECT_EQ(disk.faulty().calls(DosCall::OpenBinaryForReading), 0u);
}

// A file under the temporary name may be anyone's: it is never deleted or
// written into; the copy takes the next free name.
TEST_F(FileCopy, ATakenTemporaryNameIsLeftAlone) {
  disk.writeFile(Source, pattern(3000));
  disk.writeFile("C:\\TALVORN\\TMOUSE.$$$", "the user's own");
  EXPECT_TRUE(copyFileKeepingTime("C:\\TALVORN", "TMOUSE.COM"));
  EXPECT_EQ(disk.readFile(Destination), pattern(3000));
  EXPECT_EQ(disk.readFile("C:\\TALVORN\\TMOUSE.$$$"), "the user's own");
  // The name used in place of the taken one must be gone too, once the copy stands under its own
  // name.
  EXPECT_FALSE(disk.readFile("C:\\TALVORN\\TMOUSE.$$1"));
}

TEST_F(FileCopy, AnotherDirectoryOfTheSameNameIsCopiedTo) {
  // Source and target have the same path but for the drive: \TALVORN without a drive means the
  // current drive C:, not A:. Leaving the drive out of the comparison would skip this copy.
  storeTextTo(installSettings.sourceDirectory, "A:\\TALVORN");
  disk.makeDirectory("A:\\TALVORN");
  disk.writeFile("A:\\TALVORN\\TMOUSE.COM", pattern(10));
  (void)copyFileKeepingTime("\\TALVORN", "TMOUSE.COM");
  EXPECT_EQ(disk.readFile(Destination), pattern(10));
}

}  // namespace
}  // namespace install
