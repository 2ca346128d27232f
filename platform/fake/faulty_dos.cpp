/*
 * Puts a fault check in front of each forwarded DOS operation that has a DosCall kind. An open or
 * create is checked first, and a stream the real DOS hands back is then put in a wrapper that
 * reports its own reads, writes, commits and closes to the same FaultyDos. All of them meet in
 * call(), which counts, logs and picks the fault, so one set of counters spans all open files.
 * Without a fault the request goes on to the real object; writes must also get through the byte
 * budget.
 */
#include "platform/fake/faulty_dos.h"

#include <algorithm>

namespace platform::fake {
namespace {

// For the calls whose error carries a path. The stream methods and name queries return the bare
// code instead.
Error refusal(const Fault& fault, std::string_view path) { return Error(fault.error, path); }

// A refused close still closes the real file, so that nothing stays open.
template <typename Stream>
CodeStatus closeThrough(FaultyDos& owner, Stream& inner) {
  // The fault is looked up first but acted on last: its code wins over whatever the real close
  // reported.
  const std::optional<Fault> refused = owner.call(DosCall::Close);
  CodeStatus closed = inner.close();
  if (refused) return refused->error;
  return closed;
}

// Size of the text once each newline has become CR LF: "ab\n" is 3 characters but 4 bytes.
std::size_t diskBytes(std::string_view text) {
  return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The longest start of `text` that takes at most `bytes` on the disk.
std::string_view fittingStart(std::string_view text, std::size_t bytes) {
  // With "a\nb" and 2 bytes, 'a' takes one and the newline would need two more, so the result is
  // "a"; with 3 bytes it is "a\n". A CR LF pair is never split, which can leave one byte unused.
  std::size_t used = 0;
  std::size_t length = 0;
  while (length < text.size()) {
    const std::size_t next = text[length] == '\n' ? 2 : 1;
    if (used + next > bytes) break;
    used += next;
    ++length;
  }
  return text.substr(0, length);
}

class FaultyTextReader final : public TextReader {
 public:
  FaultyTextReader(FaultyDos& owner, std::unique_ptr<TextReader> inner)
      : owner_(owner), inner_(std::move(inner)) {}
  // A fault returns false without touching the real reader, so its position stays where it was.
  // The caller needs failed() to learn that this false was an error.
  bool readLine(std::string& piece, int width) override {
    if (owner_.call(DosCall::Read)) {
      piece.clear();
      // Stays set for the life of the reader, even if later reads get through.
      failed_ = true;
      return false;
    }
    return inner_->readLine(piece, width);
  }
  bool failed() const override { return failed_ || inner_->failed(); }

 private:
  FaultyDos& owner_;
  std::unique_ptr<TextReader> inner_;
  bool failed_ = false;
};

class FaultyTextWriter final : public TextWriter {
 public:
  FaultyTextWriter(FaultyDos& owner, std::unique_ptr<TextWriter> inner)
      : owner_(owner), inner_(std::move(inner)) {}
  CodeStatus write(std::string_view text) override {
    // Injected faults come before the budget, so a write that fails here spends none of it. The
    // short half is counted in characters, rounded down: 5 characters give 2.
    if (const std::optional<Fault> fault = owner_.call(DosCall::Write)) {
      // The half that reached the disk before the fault; the write fails whatever it says.
      if (fault->transfer == TransferFailure::Short)
        (void)inner_->write(text.substr(0, text.size() / 2));
      return fault->error;
    }
    // The budget is in disk bytes, so the text is measured with its CRs before asking.
    const std::size_t wanted = diskBytes(text);
    const std::size_t allowed = owner_.writable(wanted);
    if (allowed < wanted) {
      (void)inner_->write(fittingStart(text, allowed));
      // Reported even though a start of the text was written. The budget is now zero, including a
      // byte that a split CR LF left unused.
      return DosError::DiskFull;
    }
    return inner_->write(text);
  }
  CodeStatus commit() override {
    if (const std::optional<Fault> fault = owner_.call(DosCall::Commit)) return fault->error;
    return inner_->commit();
  }
  CodeStatus close() override { return closeThrough(owner_, *inner_); }

 private:
  FaultyDos& owner_;
  std::unique_ptr<TextWriter> inner_;
};

class FaultyBinaryFile final : public BinaryFile {
 public:
  FaultyBinaryFile(FaultyDos& owner, std::unique_ptr<BinaryFile> inner)
      : owner_(owner), inner_(std::move(inner)) {}
  std::size_t read(std::span<std::uint8_t> buffer) override {
    // Recorded before the fault check, so the sizes of failing reads are in the list too.
    owner_.recordBinary(DosCall::Read, buffer.size());
    if (const std::optional<Fault> fault = owner_.call(DosCall::Read)) {
      // There is no error code here: the smaller count is all the caller sees. A 5-byte buffer
      // asks for 2 bytes and a 1-byte buffer for none.
      if (fault->transfer == TransferFailure::Short)
        return inner_->read(buffer.first(buffer.size() / 2));
      return 0;
    }
    return inner_->read(buffer);
  }
  std::size_t write(std::span<const std::uint8_t> buffer) override {
    owner_.recordBinary(DosCall::Write, buffer.size());
    if (const std::optional<Fault> fault = owner_.call(DosCall::Write)) {
      if (fault->transfer == TransferFailure::Short)
        return inner_->write(buffer.first(buffer.size() / 2));
      return 0;
    }
    // Binary bytes are charged one for one, with no extra for newlines. A spent budget turns this
    // into a write of zero bytes, not an error code.
    return inner_->write(buffer.first(owner_.writable(buffer.size())));
  }
  // A fault ends the expression early, so the real file position does not move.
  bool seekToEnd() override { return !owner_.call(DosCall::Seek) && inner_->seekToEnd(); }
  bool seekToStart() override { return !owner_.call(DosCall::Seek) && inner_->seekToStart(); }
  // Has no DosCall kind, so it is neither counted nor made to fail, even after a crash point.
  std::optional<std::uint32_t> tell() override { return inner_->tell(); }
  CodeStatus commit() override {
    if (const std::optional<Fault> fault = owner_.call(DosCall::Commit)) return fault->error;
    return inner_->commit();
  }
  CodeStatus close() override { return closeThrough(owner_, *inner_); }

 private:
  FaultyDos& owner_;
  std::unique_ptr<BinaryFile> inner_;
};

class FaultyHandle final : public FileHandle {
 public:
  FaultyHandle(FaultyDos& owner, std::unique_ptr<FileHandle> inner)
      : owner_(owner), inner_(std::move(inner)) {}
  std::optional<DosDateTime> getDateTime() override {
    // The optional has no room for a code, so the fault's error is dropped.
    if (owner_.call(DosCall::GetDateTime)) return std::nullopt;
    return inner_->getDateTime();
  }
  CodeStatus setDateTime(DosDateTime stamp) override {
    if (const std::optional<Fault> fault = owner_.call(DosCall::SetDateTime)) return fault->error;
    return inner_->setDateTime(stamp);
  }
  CodeStatus close() override { return closeThrough(owner_, *inner_); }

 private:
  FaultyDos& owner_;
  std::unique_ptr<FileHandle> inner_;
};

// Callers name the wrapper type, and Stream is deduced from the result. A genuine failure of the
// real open passes through unchanged, and no wrapper is made.
template <typename Faulty, typename Stream>
ErrorOr<std::unique_ptr<Stream>> wrapped(FaultyDos& owner, ErrorOr<std::unique_ptr<Stream>> inner) {
  if (!inner) return inner.releaseError();
  return std::unique_ptr<Stream>(std::make_unique<Faulty>(owner, std::move(inner).value()));
}

}  // namespace

std::optional<Fault> FaultyDos::call(DosCall kind) {
  // Incremented before it is compared, so the first call of a kind is number 1, as Fault::nth
  // expects.
  const std::uint32_t count = ++counts_[index(kind)];
  // Must come before the crash test: the log's length then is this call's number among all kinds.
  // With crashAt(5), the fifth call finds a length of 5 and fails.
  log_.push_back(kind);
  // A crash overrides injected faults and uses the Fault defaults: AccessDenied, with nothing
  // transferred.
  if (crashAt_ && log_.size() >= *crashAt_) return Fault(kind, count);
  // The first match in order of injection wins, so an earlier fault hides a later one that hits
  // the same call.
  for (const Fault& fault : faults_) {
    if (fault.kind != kind) continue;
    // Fault(Write, 3) hits the third write alone; with everyLater() it also hits the fourth and
    // those after it.
    if (count == fault.nth || (fault.andLater && count > fault.nth)) return fault;
  }
  return std::nullopt;
}

// With a budget of 10, two requests for 6 get 6 and then 4, and later ones get 0. Without a budget
// the full amount is granted.
std::size_t FaultyDos::writable(std::size_t wanted) {
  if (!budget_) return wanted;
  // Compared in 64 bits, as the budget may be wider than size_t; the result never exceeds wanted,
  // so the cast back loses nothing.
  const std::size_t allowed = static_cast<std::size_t>(std::min<std::uint64_t>(*budget_, wanted));
  *budget_ -= allowed;
  return allowed;
}

// Any kind other than Read lands in the write list.
void FaultyDos::recordBinary(DosCall kind, std::size_t bytes) {
  (kind == DosCall::Read ? readSizes_ : writeSizes_).push_back(bytes);
}

ErrorOr<std::unique_ptr<TextReader>> FaultyDos::openTextForReading(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::OpenTextForReading))
    return refusal(*fault, path);
  return wrapped<FaultyTextReader>(*this, inner().openTextForReading(path));
}

