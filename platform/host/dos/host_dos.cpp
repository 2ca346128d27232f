#include "platform/host/dos/host_dos.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/host/dos/dos_names.h"
#include "platform/host/dos/free_space.h"

namespace platform::host {
namespace {

std::optional<std::string> realPathOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

// The names of `path` below `root` (both real paths), when it lies there.
std::optional<std::vector<std::string>> namesBelow(const std::string& root,
                                                   const std::string& path) {
  std::string_view rest(path);
  if (root != "/") {
    if (!rest.starts_with(root)) return std::nullopt;
    rest.remove_prefix(root.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
  }
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) names.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool ownerMayWrite(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

ErrorOr<std::unique_ptr<HostDos>, std::string> makeHostDos(const HostSettings& settings,
                                                           HostDosOptions options) {
  auto dos = std::make_unique<HostDos>(HostDos::Passkey{});
  for (int i = 0; i < 26; ++i) {
    const DriveSetting& setting = settings.drives[i];
    if (setting.hostDirectory.empty()) continue;
    const std::string variable = std::string("DOS_DRIVE_") + static_cast<char>('A' + i);
    UniqueFd root(::open(setting.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
      // The reason alone ("Not a directory", "No such file or directory"):
      // the path takes what room the line has.
      return Failure{variable + "=" + setting.hostDirectory + ": " + std::strerror(errno)};
    }
    HostDos::Drive& drive = dos->drives_[i];
    drive.root = std::move(root);
    drive.hostRoot = realPathOf(setting.hostDirectory).value_or(setting.hostDirectory);
    drive.freeBytesCap = setting.freeBytesCap;
    drive.clusterBytes = setting.clusterBytes;
  }
  dos->environment_ = settings.dosEnvironment;

  // The current directory: the host's when it lies on a mapped drive, else
  // DOS_CWD, else the root of C:, else the root of the first mapped drive.
  if (auto here = dos->locationOfHostPath(options.hostCurrentDirectory)) {
    dos->currentDrive_ = here->drive;
    dos->currentSteps_ = here->steps;
  } else if (settings.defaultDirectory) {
    const std::string& text = *settings.defaultDirectory;
    const DosPath parsed = parseDosPath(text, 2, {});
    const bool hasDrive = text.size() >= 2 && text[1] == ':';
    if (!hasDrive || parsed.problem != PathProblem::None ||
        !dos->drives_[parsed.drive].root.valid()) {
      return Failure{"DOS_CWD=" + text + ": not a directory on a mapped DOS drive"};
    }
    const HostDos::Resolution found = dos->resolveSteps({parsed.drive, parsed.steps}, true);
    if (!found || found->entry.kind != EntryKind::Directory) {
      return Failure{"DOS_CWD=" + text + ": no such DOS directory"};
    }
    dos->currentDrive_ = parsed.drive;
    dos->currentSteps_ = parsed.steps;
  } else if (!dos->drives_[2].root.valid()) {
    for (int i = 0; i < 26; ++i) {
      if (dos->drives_[i].root.valid()) {
        dos->currentDrive_ = i;
        break;
      }
    }
  }

  if (auto program = dos->locationOfHostPath(options.hostProgramFile);
      program && !program->steps.empty()) {
    dos->programPath_ = dosPathText(program->drive, program->steps);
  } else {
    const std::string here = dos->currentDirectory();
    dos->programPath_ = here + (here.ends_with('\\') ? "" : "\\") + options.defaultProgramName;
  }
  dos->options_ = std::move(options);
  return dos;
}

std::optional<HostDos::Location> HostDos::locationOfHostPath(const std::string& hostPath) const {
  const std::optional<std::string> real = realPathOf(hostPath);
  if (!real) return std::nullopt;
  // Drives may nest; the deepest one that holds the path names it.
  int best = -1;
  std::vector<std::string> bestNames;
  for (int i = 0; i < 26; ++i) {
    if (!drives_[i].root.valid()) continue;
    auto names = namesBelow(drives_[i].hostRoot, *real);
    if (!names) continue;
    if (best >= 0 && drives_[i].hostRoot.size() <= drives_[best].hostRoot.size()) continue;
    best = i;
    bestNames = std::move(*names);
  }
  if (best < 0) return std::nullopt;
  Location out{best, {}};
  for (const std::string& name : bestNames) {
    if (!isShortHostName(name)) return std::nullopt;
    out.steps.push_back(upperAscii(name));
  }
  return out;
}

std::optional<std::string> HostDos::dosPathOfHostFile(const std::string& hostPath) const {
  const std::optional<Location> where = locationOfHostPath(hostPath);
  if (!where) return std::nullopt;
  return dosPathText(where->drive, where->steps);
}

HostDos::Resolution HostDos::resolveSteps(Location where, bool followLast) const {
  const Drive& drive = drives_[where.drive];
  if (!drive.root.valid()) return DosError::InvalidDrive;
  WalkResult entry = walkDrive(drive.root.get(), where.steps, followLast);
  if (entry.error != 0) return errorOfErrno(entry.error);
  if (!entry.pathFound) return DosError::PathNotFound;
  return Resolved{std::move(where), std::move(entry)};
}

HostDos::Resolution HostDos::resolve(std::string_view path, bool followLast) const {
  const DosPath parsed = parseDosPath(path, currentDrive_, currentSteps_);
  if (parsed.problem == PathProblem::InvalidDrive) return DosError::InvalidDrive;
  if (parsed.problem == PathProblem::BadName) return DosError::PathNotFound;
  return resolveSteps({parsed.drive, parsed.steps}, followLast);
}

ErrorOr<UniqueFd> HostDos::openForReading(std::string_view path) {
  working();
  Resolution found = resolve(path, true);
  if (!found) return Error(found.error(), path);
  switch (found->entry.kind) {
    case EntryKind::File:
      break;
    case EntryKind::Missing:
    case EntryKind::Blocked:
      return Error(DosError::FileNotFound, path);
    default:
      return Error(DosError::AccessDenied, path);
  }
  UniqueFd fd(::openat(found->entry.directory.get(), found->entry.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return Error(errorOfErrno(errno), path);
  struct stat st {};
  // The entry may have changed since the walk: only a regular file is DOS's.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Error(DosError::AccessDenied, path);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

ErrorOr<UniqueFd> HostDos::createNew(std::string_view path) {
  working();
  if (options_.work != nullptr && options_.work->ending()) return Error(DosError::WriteFault, path);
  Resolution found = resolve(path, true);
  if (!found) return Error(found.error(), path);
  WalkResult& entry = found->entry;
  if (entry.kind != EntryKind::Missing) {
    return Error(entry.kind == EntryKind::File ? DosError::FileExists : DosError::AccessDenied,
                 path);
  }
  // A dangling link would create a host name that is no DOS name.
  if (entry.viaLink) return Error(DosError::AccessDenied, path);
  // O_EXCL with O_NOFOLLOW: a name that appeared since the walk, a link
  // included, is never opened.
  UniqueFd fd(::openat(entry.directory.get(), entry.name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.valid()) return Error(errno == EEXIST ? DosError::FileExists : errorOfErrno(errno), path);
  // The new name is on the disk only once its directory is: a journal that
  // a power cut could take back with its directory is no journal.
  if (::fsync(entry.directory.get()) != 0) {
    const DosError code = errorOfErrno(errno);
    (void)::unlinkat(entry.directory.get(), entry.name.c_str(), 0);
    return Error(code, path);
  }
  return fd;
}

ErrorOr<std::unique_ptr<TextReader>> HostDos::openTextForReading(std::string_view path) {
  ErrorOr<UniqueFd> opened = openForReading(path);
  if (!opened) return opened.releaseError();
  return makeTextReader(std::move(opened).value(), options_.work);
}

ErrorOr<std::unique_ptr<TextWriter>> HostDos::createTextFile(std::string_view path) {
  ErrorOr<UniqueFd> opened = createNew(path);
  if (!opened) return opened.releaseError();
  return makeTextWriter(std::move(opened).value(), options_.work);
}

ErrorOr<std::unique_ptr<BinaryFile>> HostDos::openBinaryForReading(std::string_view path) {
  ErrorOr<UniqueFd> opened = openForReading(path);
  if (!opened) return opened.releaseError();
  return makeBinaryFile(std::move(opened).value(), false, options_.work);
}

ErrorOr<std::unique_ptr<BinaryFile>> HostDos::createBinaryFile(std::string_view path) {
  ErrorOr<UniqueFd> opened = createNew(path);
  if (!opened) return opened.releaseError();
  return makeBinaryFile(std::move(opened).value(), true, options_.work);
}

ErrorOr<std::unique_ptr<FileHandle>> HostDos::openHandle(std::string_view path) {
  ErrorOr<UniqueFd> opened = openForReading(path);
  if (!opened) return opened.releaseError();
  return makeFileHandle(std::move(opened).value());
}

Status HostDos::deleteFile(std::string_view path) {
  working();
  const DosError code = deleteCode(path);
  if (code != DosError::None) return Error(code, path);
  return {};
}

DosError HostDos::deleteCode(std::string_view path) {
  // The attribute is the file's (through a link); the name removed is the one
  // DOS sees, the link itself.
  const Resolution target = resolve(path, true);
  if (!target) return target.error();
  if (target->entry.kind == EntryKind::Blocked) return DosError::FileNotFound;
  if (target->entry.kind == EntryKind::Directory) return DosError::AccessDenied;
  if (target->entry.kind == EntryKind::File && !ownerMayWrite(target->entry.status)) {
    return DosError::AccessDenied;
  }
  const Resolution entry = resolve(path, false);
  if (!entry) return entry.error();
  if (entry->entry.kind == EntryKind::Missing) return DosError::FileNotFound;
  if (entry->entry.kind != EntryKind::File) return DosError::AccessDenied;
  if (::unlinkat(entry->entry.directory.get(), entry->entry.name.c_str(), 0) != 0) {
    return errno == ENOENT ? DosError::FileNotFound : errorOfErrno(errno);
  }
  // The name is gone from the disk only once its directory is.
  if (::fsync(entry->entry.directory.get()) != 0) return errorOfErrno(errno);
  return DosError::None;
}

Status HostDos::renameFile(std::string_view from, std::string_view to) {
  working();
  const DosError code = renameCode(from, to);
  if (code != DosError::None) return Error(code, from);
  return {};
}

DosError HostDos::renameCode(std::string_view from, std::string_view to) {
  // A link that leads out of the drive is nothing DOS sees, so nothing it renames.
  const Resolution seen = resolve(from, true);
  if (seen && seen->entry.kind == EntryKind::Blocked) return DosError::FileNotFound;
  const Resolution source = resolve(from, false);
  if (!source) return source.error();
  if (source->entry.kind == EntryKind::Missing) return DosError::FileNotFound;
  if (source->entry.self) return DosError::AccessDenied;
  const Resolution target = resolve(to, false);
  if (!target) return target.error();
  // DOS renames within one drive only, and never over an existing name.
  if (target->where.drive != source->where.drive) return DosError::AccessDenied;
  if (target->entry.kind != EntryKind::Missing || target->entry.viaLink)
    return DosError::AccessDenied;
  const int fromDir = source->entry.directory.get();
  const int toDir = target->entry.directory.get();
  const char* fromName = source->entry.name.c_str();
  const char* toName = target->entry.name.c_str();
  if (::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) {
      return errno == EEXIST ? DosError::AccessDenied : errorOfErrno(errno);
    }
    // A file system without RENAME_NOREPLACE: look, then rename.
    struct stat st {};
    if (::fstatat(toDir, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) return DosError::AccessDenied;
    if (::renameat(fromDir, fromName, toDir, toName) != 0) return errorOfErrno(errno);
  }
  // A file put in place by delete and rename is on the disk only once its
  // directory is: a rename whose directory can't be flushed has failed.
  if (::fsync(toDir) != 0) return errorOfErrno(errno);
  if (fromDir != toDir && ::fsync(fromDir) != 0) return errorOfErrno(errno);
  return DosError::None;
}

std::optional<FoundFile> HostDos::findFirstNormalFile(std::string_view path) {
  const DosPath parsed = parseDosPath(path, currentDrive_, currentSteps_, true);
  if (parsed.problem != PathProblem::None || parsed.steps.empty()) return std::nullopt;
  const std::string pattern = parsed.steps.back();
  std::vector<Location> candidates;
  if (pattern.find_first_of("?*") == std::string::npos) {
    candidates.push_back({parsed.drive, parsed.steps});
  } else {
    Location parent{parsed.drive, parsed.steps};
    parent.steps.pop_back();
    const Resolution directory = resolveSteps(parent, true);
    if (!directory || directory->entry.kind != EntryKind::Directory) {
      return std::nullopt;
    }
    UniqueFd listed(
        directory->entry.self
            ? ::openat(directory->entry.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : ::openat(directory->entry.directory.get(), directory->entry.name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!listed.valid()) return std::nullopt;
    for (const std::string& name : listShortNames(listed.get())) {
      const std::string dosName = upperAscii(name);
      if (!matchesDosPattern(pattern, dosName)) continue;
      Location candidate = parent;
      candidate.steps.push_back(dosName);
      candidates.push_back(std::move(candidate));
    }
  }
  for (Location& candidate : candidates) {
    const Resolution found = resolveSteps(std::move(candidate), true);
    if (!found || found->entry.kind != EntryKind::File) continue;
    constexpr auto Max = std::numeric_limits<std::uint32_t>::max();
    const auto size = static_cast<std::uint64_t>(found->entry.status.st_size);
    return FoundFile{size > Max ? Max : static_cast<std::uint32_t>(size)};
  }
  return std::nullopt;
}

std::optional<DiskFree> HostDos::freeSpace(std::uint16_t drive) {
  const int index = drive == 0 ? currentDrive_ : drive - 1;
  if (index < 0 || index >= 26 || !drives_[index].root.valid()) return std::nullopt;
  struct statvfs fs {};
  if (::fstatvfs(drives_[index].root.get(), &fs) != 0) return std::nullopt;
  const std::uint64_t frame = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  const std::uint64_t blocks = fs.f_bavail;
  const std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t hostBytes = frame != 0 && blocks > Max / frame ? Max : blocks * frame;
  const std::uint64_t cluster = drives_[index].clusterBytes.value_or(frame);
  return diskFreeOf(reportedFreeBytes(hostBytes, drives_[index].freeBytesCap), cluster);
}

Status HostDos::makeDirectory(std::string_view path) {
  const Resolution found = resolve(path, false);
  if (!found) return Error(found.error(), path);
  // DOS reports an existing name, a directory or not, as access denied.
  if (found->entry.kind != EntryKind::Missing || found->entry.viaLink)
    return Error(DosError::AccessDenied, path);
  const int parent = found->entry.directory.get();
  if (::mkdirat(parent, found->entry.name.c_str(), 0777) != 0) {
    return Error(errno == EEXIST ? DosError::AccessDenied : errorOfErrno(errno), path);
  }
  // The new directory's entry lives in its parent: on the disk once that is.
  if (::fsync(parent) != 0) return Error(errorOfErrno(errno), path);
  return {};
}

Status HostDos::removeDirectory(std::string_view path) {
  const Resolution found = resolve(path, false);
  if (!found) return Error(found.error(), path);
  if (found->entry.kind == EntryKind::Missing) return Error(DosError::PathNotFound, path);
  // Only a directory of the drive's own, never one reached through a link.
  if (found->entry.kind != EntryKind::Directory || found->entry.viaLink ||
      found->entry.name.empty())
    return Error(DosError::AccessDenied, path);
  // The host refuses a directory that holds anything, names DOS can't see included.
  const int parent = found->entry.directory.get();
  if (::unlinkat(parent, found->entry.name.c_str(), AT_REMOVEDIR) != 0) {
    return Error(errno == ENOENT ? DosError::PathNotFound : DosError::AccessDenied, path);
  }
  // The entry's removal lives in the parent: on the disk once that is.
  if (::fsync(parent) != 0) return Error(errorOfErrno(errno), path);
  return {};
}

std::optional<std::string> HostDos::environmentVariable(std::string_view name) {
  const auto it = environment_.find(upperAscii(name));
  if (it == environment_.end()) return std::nullopt;
  return it->second.substr(0, EnvironmentValueLimit);
}

std::string HostDos::currentDirectory() { return dosPathText(currentDrive_, currentSteps_); }

bool HostDos::isRegularFile(std::string_view path) {
  const Resolution found = resolve(path, true);
  return found && found->entry.kind == EntryKind::File;
}

ErrorOr<Answer, DosError> HostDos::answer(std::string_view path, bool followLast,
                                          bool (*yes)(const WalkResult&)) {
  const Resolution found = resolve(path, followLast);
  if (!found) {
    if (found.error() == DosError::PathNotFound) return Answer::No;
    return found.error();
  }
  return yes(found->entry) ? Answer::Yes : Answer::No;
}

ErrorOr<Answer, DosError> HostDos::isDirectory(std::string_view path) {
  return answer(path, true,
                [](const WalkResult& entry) { return entry.kind == EntryKind::Directory; });
}

ErrorOr<Answer, DosError> HostDos::nameTaken(std::string_view path) {
  // The entry itself, not where a link leads: a dangling link takes its name.
  return answer(path, false, [](const WalkResult& entry) {
    return entry.kind != EntryKind::Missing || entry.viaLink;
  });
}

ErrorOr<Answer, DosError> HostDos::isReadOnly(std::string_view path) {
  return answer(path, true, [](const WalkResult& entry) {
    return entry.kind == EntryKind::File && !ownerMayWrite(entry.status);
  });
}

std::optional<std::string> HostDos::fileIdentity(std::string_view path) {
  const Resolution found = resolve(path, true);
  if (!found || found->entry.kind != EntryKind::File) return std::nullopt;
  // Device and inode: the same for every name of one host file, hard links,
  // nested drives and drives on one folder included.
  return std::to_string(found->entry.status.st_dev) + ":" +
         std::to_string(found->entry.status.st_ino);
}

bool HostDos::lockDrive(char letter) {
  const int index = upperAscii(letter) - 'A';
  // An unmapped drive has nothing on it to guard.
  if (index < 0 || index >= 26 || !drives_[index].root.valid()) return true;
  // flock on the drive's directory: held by the open descriptor, so it ends
  // with the process, however that ends; taking it again is a no-op.
  while (::flock(drives_[index].root.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string HostDos::programPath() { return programPath_; }

void HostDos::writeStandardOutput(std::string_view text) {
  if (options_.beforeStandardOutput) options_.beforeStandardOutput();
  // A reader that went away (a closed pipe) loses the text, as a DOS program's
  // output to nowhere would, but must not kill the program with SIGPIPE.
  sigset_t pipe{};
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t before{};
  sigset_t pending{};
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  const std::size_t written = writeFully(STDOUT_FILENO, bytesOf(text));
  if (written < text.size() && errno == EPIPE && !wasPending) {
    const struct timespec now {};
    while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void HostDos::exitProgram(int status) {
  if (options_.exitProgram) options_.exitProgram(status);
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace platform::host
