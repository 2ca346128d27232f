// The DOS services of a program that only writes to its standard output and
// ends: every file, disk and environment service fails as on a machine
// without them, and no current directory or program path is known. The
// machine gives the standard output and the program end: the real PC's
// DosConsole and the tests' StandardOutputDos.
// Thread role: program code only.
#pragma once

#include <string>

#include "platform/dos_services.h"

namespace platform {

class ConsoleOnlyDos : public DosServices {
 public:
  ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  ErrorOr<std::unique_ptr<TextWriter>> createTextFile(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  ErrorOr<std::unique_ptr<BinaryFile>> createBinaryFile(std::string_view path) override {
    return Error(DosError::FileNotFound, path);
  }
  Status deleteFile(std::string_view path) override { return Error(DosError::FileNotFound, path); }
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
  Status removeDirectory(std::string_view path) override {
    return Error(DosError::AccessDenied, path);
  }
  std::optional<std::string> environmentVariable(std::string_view) override { return std::nullopt; }
  std::string currentDirectory() override { return std::string(); }
  bool isRegularFile(std::string_view) override { return false; }
  ErrorOr<Answer, DosError> isDirectory(std::string_view) override { return Answer::No; }
  ErrorOr<Answer, DosError> nameTaken(std::string_view) override { return Answer::No; }
  ErrorOr<Answer, DosError> isReadOnly(std::string_view) override { return Answer::No; }
  std::optional<std::string> fileIdentity(std::string_view) override { return std::nullopt; }
  std::string programPath() override { return std::string(); }
};

}  // namespace platform
