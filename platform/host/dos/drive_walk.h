// Finding the host entry that a DOS path names, beneath one drive's directory
// and never outside it. Each step opens the next directory relative to the
// last (openat with O_NOFOLLOW), so no host path text is ever built from DOS
// input. DOS names match host names without regard to case; a host name that
// is no valid 8.3 name is not seen. A symbolic link is followed when its text
// is relative and it stays beneath the drive's root; an absolute link, or one
// that climbs above the root, is blocked.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/host/dos/host_files.h"

namespace platform::host {

enum class EntryKind {
  Missing,  // no entry by that name: `name` is the one to create
  File,     // a regular file
  Directory,
  Other,    // a device, FIFO or socket: nothing DOS can open
  Blocked,  // a link that leads out of the drive, or a loop of links
};

struct WalkResult {
  bool pathFound = false;  // false: a directory on the way is missing
  int error = 0;           // not 0: the errno that kept the walk from looking
  EntryKind kind = EntryKind::Missing;
  UniqueFd directory;     // the directory that holds the entry
  std::string name;       // the host name of the entry in `directory`
  bool self = false;      // the entry is `directory` itself (a drive's root)
  bool viaLink = false;   // a link's text named the entry (host name, not 8.3)
  struct stat status {};  // valid unless Missing or Blocked
};

// `steps` are DOS names from the root (dosNameOf's form). With `followLast`
// off, a link as the last step is the entry itself (for delete and rename).
WalkResult walkDrive(int rootFd, const std::vector<std::string>& steps, bool followLast);

// The host name in `directory` that the DOS name reaches, or empty. Prefers
// the upper-case spelling, then the first in byte order, when several do.
std::string findHostName(int directory, const std::string& dosName, int* error = nullptr);

// The visible (8.3) host names in `directory`, in byte order. `error`, when
// given, gets the errno of a listing that could not be read whole.
std::vector<std::string> listShortNames(int directory, int* error = nullptr);

}  // namespace platform::host
