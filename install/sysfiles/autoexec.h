// The boot batch file: the DOS directory on the search path and the DOS driver
// started with its port parameter, ahead of the old lines that name neither.
#pragma once

#include <string_view>

#include "platform/error_or.h"

namespace install {

inline constexpr std::string_view AutoexecPath = "C:\\AUTOEXEC.BAT";

// Rewrites AutoexecPath from `installSettings` and `manifest`, keeping the
// previous file as "C:\AUTOEXEC.BAK". Shows nothing; done when the new text
// stands, else an error naming AutoexecPath (the old file then stays as it
// was).
platform::Status updateAutoexec();

}  // namespace install
