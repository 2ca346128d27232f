// DOS path texts: joining a directory and a name. Pure. (Whether two paths
// name one file is the DOS services' file identity.)
#pragma once

#include <string>
#include <string_view>

namespace install {

// `directory` (no trailing backslash), "\", `name`.
std::string joinedPath(std::string_view directory, std::string_view name);

}  // namespace install
