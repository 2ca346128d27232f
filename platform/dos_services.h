// The DOS services that a program reaches files, disks, its environment and
// the console through. Paths are DOS paths ("C:\WINDOWS\SYSTEM.INI", any case).
// Every call that can fail says how: an open or a create gives its stream or
// the Error (DOS code; its path kept in latestErrorPath()) that refused it; a
// delete, rename or make-directory gives a Status (the same); a stream's
// write, commit or
// close and a date set give a CodeStatus (the code: the caller knows the
// file); a question about a name ("is something there") gives yes, no, or
// the code that kept the machine from answering, which is never taken for
// "no".
// Thread role: program code only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error_or.h"

namespace platform {

// Packed DOS date and time. Date: bits 15-9 year-1980, 8-5 month, 4-0 day.
// Time: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2.
struct DosDateTime {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// A text stream opened for reading. Owns its host file; closes on destruction.
class TextReader {
 public:
  virtual ~TextReader() = default;
  // Reads the next piece of at most width-1 characters, like fgets: the piece
  // ends after a line end (kept, as '\n') or when width-1 characters are read.
  // CR LF and LF both read as '\n'; Ctrl-Z ends the input. False at the end of
  // the input (or on a read error), with `piece` left empty.
  [[nodiscard]] virtual bool readLine(std::string& piece, int width) = 0;
  // True once a read error ended the input early: what was read is then not
  // the whole file, and must not stand in for it.
  virtual bool failed() const = 0;
};

// A text stream writing a file it created (never an existing one). Owns its
// host file; closes on destruction (without flushing to the disk).
class TextWriter {
 public:
  virtual ~TextWriter() = default;
  // Writes the text, each '\n' as CR LF. An error when not every byte was
  // written (a short count is DiskFull) or the stream failed earlier. A
  // stream's errors carry no path: the caller knows the file it wrote.
  [[nodiscard]] virtual CodeStatus write(std::string_view text) = 0;
  // Pushes everything written so far to the disk (fsync on the host, 68h on DOS).
  [[nodiscard]] virtual CodeStatus commit() = 0;
  // Closes the stream; an error when the close reported one.
  virtual CodeStatus close() = 0;
};

// A binary stream. Owns its host file; closes on destruction.
class BinaryFile {
 public:
  virtual ~BinaryFile() = default;
  // Both return the count of bytes moved; a short count means the end of the
  // file (read) or a full disk or an error (write: told as DiskFull, as DOS's
  // own short count is).
  [[nodiscard]] virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
  [[nodiscard]] virtual std::size_t write(std::span<const std::uint8_t> buffer) = 0;
  [[nodiscard]] virtual bool seekToEnd() = 0;
  [[nodiscard]] virtual bool seekToStart() = 0;
  // The position, or none when it is beyond what 32 bits count (a file DOS
  // can't hold) or can't be told.
  [[nodiscard]] virtual std::optional<std::uint32_t> tell() = 0;
  virtual CodeStatus commit() = 0;
  virtual CodeStatus close() = 0;
};

// A DOS file handle opened with read access (INT 21h 3Dh), for the date and
// time services (57h). Closes on destruction.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  [[nodiscard]] virtual std::optional<DosDateTime> getDateTime() = 0;
  // Sets the last-write date and time and pushes them to the disk.
  [[nodiscard]] virtual CodeStatus setDateTime(DosDateTime stamp) = 0;
  virtual CodeStatus close() = 0;
};

// The answer to a question about a name, when the machine could answer.
enum class Answer : std::uint8_t { No, Yes };

struct FoundFile {
  std::uint32_t sizeBytes = 0;
};

// Free space of a drive in the form of INT 21h 36h; clusters are widened to 32
// bits so that a large host disk never wraps.
struct DiskFree {
  std::uint32_t availableClusters = 0;
  std::uint16_t sectorsPerCluster = 0;
  std::uint16_t bytesPerSector = 0;
};

class DosServices {
 public:
  virtual ~DosServices() = default;

