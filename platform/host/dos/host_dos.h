// The DOS services over the Linux file system: DOS drives mapped onto host
// directories (DOS_DRIVE_<L>), DOS names and attributes kept by this layer
// itself, the DOS machine's own environment (DOS_ENV_<NAME>).
// Thread role: program code only. Holds an open descriptor of every mapped
// drive's directory for its whole life.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/host/dos/drive_walk.h"
#include "platform/host/dos/host_files.h"
#include "platform/host/host_settings.h"

namespace platform::host {

struct HostDosOptions {
  // The host's current directory; the DOS one starts there when it lies on a
  // mapped drive.
  std::string hostCurrentDirectory;
  // The host path of the running program file (the caller reads
  // /proc/self/exe); its DOS path is the program's path when it lies on a
  // mapped drive.
  std::string hostProgramFile;
  // The program's DOS file name, in the current DOS directory otherwise (none:
  // the path is the directory's, ending in "\").
  std::string defaultProgramName;
  // Called before text goes to standard output (the terminal view ends there).
  std::function<void()> beforeStandardOutput;
  // Told at each file operation, on the program's thread (the terminal view
  // shows the screen there while program code works); none: nobody is.
  WorkHook* work = nullptr;
  // Ends the program (the host machine shuts down, then exits). Default: flush
  // the C streams and std::exit.
  std::function<void(int)> exitProgram;
};

class HostDos;

// Opens every mapped drive and settles the current directory (the host's when
// it lies on a mapped drive under 8.3 names, else DOS_CWD, else C:\, else the
// lowest mapped drive's root) and the program path (the program file's DOS
// path, else the current directory, "\" and the default program name). A
// drive whose host directory is missing or no directory, or a DOS_CWD that
// names no directory on a mapped drive, is an error: one line for standard
// error.
ErrorOr<std::unique_ptr<HostDos>, std::string> makeHostDos(const HostSettings& settings,
                                                           HostDosOptions options);

class HostDos final : public DosServices {
  // Only makeHostDos builds one: it checks the settings first.
  class Passkey {
    friend ErrorOr<std::unique_ptr<HostDos>, std::string> makeHostDos(const HostSettings&,
                                                                      HostDosOptions);
    Passkey() = default;
  };

 public:
  explicit HostDos(Passkey) {}

  ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) override;
  ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) override;
  ErrorOr<std::unique_ptr<TextWriter>> createTextFile(std::string_view path) override;
  ErrorOr<std::unique_ptr<BinaryFile>> createBinaryFile(std::string_view path) override;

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
  std::optional<std::string> fileIdentity(std::string_view path) override;
  std::string programPath() override;

  void writeStandardOutput(std::string_view text) override;
  [[noreturn]] void exitProgram(int status) override;

  // Takes the host's lock of drive `letter`'s directory for the rest of this
  // object's life, without waiting: false when another process holds it (an
  // unmapped drive needs none). One process at a time works on a drive.
  [[nodiscard]] bool lockDrive(char letter);

  // The DOS path of a host file or directory, when it lies on a mapped drive
  // and every name below the drive's directory is a valid 8.3 name.
  std::optional<std::string> dosPathOfHostFile(const std::string& hostPath) const;

 private:
  struct Drive {
    UniqueFd root;
    std::string hostRoot;  // the directory's real path, for mapping host paths
    std::optional<std::uint64_t> freeBytesCap;
    std::optional<std::uint32_t> clusterBytes;  // else the host file system's
  };
  struct Location {
    int drive = 0;
    std::vector<std::string> steps;
  };
  // Where a path leads; what is there (if anything) is the entry's kind.
  struct Resolved {
    Location where;
    WalkResult entry;
  };
  // The error is InvalidDrive, PathNotFound, or what kept the walk from
  // looking (an I/O error on the way).
  using Resolution = ErrorOr<Resolved, DosError>;

  friend ErrorOr<std::unique_ptr<HostDos>, std::string> makeHostDos(const HostSettings&,
                                                                    HostDosOptions);

  std::optional<Location> locationOfHostPath(const std::string& hostPath) const;
  Resolution resolve(std::string_view path, bool followLast) const;
  Resolution resolveSteps(Location where, bool followLast) const;
  ErrorOr<UniqueFd> openForReading(std::string_view path);
  ErrorOr<UniqueFd> createNew(std::string_view path);
  void working() const {
    if (options_.work != nullptr) options_.work->whileWorking();
  }
  DosError deleteCode(std::string_view path);
  // A question's answer from the entry a path resolves to: No when the
  // path or the name is missing, an error when the walk could not look.
  ErrorOr<Answer, DosError> answer(std::string_view path, bool followLast,
                                   bool (*yes)(const WalkResult&));
  DosError renameCode(std::string_view from, std::string_view to);

  std::array<Drive, 26> drives_;
  std::map<std::string, std::string> environment_;
  int currentDrive_ = 2;
  std::vector<std::string> currentSteps_;
  std::string programPath_;
  HostDosOptions options_;
};

}  // namespace platform::host
