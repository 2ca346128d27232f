// DOS path texts: joining a directory and a name, and the error that names a
// file a step could not install. Pure. (Whether two paths name one file is the
// DOS services' file identity.)
#pragma once

#include <string>
#include <string_view>

#include "platform/error_or.h"

namespace install {

// `directory` (no trailing backslash), "\", `name`.
std::string joinedPath(std::string_view directory, std::string_view name);

// A step's failure: `path` is the file it could not install. The streams and
// file tests a step goes through answer only done or not, so no DOS code is
// known (DosError::None).
inline platform::Error notInstalledError(std::string_view path) {
  return platform::Error(platform::DosError::None, path);
}

}  // namespace install