  // Opens (3Dh) and creates give a stream, never a null one, or the error.
  virtual ErrorOr<std::unique_ptr<TextReader>> openTextForReading(std::string_view path) = 0;
  virtual ErrorOr<std::unique_ptr<BinaryFile>> openBinaryForReading(std::string_view path) = 0;
  // Create a new file (5Bh) and write it. FileExists when the name exists, so
  // that nothing is ever written into a file that was there, or through a
  // link to one: a file is replaced by writing a new one beside it, then
  // deleting the old name and renaming the new file to it.
  virtual ErrorOr<std::unique_ptr<TextWriter>> createTextFile(std::string_view path) = 0;
  virtual ErrorOr<std::unique_ptr<BinaryFile>> createBinaryFile(std::string_view path) = 0;

  virtual Status deleteFile(std::string_view path) = 0;                                // 41h
  virtual Status renameFile(std::string_view from, std::string_view to) = 0;           // 56h
  virtual ErrorOr<std::unique_ptr<FileHandle>> openHandle(std::string_view path) = 0;  // 3Dh
  [[nodiscard]] virtual std::optional<FoundFile> findFirstNormalFile(
      std::string_view path) = 0;                                                    // 4Eh
  [[nodiscard]] virtual std::optional<DiskFree> freeSpace(std::uint16_t drive) = 0;  // 36h
  virtual Status makeDirectory(std::string_view path) = 0;                           // 39h
  // Removes an empty directory; one that holds anything is refused (access denied).
  virtual Status removeDirectory(std::string_view path) = 0;  // 3Ah

  // A value longer than EnvironmentValueLimit comes cut to that length, on
  // every machine: DOS's environment may hold 32 KB, the DOS build's heap not.
  static constexpr std::size_t EnvironmentValueLimit = 1024;
  [[nodiscard]] virtual std::optional<std::string> environmentVariable(std::string_view name) = 0;
  // Full DOS path of the current directory; a drive root ends in "\".
  [[nodiscard]] virtual std::string currentDirectory() = 0;
  [[nodiscard]] virtual bool isRegularFile(std::string_view path) = 0;
  // The three questions below answer No for a name that is missing, on a path
  // that is missing; an error when the machine could not look (an I/O error,
  // a drive that is not there): never a guess. The error is the code alone:
  // the caller holds the path it asked about.
  virtual ErrorOr<Answer, DosError> isDirectory(std::string_view path) = 0;
  // Whether anything at all stands under the name: a file, a directory, a
  // link (one that leads nowhere included). A name this denies can be created.
  virtual ErrorOr<Answer, DosError> nameTaken(std::string_view path) = 0;
  // Whether the path names a file marked read-only (attribute bit 0): DOS
  // refuses to delete it.
  virtual ErrorOr<Answer, DosError> isReadOnly(std::string_view path) = 0;
  // What names the file a path reaches, whatever the way there. None when the
  // path reaches no file. Two paths with the same identity reach one file on
  // every machine. The host's identity is the file's device and inode, so
  // there the converse holds too (drives on one folder, links, hard links).
  // DOS's is its TRUENAME (60h), which sees through SUBST, JOIN and ASSIGN but
  // not through what lies below DOS: two drives an emulator mounts on one
  // folder, or one share reached two ways, give one file two identities.
  [[nodiscard]] virtual std::optional<std::string> fileIdentity(std::string_view path) = 0;
  // Full DOS path of the running program file, as DOS hands it to a program.
  // Where the machine has none (DOS before 3.0, a host program file on no
  // mapped drive): the current directory, "\" and the file name the
  // program's entry gives.
  [[nodiscard]] virtual std::string programPath() = 0;

  virtual void writeStandardOutput(std::string_view text) = 0;
  [[noreturn]] virtual void exitProgram(int status) = 0;
};

}  // namespace platform
