// A DOS that passes every call on to another one and makes chosen calls fail,
// for tests of what a program does on a full disk, an I/O error or a refused
// rename. It counts the calls of each kind, and the streams and handles it hands
// out count and fail through it too.
//
// A fault is "the k-th call of this kind" (counted from the start, 1-based),
// optionally "and every later one" (a disk that stays broken). A byte budget
// stands for a disk that fills up: once it is spent, writes are short.
//
// Single thread: the test's. The FaultyDos must outlive the streams and
// handles it hands out; the wrapped DOS must outlive the FaultyDos.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/fake/forwarding_dos.h"

namespace platform::fake {

enum class DosCall : std::uint8_t {
  OpenTextForReading,
  CreateTextFile,
  OpenBinaryForReading,
  CreateBinaryFile,
  OpenHandle,
  Read,    // TextReader::readLine, BinaryFile::read
  Write,   // TextWriter::write, BinaryFile::write
  Commit,  // TextWriter::commit, BinaryFile::commit
  Close,   // TextWriter, BinaryFile and FileHandle close
  Seek,    // BinaryFile seekToEnd and seekToStart
  Delete,
  Rename,
  GetDateTime,
  SetDateTime,
  MakeDirectory,
  RemoveDirectory,
  FindFirst,
  FreeSpace,
  NameQuery,  // isDirectory, nameTaken, isReadOnly: the machine could not look
};
inline constexpr std::size_t DosCallKinds = static_cast<std::size_t>(DosCall::NameQuery) + 1;

// How a failing read or write fails.
enum class TransferFailure : std::uint8_t {
  Refused,  // nothing is moved
  Short,    // the first half of the bytes are moved, as on a disk that just filled
};

// One fault: `Fault(DosCall::Write, 3).everyLater().shortTransfer()`.
struct Fault {
  Fault(DosCall failing, std::uint32_t nthCall) : kind(failing), nth(nthCall) {}
  Fault& everyLater() { return andLater = true, *this; }
  Fault& giving(DosError code) { return error = code, *this; }
  Fault& shortTransfer() { return transfer = TransferFailure::Short, *this; }

  DosCall kind;
  std::uint32_t nth;                        // which call of the kind fails, from 1
  bool andLater = false;                    // every later call of the kind fails as well
  DosError error = DosError::AccessDenied;  // the code the failing call gives
  TransferFailure transfer = TransferFailure::Refused;  // for reads and writes
};

class FaultyDos final : public ForwardingDos {
 public:
  explicit FaultyDos(DosServices& inner) : ForwardingDos(inner) {}

  void inject(const Fault& fault) { faults_.push_back(fault); }
  // Writes move at most `bytes` more bytes in all (a CR LF counts two); a
  // write that does not fit in what is left is short.
  void limitWrittenBytes(std::uint64_t bytes) { budget_ = bytes; }
  // A crash (a kill, a power cut) at the n-th call of any kind, from 1: that
  // call and every later one fail and change nothing.
  void crashAt(std::uint32_t nthCall) { crashAt_ = nthCall; }
  void clearFaults() {
    faults_.clear();
    budget_.reset();
    crashAt_.reset();
  }
  // Calls of every kind so far.
  std::uint32_t totalCalls() const { return static_cast<std::uint32_t>(log_.size()); }

  std::uint32_t calls(DosCall kind) const { return counts_[index(kind)]; }
  // Every call made, in order.
  const std::vector<DosCall>& callLog() const { return log_; }
  // Byte counts asked for by each binary read and write, in order.
  const std::vector<std::size_t>& binaryReadSizes() const { return readSizes_; }
  const std::vector<std::size_t>& binaryWriteSizes() const { return writeSizes_; }

  ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) override;
  ErrorOr<std::unique_ptr<TextWriter>> createTextFile(std::string_view path) override;
  ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) override;
  ErrorOr<std::unique_ptr<BinaryFile>> createBinaryFile(std::string_view path) override;
  Status deleteFile(std::string_view path) override;
  Status renameFile(std::string_view from, std::string_view to) override;
  ErrorOr<std::unique_ptr<FileHandle>> openHandle(std::string_view path) override;
  std::optional<FoundFile> findFirstNormalFile(std::string_view path) override;
  std::optional<DiskFree> freeSpace(std::uint16_t drive) override;
  Status makeDirectory(std::string_view path) override;
  Status removeDirectory(std::string_view path) override;
  ErrorOr<Answer, DosError> isDirectory(std::string_view path) override;
  ErrorOr<Answer, DosError> nameTaken(std::string_view path) override;
  ErrorOr<Answer, DosError> isReadOnly(std::string_view path) override;

  // Used by the streams it hands out. Counts one call of `kind` and gives the
  // fault that hits it, if any.
  std::optional<Fault> call(DosCall kind);
  // How many of `wanted` bytes a write may move; spends them from the budget.
  std::size_t writable(std::size_t wanted);
  void recordBinary(DosCall kind, std::size_t bytes);

 private:
  static std::size_t index(DosCall kind) { return static_cast<std::size_t>(kind); }

  std::vector<Fault> faults_;
  std::array<std::uint32_t, DosCallKinds> counts_{};
  std::vector<DosCall> log_;
  std::optional<std::uint64_t> budget_;
  std::optional<std::uint32_t> crashAt_;
  std::vector<std::size_t> readSizes_;
  std::vector<std::size_t> writeSizes_;
};

}  // namespace platform::fake
