/*
 * Checks how FaultyDos counts, logs, fails and cuts short the calls it passes on. A test wraps a
 * MemoryDos, sets faults, a byte budget or a crash point, makes calls, and then looks at both
 * sides: the result the caller got, and what reached the wrapped DOS, seen in its files and
 * closes. The MemoryDos is declared first in each test, so it outlives the wrapper and the streams
 * that refer into it.
 */
#include "platform/fake/faulty_dos.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/fake/results.h"

namespace platform::fake {
namespace {

// A DOS of named byte strings, enough to see what reaches the wrapped DOS.
class MemoryDos final : public DosServices {
 public:
  // The streams keep references to the strings in here. A map leaves those valid while other
  // entries come and go, but erasing a file ends them for its own streams. std::less<> lets find
  // and contains take a string_view as it is.
  std::map<std::string, std::string, std::less<>> files;
  // Counts closes of text writers and binary files; handles don't add to it.
  int closes = 0;

  // Appends straight to the file's string, so a test sees the bytes right after write, before any
  // commit or close.
  class Writer final : public TextWriter {
   public:
    Writer(MemoryDos& dos, std::string& file) : dos_(dos), file_(file) {}
    CodeStatus write(std::string_view text) override {
      // Line ends grow as in a DOS text file: "one\n" is stored as five bytes, which matters where
      // a test counts bytes on the disk.
      for (char c : text) file_ += c == '\n' ? std::string("\r\n") : std::string(1, c);
      return {};
    }
    CodeStatus commit() override { return {}; }
    CodeStatus close() override { return ++dos_.closes, CodeStatus(); }

   private:
    MemoryDos& dos_;
    std::string& file_;
  };
  // Works on its own copy and ignores the length limit: the first call gives the whole text, line
  // ends included, the next gives nothing. An empty file ends at the first call.
  class Reader final : public TextReader {
   public:
    explicit Reader(std::string text) : text_(std::move(text)) {}
    bool readLine(std::string& piece, int) override {
      piece = text_;
      text_.clear();
      return !piece.empty();
    }
    bool failed() const override { return false; }

   private:
    std::string text_;
  };
  class Binary final : public BinaryFile {
   public:
    Binary(MemoryDos& dos, std::string& file) : dos_(dos), file_(file) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
      // The subtraction is unsigned and relies on at_ not being past the end of the file, so a
      // file must not be emptied and then read through an older stream.
      const std::size_t count = std::min(buffer.size(), file_.size() - at_);
      for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(file_[at_++]);
      return count;
    }
    // Adds at the end wherever at_ stands and doesn't move at_, so reading and writing don't
    // disturb each other.
    std::size_t write(std::span<const std::uint8_t> buffer) override {
      for (std::uint8_t byte : buffer) file_ += static_cast<char>(byte);
      return buffer.size();
    }
    bool seekToEnd() override { return at_ = file_.size(), true; }
    bool seekToStart() override { return at_ = 0, true; }
    std::optional<std::uint32_t> tell() override { return static_cast<std::uint32_t>(at_); }
    CodeStatus commit() override { return {}; }
    CodeStatus close() override { return ++dos_.closes, CodeStatus(); }

