// A DOS that passes every call on to another one: the base of the fakes that
// change or watch a few calls and leave the rest as they are.
// Single thread: the test's. The wrapped DOS must outlive this one.
#pragma once

#include <cstdlib>

#include "platform/dos_services.h"

namespace platform::fake {

// Implements DosServices by handing each call, with its arguments and result unchanged, to the DOS
// given at construction. A derived fake overrides just the calls it wants to alter and reaches the
// real one through inner(). Streams and handles come straight from the wrapped DOS, so their
// reads, writes and closes bypass this class unless the derived fake wraps them. It keeps no state
// beyond the reference.
class ForwardingDos : public DosServices {
 public:
  // Holds a reference and takes no ownership. Fakes can be stacked, since the wrapped DOS may
  // itself be a forwarding one.
  explicit ForwardingDos(DosServices& inner) : inner_(inner) {}

  ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) override {
    return inner_.openTextForReading(path);
  }
  ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) override {
    return inner_.openBinaryForReading(path);
  }
  ErrorOr<std::unique_ptr<TextWriter>> createTextFile(std::string_view path) override {
    return inner_.createTextFile(path);
  }
  ErrorOr<std::unique_ptr<BinaryFile>> createBinaryFile(std::string_view path) override {
    return inner_.createBinaryFile(path);
  }
  Status deleteFile(std::string_view path) override { return inner_.deleteFile(path); }
  Status renameFile(std::string_view from, std::string_view to) override {
    return inner_.renameFile(from, to);
  }
  ErrorOr<std::unique_ptr<FileHandle>> openHandle(std::string_view path) override {
    return inner_.openHandle(path);
  }
  std::optional<FoundFile> findFirstNormalFile(std::string_view path) override {
    return inner_.findFirstNormalFile(path);
  }
  std::optional<DiskFree> freeSpace(std::uint16_t drive) override {
    return inner_.freeSpace(drive);
  }
  Status makeDirectory(std::string_view path) override { return inner_.makeDirectory(path); }
  Status removeDirectory(std::string_view path) override { return inner_.removeDirectory(path); }
  std::optional<std::string> environmentVariable(std::string_view name) override {
    return inner_.environmentVariable(name);
  }
  std::string currentDirectory() override { return inner_.currentDirectory(); }
  bool isRegularFile(std::string_view path) override { return inner_.isRegularFile(path); }
  ErrorOr<Answer, DosError> isDirectory(std::string_view path) override {
    return inner_.isDirectory(path);
  }
  ErrorOr<Answer, DosError> nameTaken(std::string_view path) override {
    return inner_.nameTaken(path);
  }
  ErrorOr<Answer, DosError> isReadOnly(std::string_view path) override {
    return inner_.isReadOnly(path);
  }
  std::optional<std::string> fileIdentity(std::string_view path) override {
    return inner_.fileIdentity(path);
  }
  std::string programPath() override { return inner_.programPath(); }
  void writeStandardOutput(std::string_view text) override { inner_.writeStandardOutput(text); }
  // Must not return, since returning from a noreturn function is undefined behaviour. The abort
  // keeps that promise even if the wrapped call should come back.
  [[noreturn]] void exitProgram(int status) override {
    inner_.exitProgram(status);
    std::abort();  // the wrapped program end does not come back
  }

 protected:
  // For derived classes to pass a call on. Calling their own override instead would run their
  // checks again, or recurse without end.
  DosServices& inner() { return inner_; }

 private:
  // A reference cannot be reseated, so one object forwards to the same DOS for its whole life.
  DosServices& inner_;
};

}  // namespace platform::fake
