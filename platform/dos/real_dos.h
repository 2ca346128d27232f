// The DOS services over INT 21h, with the program's environment and path from
// the PSP's environment block. Thread role: program code only.
#pragma once

#include <string>

#include "platform/dos_services.h"

namespace platform::dos {

class RealDos final : public DosServices {
 public:
  // `programFileName`: the program's own, for a path DOS does not hand over.
  explicit RealDos(std::string_view programFileName = {}) : programFileName_(programFileName) {}

  ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) override;
  ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) override;
  ErrorOr<std::unique_ptr<TextWriter>> createTextFile(std::string_view path) override;    // 5Bh
  ErrorOr<std::unique_ptr<BinaryFile>> createBinaryFile(std::string_view path) override;  // 5Bh

  // Each change of a directory (delete, rename, create, make-directory) is
  // followed by a disk reset (0Dh), so that a write-behind cache holds none
  // of it when the next step relies on it.
  Status deleteFile(std::string_view path) override;
  Status renameFile(std::string_view from, std::string_view to) override;
  ErrorOr<std::unique_ptr<FileHandle>> openHandle(std::string_view path) override;
  std::optional<FoundFile> findFirstNormalFile(std::string_view path) override;
  std::optional<DiskFree> freeSpace(std::uint16_t drive) override;
  Status makeDirectory(std::string_view path) override;
  Status removeDirectory(std::string_view path) override;

  std::optional<std::string> environmentVariable(std::string_view name) override;
  std::string currentDirectory() override;
  bool isRegularFile(std::string_view path) override;
  ErrorOr<Answer, DosError> isDirectory(std::string_view path) override;
  ErrorOr<Answer, DosError> nameTaken(std::string_view path) override;
  ErrorOr<Answer, DosError> isReadOnly(std::string_view path) override;
  // The file's canonical name (TRUENAME, 60h), which DOS gives the same for
  // every path to it on one drive; two drive letters mounted on one folder
  // by an emulator stay two names.
  std::optional<std::string> fileIdentity(std::string_view path) override;
  std::string programPath() override;

  // '\n' goes out as CR LF, as a DOS C library's text-mode output writes it.
  void writeStandardOutput(std::string_view text) override;
  [[noreturn]] void exitProgram(int status) override;

 private:
  std::string_view programFileName_;
};

}  // namespace platform::dos
