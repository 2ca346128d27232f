// A DOS for tests of programs that only write to the standard output and end:
// the output is recorded, every file, disk and vector service fails, and the
// program end leaves the process with the status (for death tests).
// Single thread: the test's.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/dos_services.h"

namespace platform::fake {

// Each refusal takes the form its return type allows: an Error with a code and the path, an empty
// optional, or a plain No. No call but writeStandardOutput changes the object, so the other
// answers are the same at any point of a run.
class StandardOutputDos final : public DosServices {
 public:
  ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  ErrorOr<std::unique_ptr<TextWriter>> createTextFile(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  ErrorOr<std::unique_ptr<BinaryFile>> createBinaryFile(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  Status deleteFile(std::string_view path) override { return Error(DosError::FileNotFound, path); }
  // The error carries the old name, not the new one.
  Status renameFile(std::string_view from, std::string_view) override {
    return Error(DosError::FileNotFound, from);
  }
  ErrorOr<std::unique_ptr<FileHandle>> openHandle(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  std::optional<FoundFile> findFirstNormalFile(std::string_view) override { return std::nullopt; }
  std::optional<DiskFree> freeSpace(std::uint16_t) override { return std::nullopt; }
  Status makeDirectory(std::string_view path) override {
    return Error(DosError::AccessDenied, path);
  }
  std::optional<std::string> environmentVariable(std::string_view) override { return std::nullopt; }
  std::string currentDirectory() override { return "C:\\"; }
  bool isRegularFile(std::string_view) override { return false; }
  // This and the next two questions are answered, not failed: a program sees each name as free and
  // writable, and meets the refusal when it opens or creates the file.
  ErrorOr<Answer, DosError> isDirectory(std::string_view) override { return Answer::No; }
  ErrorOr<Answer, DosError> nameTaken(std::string_view) override { return Answer::No; }
  ErrorOr<Answer, DosError> isReadOnly(std::string_view) override { return Answer::No; }
  std::optional<std::string> fileIdentity(std::string_view) override { return std::nullopt; }
  std::string programPath() override { return "C:\\PROGRAM.EXE"; }

  void writeStandardOutput(std::string_view text) override { output_.append(text); }
  // Ends the whole test process without unwinding the stack, so code after the call can't read
  // output(); the recorded text is not printed either.
  [[noreturn]] void exitProgram(int status) override { std::exit(status); }

  // The reference follows later writes and is valid as long as this object lives.
  const std::string& output() const { return output_; }

 private:
  std::string output_;
};

}  // namespace platform::fake
