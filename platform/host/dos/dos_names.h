// DOS's naming rules as pure functions: what a name in a DOS path becomes (cut
// to 8.3, upper case) or why it is refused, which host names DOS can see, how a
// DOS path splits into drive and directory steps, and find-first patterns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace platform::host {

// Whether a byte may stand in a DOS file name (base or extension). Letters of
// either case, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~. Bytes from 0x80 are
// refused: host names are UTF-8, and a CP437 byte would not name the same file.
bool isDosNameCharacter(char c);

// A name as given in a DOS path, cut and upper-cased as DOS does: a base of
// more than 8 characters keeps its first 8, an extension of more than 3 keeps
// its first 3, a trailing dot is dropped. None when DOS refuses the name: empty,
// no base, a second dot, or a character outside the name set ('?' and '*' are
// accepted only when `pattern` is set, for find-first). "." and ".." are not
// names; the path parser deals with them.
std::optional<std::string> dosNameOf(std::string_view name, bool pattern = false);

// Whether a host directory entry is visible to DOS: it must already be a
// valid 8.3 name in some case (no cutting is needed), so that exactly one DOS
// name reaches it. "Read Me.txt", "archive.tar.gz" and ".profile" are not.
bool isShortHostName(std::string_view hostName);

// A find-first pattern (as dosNameOf gives it, with '?' and '*') against a DOS
// name. '*' matches the rest of the base or of the extension; '?' any one
// character or none at the end of the field, as DOS matches.
bool matchesDosPattern(std::string_view pattern, std::string_view dosName);

enum class PathProblem { None, InvalidDrive, BadName };

// A DOS path split up: the drive (0 A: .. 25 Z:) and the names of the steps
// from the drive's root, "." and ".." applied (".." stops at the root).
struct DosPath {
  int drive = 0;
  std::vector<std::string> steps;
  PathProblem problem = PathProblem::None;
};

// Splits `path` (backslash or slash separators, any case). A path without a
// drive letter lies on `currentDrive`; a path that does not start at a root
// continues from `currentSteps` on the current drive and from the root on any
// other drive. With `lastIsPattern`, the last step may hold wildcards.
DosPath parseDosPath(std::string_view path, int currentDrive,
                     const std::vector<std::string>& currentSteps, bool lastIsPattern = false);

// "C:\" for the root, "C:\WINDOWS\SYSTEM" below it.
std::string dosPathText(int drive, const std::vector<std::string>& steps);

}  // namespace platform::host
