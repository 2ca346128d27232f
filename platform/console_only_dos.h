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
  std::unique_ptr<TextReader> openTextForReading(std::string_view) override { return nullptr; }
  std::unique_ptr<BinaryFile> openBinaryForReading(std::string_view) override { return nullptr; }
  std::unique_ptr<TextWriter> createTextFile(std::string_view) override { return nullptr; }
  std::unique_ptr<BinaryFile> createBinaryFile(std::string_view) override { return nullptr; }
  DosError deleteFile(std::string_view) override { return DosError::FileNotFound; }
  DosError renameFile(std::string_view, std::string_view) override {
    return DosError::FileNotFound;
  }
  std::unique_ptr<FileHandle> openHandle(std::string_view) override { return nullptr; }
  std::optional<FoundFile> findFirstNormalFile(std::string_view) override { return std::nullopt; }
  std::optional<DiskFree> freeSpace(std::uint16_t) override { return std::nullopt; }
  DosError makeDirectory(std::string_view) override { return DosError::AccessDenied; }
  DosError removeDirectory(std::string_view) override { return DosError::AccessDenied; }
  std::optional<std::string> environmentVariable(std::string_view) override { return std::nullopt; }
  std::string currentDirectory() override { return std::string(); }
  bool isRegularFile(std::string_view) override { return false; }
  bool isDirectory(std::string_view) override { return false; }
  bool nameTaken(std::string_view) override { return false; }
  bool isReadOnly(std::string_view) override { return false; }
  std::optional<std::string> fileIdentity(std::string_view) override { return std::nullopt; }
  std::string programPath() override { return std::string(); }
};

}  // namespace platform
