// The Windows files that name the mouse driver: SYSTEM.INI in the Windows
// directory and SETUP.INF in its SYSTEM directory.
#pragma once

#include <array>
#include <string>

#include "install/sysfiles/dos_path.h"
#include "platform/error_or.h"

namespace install {

// The two files, in the Windows directory of `installSettings`.
PathText systemIniPath();
PathText setupInfPath();

// Each is done when it did its job, else an error naming its file (which kept
// its old text).

// rewriteSystemIni, then rewriteSetupInf whatever became of the first; their
// outcomes in that order.
[[nodiscard]] std::array<platform::Status, 2> updateWindowsFiles();

// Points the mouse.drv keys of [boot] and [boot.description] at the driver of
// the chosen port; the previous file stays as "SYSTEM.BAK".
platform::Status rewriteSystemIni();

// Lists the driver under [pointing.device] once for each port; the previous
// file stays as "SETUP.BAK". A Windows without SETUP.INF has nothing to list
// the driver in: that is no failure.
platform::Status rewriteSetupInf();

}  // namespace install