   private:
    MemoryDos& dos_;
    std::string& file_;
    std::size_t at_ = 0;
  };
  // Gives the same date and time whatever was set, which lets a test tell a passed-on call by the
  // values 1 and 2.
  class Handle final : public FileHandle {
   public:
    std::optional<DosDateTime> getDateTime() override { return DosDateTime{1, 2}; }
    CodeStatus setDateTime(DosDateTime) override { return {}; }
    CodeStatus close() override { return {}; }
  };

  ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) override {
    const auto found = files.find(path);
    if (found == files.end()) return Error(DosError::FileNotFound, path);
    return std::unique_ptr<TextReader>(std::make_unique<Reader>(found->second));
  }
  ErrorOr<std::unique_ptr<TextWriter>> createTextFile(std::string_view path) override {
    // Makes the entry or finds the old one; the clear then empties an existing file, so a create
    // that reaches this DOS can be seen by the loss of the old content.
    std::string& file = files[std::string(path)];
    file.clear();
    return std::unique_ptr<TextWriter>(std::make_unique<Writer>(*this, file));
  }
  ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) override {
    const auto found = files.find(path);
    if (found == files.end()) return Error(DosError::FileNotFound, path);
    return std::unique_ptr<BinaryFile>(std::make_unique<Binary>(*this, found->second));
  }
  ErrorOr<std::unique_ptr<BinaryFile>> createBinaryFile(std::string_view path) override {
    std::string& file = files[std::string(path)];
    file.clear();
    return std::unique_ptr<BinaryFile>(std::make_unique<Binary>(*this, file));
  }
  Status deleteFile(std::string_view path) override {
    if (files.erase(std::string(path)) == 0) return Error(DosError::FileNotFound, path);
    return {};
  }
  // An existing target is overwritten without an error. Adding the new entry leaves found valid,
  // so its text can still be copied before the old name goes.
  Status renameFile(std::string_view from, std::string_view to) override {
    const auto found = files.find(from);
    if (found == files.end()) return Error(DosError::FileNotFound, from);
    files[std::string(to)] = found->second;
    files.erase(std::string(from));
    return {};
  }
  ErrorOr<std::unique_ptr<FileHandle>> openHandle(std::string_view) override {
    return std::unique_ptr<FileHandle>(std::make_unique<Handle>());
  }
  std::optional<FoundFile> findFirstNormalFile(std::string_view) override { return FoundFile{}; }
  std::optional<DiskFree> freeSpace(std::uint16_t) override { return DiskFree{}; }
  Status makeDirectory(std::string_view) override { return {}; }
  Status removeDirectory(std::string_view) override { return {}; }
  std::optional<std::string> environmentVariable(std::string_view) override { return "x"; }
  std::string currentDirectory() override { return "C:\\"; }
  bool isRegularFile(std::string_view) override { return true; }
  ErrorOr<Answer, DosError> isDirectory(std::string_view) override { return Answer::No; }
  ErrorOr<Answer, DosError> nameTaken(std::string_view path) override {
    return files.contains(path) ? Answer::Yes : Answer::No;
  }
  ErrorOr<Answer, DosError> isReadOnly(std::string_view) override { return Answer::No; }
  std::optional<std::string> fileIdentity(std::string_view path) override {
    return std::string(path);
  }
  std::string programPath() override { return "C:\\INSTALL.EXE"; }
  void writeStandardOutput(std::string_view) override {}
  // None of the tests here ends the program; a call would stop the whole test run.
  [[noreturn]] void exitProgram(int) override { std::abort(); }
};

// Only the number of bytes matters to the tests; the value 7 is arbitrary.
std::vector<std::uint8_t> bytes(std::size_t count) { return std::vector<std::uint8_t>(count, 7); }

// Without faults the wrapper must be invisible to the caller, yet leave a count for each kind and
// one log of all calls in order.
TEST(FaultyDos, PassesCallsOnAndCountsThem) {
  MemoryDos memory;
  // The inner block destroys the writer before the rename, which erases the entry "A" that the
  // writer refers to.
  FaultyDos dos(memory);
  {
    auto writer = streamOrNull(dos.createTextFile("A"));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->write("one\n"));
    EXPECT_TRUE(writer->write("two\n"));
    EXPECT_TRUE(writer->commit());
    EXPECT_TRUE(writer->close());
  }
  EXPECT_EQ(memory.files["A"], "one\r\ntwo\r\n");
  EXPECT_TRUE(dos.renameFile("A", "B"));
  EXPECT_TRUE(dos.deleteFile("B"));
  EXPECT_EQ(dos.calls(DosCall::CreateTextFile), 1u);
  EXPECT_EQ(dos.calls(DosCall::Write), 2u);
  EXPECT_EQ(dos.calls(DosCall::Commit), 1u);
  EXPECT_EQ(dos.calls(DosCall::Close), 1u);
  EXPECT_EQ(dos.calls(DosCall::Rename), 1u);
  EXPECT_EQ(dos.calls(DosCall::Delete), 1u);
  EXPECT_EQ(dos.calls(DosCall::OpenHandle), 0u);
  EXPECT_TRUE(memory.files.empty());
  EXPECT_EQ(dos.callLog(), (std::vector<DosCall>{DosCall::CreateTextFile, DosCall::Write,
                                                 DosCall::Write, DosCall::Commit, DosCall::Close,
                                                 DosCall::Rename, DosCall::Delete}));
}