ErrorOr<std::unique_ptr<TextWriter>> FaultyDos::createTextFile(std::string_view path) {
  // Returning before the real create leaves a file that already has this name untouched.
  if (const std::optional<Fault> fault = call(DosCall::CreateTextFile))
    return refusal(*fault, path);
  return wrapped<FaultyTextWriter>(*this, inner().createTextFile(path));
}

ErrorOr<std::unique_ptr<BinaryFile>> FaultyDos::openBinaryForReading(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::OpenBinaryForReading))
    return refusal(*fault, path);
  return wrapped<FaultyBinaryFile>(*this, inner().openBinaryForReading(path));
}

ErrorOr<std::unique_ptr<BinaryFile>> FaultyDos::createBinaryFile(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::CreateBinaryFile))
    return refusal(*fault, path);
  return wrapped<FaultyBinaryFile>(*this, inner().createBinaryFile(path));
}

ErrorOr<std::unique_ptr<FileHandle>> FaultyDos::openHandle(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::OpenHandle)) return refusal(*fault, path);
  return wrapped<FaultyHandle>(*this, inner().openHandle(path));
}

Status FaultyDos::deleteFile(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::Delete)) return refusal(*fault, path);
  return inner().deleteFile(path);
}

Status FaultyDos::renameFile(std::string_view from, std::string_view to) {
  // One path fits in the error, and the source name is the one given.
  if (const std::optional<Fault> fault = call(DosCall::Rename)) return refusal(*fault, from);
  return inner().renameFile(from, to);
}

