/*
 * Walks from a drive's root directory to the entry that a list of DOS names reaches, with a queue
 * of steps still to take and a stack of open directories. DOS steps are matched without regard to
 * case, while steps spliced in from a link's text are looked up exactly as written. The result
 * tells apart an entry found, a last name that is missing, a missing directory on the way, and an
 * error that kept the walk from looking.
 */
#include "platform/host/dos/drive_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "platform/host/dos/dos_names.h"

namespace platform::host {
namespace {

constexpr int MaxLinks = 40;  // as the kernel's own limit

struct Step {
  std::string name;
  bool host = false;  // from a link's text: an exact host name
};

bool statEntry(int directory, const std::string& name, struct stat& st) {
  return ::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

EntryKind kindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

// readlinkat cuts a long text without saying so, so a full buffer may hold only part of it and is
// doubled and read again. A text of 300 bytes fills the first 256 and fits in 512; one that fills
// 65536 is refused.
bool readLink(int directory, const std::string& name, std::string& text) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(directory, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      text = std::move(buffer);
      return true;
    }
    if (buffer.size() >= 65536) return false;
    buffer.resize(buffer.size() * 2);
  }
}

// Empty parts are kept: "b/" gives b and an empty step, so b is not the last step and must be a
// directory.
std::vector<Step> splitLink(const std::string& text) {
  std::vector<Step> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    out.push_back({text.substr(start, end - start), true});
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> listShortNames(int directory, int* error) {
  std::vector<std::string> names;
  const auto failed = [&] {
    if (error != nullptr) *error = errno != 0 ? errno : EIO;
    return std::vector<std::string>{};
  };
  // Opening "." anew gives the listing its own read position and leaves the caller's descriptor
  // open after closedir.
  UniqueFd copy(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!copy.valid()) return failed();
  DIR* dir = ::fdopendir(copy.get());
  if (dir == nullptr) return failed();
  copy.release();  // the directory stream closes it now
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared first, tells them
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (isShortHostName(name)) names.emplace_back(name);
  }
  if (errno != 0) {
    const int lost = errno;
    ::closedir(dir);
    errno = lost;
    return failed();
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// An empty result with `error` untouched means no such name, so the caller must set it to 0
// beforehand.
std::string findHostName(int directory, const std::string& dosName, int* error) {
  struct stat st {};
  if (statEntry(directory, dosName, st)) return dosName;
  // Only a name that is not there is looked for under other spellings.
  if (errno != ENOENT) {
    if (error != nullptr) *error = errno;
    return {};
  }
  for (const std::string& name : listShortNames(directory, error)) {
    if (upperAscii(name) == dosName) return name;
  }
  return {};
}

WalkResult walkDrive(int rootFd, const std::vector<std::string>& steps, bool followLast) {
  WalkResult out;
  // The open directories from the root to where the walk stands; ".." in a link pops one, and the
  // root at the bottom stays.
  std::vector<UniqueFd> directories;
  directories.emplace_back(::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directories.back().valid()) {
    out.error = errno;
    return out;
  }
  // A walk that could not look is no answer: the caller must not read it as
  // a missing name.
  const auto cannotLook = [&](int error) {
    WalkResult failed;
    failed.error = error != 0 ? error : EIO;
    return failed;
  };

  std::deque<Step> todo;
  for (const std::string& s : steps) todo.push_back({s, false});
  int links = 0;
  auto finish = [&](EntryKind kind) -> WalkResult {
    out.pathFound = true;
    out.kind = kind;
    out.directory = std::move(directories.back());
    return std::move(out);
  };

  // A blocked link on the way is a missing path; as the last step it is an
  // entry that DOS can neither see nor replace.
  auto blocked = [&]() -> WalkResult {
    // Steps left over from the DOS path mean the link was not its last name; host steps left are
    // only the rest of a link's text.
    const bool onTheWay =
        std::any_of(todo.begin(), todo.end(), [](const Step& s) { return !s.host; });
    return onTheWay ? WalkResult{} : finish(EntryKind::Blocked);
  };

  // The walk ends on the directory it stands in.
  auto finishHere = [&]() -> WalkResult {
    out.self = true;
    out.name = ".";
    (void)::fstat(directories.back().get(), &out.status);
    return finish(EntryKind::Directory);
  };

  if (todo.empty()) return finishHere();

  while (!todo.empty()) {
    Step step = std::move(todo.front());
    todo.pop_front();
    const bool last = todo.empty();
    if (step.host && (step.name.empty() || step.name == ".")) {
      if (last) return finishHere();
      continue;
    }
    if (step.host && step.name == "..") {
      // A link may climb back up, but never above the drive's root.
      if (directories.size() == 1) return blocked();
      directories.pop_back();
      if (last) return finishHere();
      continue;
    }

    const int here = directories.back().get();
    std::string hostName;
    struct stat st {};
    int error = 0;
    if (step.host) {
      if (statEntry(here, step.name, st)) {
        hostName = step.name;
      } else if (errno != ENOENT) {
        error = errno;
      }
    } else {
      hostName = findHostName(here, step.name, &error);
      if (!hostName.empty() && !statEntry(here, hostName, st)) {
        if (errno != ENOENT) error = errno;
        hostName.clear();
      }
    }
    if (error != 0 && error != ENOTDIR) return cannotLook(error);
    if (hostName.empty()) {
      if (!last) return out;  // a missing directory on the way
      out.name = step.name;
      out.viaLink = step.host;
      return finish(EntryKind::Missing);
    }

    if (S_ISLNK(st.st_mode) && (!last || followLast)) {
      std::string text;
      // The count runs over the whole walk, so a loop of links ends at the 41st.
      if (++links > MaxLinks || !readLink(here, hostName, text) || text.empty() ||
          text.front() == '/') {
        return blocked();
      }
      std::vector<Step> expansion = splitLink(text);
      // The link itself is not entered, so its text starts from the directory that holds it. For
      // SUB, LINK, FILE.TXT with LINK reading "../data", the queue becomes "..", "data", FILE.TXT.
      todo.insert(todo.begin(), expansion.begin(), expansion.end());
      continue;
    }

    if (last) {
      out.name = hostName;
      out.status = st;
      out.viaLink = step.host;
      // Only a link that was not to be followed is still a link here. It counts as a file because
      // deleteCode removes nothing but a File.
      return finish(S_ISLNK(st.st_mode) ? EntryKind::File : kindOf(st));
    }
    if (!S_ISDIR(st.st_mode)) return out;
    UniqueFd next(
        ::openat(here, hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      if (errno == ENOENT || errno == ENOTDIR) return out;
      return cannotLook(errno);
    }
    directories.push_back(std::move(next));
  }
  return out;
}

}  // namespace platform::host