// Calls are numbered from 1 within their kind, and a plain fault hits only its own number: the
// second write fails, the third goes through. A fault with no code given reports AccessDenied.
TEST(FaultyDos, FailsTheNthCallOfAKind) {
  MemoryDos memory;
  FaultyDos dos(memory);
  dos.inject(Fault(DosCall::Write, 2));
  dos.inject(Fault(DosCall::Rename, 1).giving(DosError::WriteFault));
  auto writer = streamOrNull(dos.createTextFile("A"));
  EXPECT_TRUE(writer->write("1\n"));
  EXPECT_EQ(codeOf(writer->write("2\n")), DosError::AccessDenied);
  EXPECT_TRUE(writer->write("3\n"));
  // The refused line is missing altogether: a plain fault passes nothing on.
  EXPECT_EQ(memory.files["A"], "1\r\n3\r\n");
  const Status refused = dos.renameFile("A", "B");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), DosError::WriteFault);
  EXPECT_EQ(latestErrorPath(), "A");
  EXPECT_TRUE(memory.files.contains("A"));
  // This is the second rename, so the fault set for the first no longer applies.
  EXPECT_TRUE(dos.renameFile("A", "B"));
}

// With everyLater the fault holds from its number on: the first create passes, the second and
// third fail. Failed calls are counted too, hence 3.
TEST(FaultyDos, AStickyFaultFailsEveryLaterCall) {
  MemoryDos memory;
  FaultyDos dos(memory);
  dos.inject(Fault(DosCall::CreateBinaryFile, 2).everyLater());
  EXPECT_TRUE(dos.createBinaryFile("A"));
  EXPECT_FALSE(dos.createBinaryFile("B"));
  EXPECT_FALSE(dos.createBinaryFile("C"));
  EXPECT_EQ(dos.calls(DosCall::CreateBinaryFile), 3u);
  EXPECT_FALSE(memory.files.contains("C"));
}

// Text and binary writes share one count, so the binary write is number 2. Six characters shrink
// to three and ten bytes to five; the text write reports failure, the binary one the shorter
// count.
TEST(FaultyDos, ShortWritesMoveHalf) {
  MemoryDos memory;
  FaultyDos dos(memory);
  dos.inject(Fault(DosCall::Write, 1).shortTransfer());
  dos.inject(Fault(DosCall::Write, 2).shortTransfer());
  auto text = streamOrNull(dos.createTextFile("T"));
  EXPECT_FALSE(text->write("abcdef"));
  EXPECT_EQ(memory.files["T"], "abc");
  auto binary = streamOrNull(dos.createBinaryFile("B"));
  EXPECT_EQ(binary->write(bytes(10)), 5u);
  EXPECT_EQ(memory.files["B"].size(), 5u);
  // The size asked for is recorded, not the five bytes moved, and the text write is left out.
  EXPECT_EQ(dos.binaryWriteSizes(), std::vector<std::size_t>{10});
}

// The budget counts bytes as they land on the disk, with CR LF as two. The first write uses 5 of
// 10, the second gets the last 5 in before it fails, and the third finds nothing left.
TEST(FaultyDos, AByteBudgetFillsTheDisk) {
  MemoryDos memory;
  FaultyDos dos(memory);
  dos.limitWrittenBytes(10);
  auto text = streamOrNull(dos.createTextFile("T"));
  EXPECT_TRUE(text->write("abc\n"));  // 5 bytes on the disk
  // 5 of 9 fit: "de", CR LF, "f"; a full disk says so.
  EXPECT_EQ(codeOf(text->write("de\nfgh\n")), DosError::DiskFull);
  EXPECT_FALSE(text->write("x"));
  EXPECT_EQ(memory.files["T"], "abc\r\nde\r\nf");
  // Lifts the spent budget as well, so the next three bytes pass in full.
  dos.clearFaults();
  auto binary = streamOrNull(dos.createBinaryFile("B"));
  EXPECT_EQ(binary->write(bytes(3)), 3u);
  // A new budget counts from this point: 2 of the 3 bytes fit, then none.
  dos.limitWrittenBytes(2);
  EXPECT_EQ(binary->write(bytes(3)), 2u);
  EXPECT_EQ(binary->write(bytes(3)), 0u);
}

// Reads of text and binary files are numbered together: readLine is read 1 and fails, the binary
// read is number 2 and moves half of its 4 bytes.
TEST(FaultyDos, ReadsAndHandlesFail) {
  MemoryDos memory;
  memory.files["A"] = "abcd";
  FaultyDos dos(memory);
  dos.inject(Fault(DosCall::Read, 1));
  dos.inject(Fault(DosCall::Read, 2).shortTransfer());
  dos.inject(Fault(DosCall::GetDateTime, 1));
  dos.inject(Fault(DosCall::SetDateTime, 1));
  dos.inject(Fault(DosCall::Close, 1));
  auto reader = streamOrNull(dos.openTextForReading("A"));
  std::string piece = "left over";
  EXPECT_FALSE(reader->readLine(piece, 10));
  // A failed read empties the piece, so old text can't be taken for a line.
  EXPECT_TRUE(piece.empty());
  auto binary = streamOrNull(dos.openBinaryForReading("A"));
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_EQ(binary->read(buffer), 2u);
  auto handle = streamOrNull(dos.openHandle("A"));
  EXPECT_FALSE(handle->getDateTime());
  // The fault was for the first call only; this one reaches the wrapped handle and brings its
  // fixed values.
  EXPECT_EQ(handle->getDateTime(), (DosDateTime{1, 2}));
  EXPECT_FALSE(handle->setDateTime({}));
  // A failing close still closes the wrapped stream.
  EXPECT_FALSE(binary->close());
  EXPECT_EQ(memory.closes, 1);
  EXPECT_EQ(dos.calls(DosCall::Read), 2u);
  // The failed readLine is counted above but has no entry here, as only binary reads record a
  // size.
  EXPECT_EQ(dos.binaryReadSizes(), std::vector<std::size_t>{4});
}