Status FaultyDos::makeDirectory(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::MakeDirectory)) return refusal(*fault, path);
  return inner().makeDirectory(path);
}

Status FaultyDos::removeDirectory(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::RemoveDirectory))
    return refusal(*fault, path);
  return inner().removeDirectory(path);
}

std::optional<FoundFile> FaultyDos::findFirstNormalFile(std::string_view path) {
  if (call(DosCall::FindFirst)) return std::nullopt;
  return inner().findFirstNormalFile(path);
}

std::optional<DiskFree> FaultyDos::freeSpace(std::uint16_t drive) {
  if (call(DosCall::FreeSpace)) return std::nullopt;
  return inner().freeSpace(drive);
}

// The three name queries share one counter: isDirectory followed by nameTaken are NameQuery calls
// 1 and 2. A fault gives an error code, not an answer of either kind.
ErrorOr<Answer, DosError> FaultyDos::isDirectory(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::NameQuery)) return fault->error;
  return inner().isDirectory(path);
}

ErrorOr<Answer, DosError> FaultyDos::nameTaken(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::NameQuery)) return fault->error;
  return inner().nameTaken(path);
}

ErrorOr<Answer, DosError> FaultyDos::isReadOnly(std::string_view path) {
  if (const std::optional<Fault> fault = call(DosCall::NameQuery)) return fault->error;
  return inner().isReadOnly(path);
}

}  // namespace platform::fake
