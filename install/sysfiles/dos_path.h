// DOS path texts: joining a directory and a name, and telling whether two paths
// name the same file. Pure.
#pragma once

#include <string>
#include <string_view>

namespace install {

// `directory` (no trailing backslash), "\", `name`.
std::string joinedPath(std::string_view directory, std::string_view name);

// The full path that DOS would take `path` for: drive letter, colon, backslash
// and the components, upper case, "." and ".." worked out, doubled and forward
// slashes read as one backslash, names cut to 8.3. A path without a drive letter is on the drive
// of `currentDirectory`; a relative path starts there (on another drive, at its
// root, since only the current drive's directory is known).
std::string resolvedDosPath(std::string_view path, std::string_view currentDirectory);

// Whether the two paths resolve to the same DOS name, letters compared without
// regard to case.
bool sameDosPath(std::string_view first, std::string_view second,
                 std::string_view currentDirectory);

}  // namespace install