// Each kind has its own count, so four faults numbered 1 don't get in each other's way. Where the
// call gives an optional, the failure is an empty one with no code to check.
TEST(FaultyDos, DirectoryAndDiskCallsFail) {
  MemoryDos memory;
  FaultyDos dos(memory);
  dos.inject(Fault(DosCall::MakeDirectory, 1).giving(DosError::PathNotFound));
  dos.inject(Fault(DosCall::FreeSpace, 1));
  dos.inject(Fault(DosCall::FindFirst, 1));
  dos.inject(Fault(DosCall::OpenHandle, 1));
  EXPECT_EQ(codeOf(dos.makeDirectory("C:\\X")), DosError::PathNotFound);
  EXPECT_TRUE(dos.makeDirectory("C:\\X"));
  EXPECT_FALSE(dos.freeSpace(3));
  EXPECT_TRUE(dos.freeSpace(3));
  EXPECT_FALSE(dos.findFirstNormalFile("C:\\F"));
  const auto handle = dos.openHandle("C:\\F");
  // An ASSERT, since the next lines read the error and need one to be there.
  ASSERT_FALSE(handle);
  EXPECT_EQ(handle.error().code(), DosError::AccessDenied);
  EXPECT_EQ(latestErrorPath(), "C:\\F");
  EXPECT_EQ(dos.currentDirectory(), "C:\\");
}

// A name question that can't be answered is an error with its code, never a No.
TEST(FaultyDos, NameQuestionsFailWithTheirCode) {
  MemoryDos memory;
  memory.files["C:\\F"] = "f";
  FaultyDos dos(memory);
  // nameTaken, isReadOnly and isDirectory share the one NameQuery count, so the two questions
  // further down are numbers 3 and 4.
  dos.inject(Fault(DosCall::NameQuery, 2).giving(DosError::GeneralFailure));
  const auto first = dos.nameTaken("C:\\F");
  ASSERT_TRUE(first);
  EXPECT_EQ(first.value(), Answer::Yes);
  const auto second = dos.nameTaken("C:\\F");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), DosError::GeneralFailure);
  // True here means that an answer came, not that it was Yes: MemoryDos says No to both questions.
  EXPECT_TRUE(dos.isReadOnly("C:\\F"));
  EXPECT_TRUE(dos.isDirectory("C:\\F"));
  EXPECT_EQ(dos.calls(DosCall::NameQuery), 4u);
}

// A crash: from the n-th call of any kind on, nothing reaches the disk.
TEST(FaultyDos, CrashStopsEveryLaterCall) {
  MemoryDos memory;
  memory.files["C:\\OLD"] = "old";
  FaultyDos dos(memory);
  // The count runs over all kinds: makeDirectory is 1, the create is 2, and the write is 3, the
  // first to fail. The new file therefore exists but stays empty.
  dos.crashAt(3);
  EXPECT_TRUE(dos.makeDirectory("C:\\X"));
  std::unique_ptr<TextWriter> writer = streamOrNull(dos.createTextFile("C:\\NEW"));
  ASSERT_NE(writer, nullptr);
  EXPECT_FALSE(writer->write("text"));
  EXPECT_EQ(memory.files["C:\\NEW"], "");
  EXPECT_FALSE(dos.deleteFile("C:\\OLD"));
  // Would replace the old file's text if it got through, which the check of "old" below would
  // show.
  EXPECT_FALSE(dos.renameFile("C:\\NEW", "C:\\OLD"));
  EXPECT_FALSE(dos.createBinaryFile("C:\\MORE"));
  EXPECT_EQ(memory.files["C:\\OLD"], "old");
  EXPECT_FALSE(memory.files.contains("C:\\MORE"));
}

}  // namespace
}  // namespace platform::fake
